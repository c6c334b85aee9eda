# The plug-in: one shared-code target (JUCE's modules, the engine and the editor) that the
# standalone app, the tests and the benchmarks all link, so the modules compile once.
juce_add_plugin(Voltbloom
    PRODUCT_NAME "Voltbloom"
    COMPANY_NAME "Orvel Audio"
    BUNDLE_ID com.orvelaudio.voltbloom
    VERSION 1.0.63
    FORMATS Standalone
    PLUGIN_MANUFACTURER_CODE Orvl
    PLUGIN_CODE Vblm
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The engine's folders: the processor itself, its DSP units, its state and its file handling.
set(VOLTBLOOM_ENGINE_FOLDERS processor dsp state files)
list(TRANSFORM VOLTBLOOM_ENGINE_FOLDERS PREPEND "${CMAKE_SOURCE_DIR}/engine/")

file(GLOB VOLTBLOOM_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/engine/*/*.cpp" "${CMAKE_SOURCE_DIR}/engine/*/*.h"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp" "${CMAKE_SOURCE_DIR}/editor/*.h")
target_sources(Voltbloom PRIVATE ${VOLTBLOOM_SOURCES})
target_include_directories(Voltbloom PUBLIC ${VOLTBLOOM_ENGINE_FOLDERS} "${CMAKE_SOURCE_DIR}/editor")

target_compile_definitions(Voltbloom PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    VOLTBLOOM_DEVELOPMENT=$<BOOL:${VOLTBLOOM_DEVELOPMENT}>)

# JUCE's FFT (the convolution and the spectrum) runs on FFTW through JUCE's own switch; only
# juce_dsp reads it. SLEEF gives the vectorised tanh of the amplifier and the routing mix.
pkg_check_modules(VOLTBLOOM_FFTW REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(VOLTBLOOM_SLEEF REQUIRED IMPORTED_TARGET sleef)
set_source_files_properties("${VOLTBLOOM_JUCE_DIR}/modules/juce_dsp/juce_dsp.cpp"
                            PROPERTIES COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)

target_link_libraries(Voltbloom
    PRIVATE
        PkgConfig::VOLTBLOOM_FFTW
        PkgConfig::VOLTBLOOM_SLEEF
        VoltbloomResources
        juce::juce_audio_utils
        juce::juce_audio_plugin_client
        juce::juce_dsp
        juce::juce_gui_extra
        PkgConfig::VOLTBLOOM_SYSTEM_CODECS
    PUBLIC
        juce::juce_recommended_config_flags)

# Our own files build with warnings on; JUCE's module sources do not see these flags.
set(VOLTBLOOM_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wunused)
set_source_files_properties(${VOLTBLOOM_SOURCES} PROPERTIES COMPILE_OPTIONS "${VOLTBLOOM_WARNING_FLAGS}")

# What a consumer of the shared code (tests, benchmarks) needs to see JUCE's and our headers
# without compiling JUCE's modules again.
add_library(VoltbloomEngine INTERFACE)
target_include_directories(VoltbloomEngine INTERFACE
    $<TARGET_PROPERTY:Voltbloom,INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:VoltbloomResources,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(VoltbloomEngine INTERFACE $<TARGET_PROPERTY:Voltbloom,COMPILE_DEFINITIONS>)
target_link_libraries(VoltbloomEngine INTERFACE Voltbloom)

# Sanitizer and fuzzing builds only need the shared code.
if(NOT VOLTBLOOM_BUILD_APP)
    set_target_properties(Voltbloom_Standalone PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

# Our own application shell around JUCE's plug-in window (orderly quit on signals).
set(VOLTBLOOM_APP_SOURCES "${CMAKE_SOURCE_DIR}/app/VoltbloomStandaloneApp.cpp" "${CMAKE_SOURCE_DIR}/app/QuitSignalWatcher.cpp"
                          "${CMAKE_SOURCE_DIR}/app/SettingsFile.cpp")
target_sources(Voltbloom_Standalone PRIVATE ${VOLTBLOOM_APP_SOURCES})
target_compile_definitions(Voltbloom_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
set_source_files_properties(${VOLTBLOOM_APP_SOURCES} PROPERTIES COMPILE_OPTIONS "${VOLTBLOOM_WARNING_FLAGS}")
