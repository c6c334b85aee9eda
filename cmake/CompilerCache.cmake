# Use ccache when present; JUCE's modules then compile once per machine, not once per build folder.
find_program(VOLTBLOOM_CCACHE ccache)
if(VOLTBLOOM_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/scripts/ccache-launcher")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/scripts/ccache-launcher")
endif()
