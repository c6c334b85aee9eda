# The page the app embeds is a build output: scripts/page/assemble-page.mjs puts together the
# markup, style sheets and script modules under web/ (the modules bundled by esbuild, which
# the bootstrap installs from the pinned lockfile) into one index.html in the build folder.
find_program(VOLTBLOOM_NODE NAMES node nodejs)
if(NOT VOLTBLOOM_NODE)
    message(FATAL_ERROR "Node.js not found: run scripts/bootstrap.sh")
endif()
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/node_modules/esbuild/package.json")
    message(FATAL_ERROR "esbuild is not installed in ${CMAKE_SOURCE_DIR}/node_modules: run scripts/bootstrap.sh")
endif()

file(GLOB_RECURSE VOLTBLOOM_PAGE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/web/markup/*.html"
    "${CMAKE_SOURCE_DIR}/web/css/*.css"
    "${CMAKE_SOURCE_DIR}/web/js/*.js")

set(VOLTBLOOM_PAGE_FILE "${CMAKE_BINARY_DIR}/page/index.html")
add_custom_command(
    OUTPUT "${VOLTBLOOM_PAGE_FILE}"
    COMMAND "${VOLTBLOOM_NODE}" "${CMAKE_SOURCE_DIR}/scripts/page/assemble-page.mjs" "${VOLTBLOOM_PAGE_FILE}"
    DEPENDS ${VOLTBLOOM_PAGE_SOURCES}
            "${CMAKE_SOURCE_DIR}/scripts/page/assemble-page.mjs"
            "${CMAKE_SOURCE_DIR}/package-lock.json"
    COMMENT "Assembling the page (index.html)"
    VERBATIM)
add_custom_target(voltbloom_page DEPENDS "${VOLTBLOOM_PAGE_FILE}")
