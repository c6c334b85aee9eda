# JUCE 8 is never part of the repository: scripts/bootstrap.sh unpacks Debian's JUCE 8.0.6
# source package into .deps/, or VOLTBLOOM_JUCE_DIR names another JUCE 8 tree.
set(VOLTBLOOM_JUCE_DIR "$ENV{VOLTBLOOM_JUCE_DIR}" CACHE PATH "JUCE 8 source tree")
if(NOT VOLTBLOOM_JUCE_DIR)
    set(VOLTBLOOM_JUCE_DIR "${CMAKE_SOURCE_DIR}/.deps/juce-8.0.6+ds")
endif()
if(NOT EXISTS "${VOLTBLOOM_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE 8 tree at ${VOLTBLOOM_JUCE_DIR}. Run scripts/bootstrap.sh, "
                        "or set VOLTBLOOM_JUCE_DIR to a JUCE 8 source tree.")
endif()
add_subdirectory("${VOLTBLOOM_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
set(VOLTBLOOM_JUCE_BRIDGE_DIR "${VOLTBLOOM_JUCE_DIR}/modules/juce_gui_extra/native/javascript")

# Debian's repack drops JUCE's bundled codecs; link the system ones instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VOLTBLOOM_SYSTEM_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
