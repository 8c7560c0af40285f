# verrantel_embed_pages(TARGET <target> DIR <page directory> FUNCTION <c++ name>)
#
# Embeds every file of the page directory in <target>: generates a C++ source
# that defines `verrantel::platform::PageFileTable <c++ name>()` (Brotli-
# compressed records keyed by "/path", and the SHA-256 hash sources of the
# script files) and adds it to the target. The source is regenerated when a
# page file changes; adding or removing a file re-runs CMake.
function(verrantel_embed_pages)
    cmake_parse_arguments(ARG "" "TARGET;DIR;FUNCTION" "" ${ARGN})
    if(NOT ARG_TARGET OR NOT ARG_DIR OR NOT ARG_FUNCTION)
        message(FATAL_ERROR "verrantel_embed_pages needs TARGET, DIR and FUNCTION")
    endif()
    get_filename_component(dir "${ARG_DIR}" ABSOLUTE)
    file(GLOB_RECURSE page_files CONFIGURE_DEPENDS "${dir}/*")
    string(REPLACE "::" "_" stem "${ARG_FUNCTION}")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}_pages.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND verrantel_embed_pages_tool "${dir}" "${output}" "${ARG_FUNCTION}"
        DEPENDS verrantel_embed_pages_tool ${page_files}
        COMMENT "Embedding the page files of ${dir}"
        VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE "${output}")
endfunction()
