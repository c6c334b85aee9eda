# VOLTBLOOM_SANITIZE=thread|address,undefined|fuzzer-no-link,address,undefined builds everything
# (JUCE included) with that instrumentation. Such builds use RelWithDebInfo at -O1 with line
# tables only: enough for readable reports, and far quicker to compile than -O3 with full debug info.
set(VOLTBLOOM_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. thread, or address,undefined)")
if(VOLTBLOOM_SANITIZE)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    add_compile_options(-fsanitize=${VOLTBLOOM_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VOLTBLOOM_SANITIZE})
endif()
