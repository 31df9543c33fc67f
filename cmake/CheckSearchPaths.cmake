# cmake -DFILES=<file;...> -P CheckSearchPaths.cmake
# Fails when a program or library carries a library search path with an empty entry:
# the loader reads one as the current folder, so whoever controls the folder the
# program is started from could have it load their libraries.
find_program(READELF readelf REQUIRED)
foreach(file ${FILES})
    execute_process(COMMAND ${READELF} -d "${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Could not read ${file}")
    endif()
    string(REGEX MATCHALL "(RPATH|RUNPATH)\\) +Library r[a-z]*path: \\[[^]\n]*\\]" paths "${dynamic}")
    foreach(path ${paths})
        string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" list "${path}")
        if(list STREQUAL "" OR list MATCHES "(^:|::|:$)" OR list MATCHES "(^|:)\\.(/)?(:|$)")
            message(FATAL_ERROR "${file} searches the current folder for libraries: [${list}]")
        endif()
    endforeach()
endforeach()
message(STATUS "No search path of the current folder in: ${FILES}")
