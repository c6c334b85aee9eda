# The embedded-resource table (namespace BinaryData), in table order. The page is assembled
# by the build (cmake/Page.cmake); JUCE's bridge scripts come straight from the JUCE tree.
include(Page)

juce_add_binary_data(VoltbloomResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        "${VOLTBLOOM_PAGE_FILE}"
        "${VOLTBLOOM_JUCE_BRIDGE_DIR}/index.js"
        "${VOLTBLOOM_JUCE_BRIDGE_DIR}/check_native_interop.js"
        "${CMAKE_SOURCE_DIR}/web/orvel-audio-logo.png"
        "${CMAKE_SOURCE_DIR}/web/2 x 12 CABINET.WAV"
        "${CMAKE_SOURCE_DIR}/web/VB icon logo sm.png")
add_dependencies(VoltbloomResources voltbloom_page)
set_target_properties(VoltbloomResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
