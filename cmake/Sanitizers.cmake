# VOLTBLOOM_SANITIZE=thread|address,undefined builds everything (JUCE included) with that sanitizer.
set(VOLTBLOOM_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. thread, or address,undefined)")
if(VOLTBLOOM_SANITIZE)
    add_compile_options(-fsanitize=${VOLTBLOOM_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${VOLTBLOOM_SANITIZE})
endif()
