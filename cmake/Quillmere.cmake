# quillmere_library(<name> SOURCES ... [DEPS ...])
#   One static library per src/<name>/ folder, target quillmere_<name>.
function(quillmere_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(quillmere_${name} STATIC ${ARG_SOURCES})
    set_target_properties(quillmere_${name} PROPERTIES UNITY_BUILD ${QUILLMERE_UNITY} UNITY_BUILD_BATCH_SIZE 8)
    target_include_directories(quillmere_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quillmere_${name} PUBLIC ${ARG_DEPS})
endfunction()

# quillmere_test(<name> SOURCES ... LIBS ... [DBUS])
#   A QtTest executable registered with ctest. Tests run offscreen with their own
#   temporary configuration and data folders.
function(quillmere_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test quillmere_testsupport ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # A test's own code is compiled with light optimisation: the code it tests comes
    # optimised from the libraries, and two hundred tests compile a sixth faster.
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${name} PRIVATE -O1)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
        TIMEOUT 300)
endfunction()

# quillmere_soname(<variable> <fallback> <library file>...)
#   The SONAME of the first shared library file in the list (as the dynamic loader opens
#   it), else the fallback: for libraries the program opens when it first needs them
#   rather than linking them.
function(quillmere_soname variable fallback)
    set(${variable} "${fallback}" PARENT_SCOPE)
    foreach(file ${ARGN})
        if(file MATCHES "\\.so" AND EXISTS "${file}" AND CMAKE_OBJDUMP)
            execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump ERROR_QUIET)
            if(dump MATCHES "SONAME +([^ \n]+)")
                set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()
