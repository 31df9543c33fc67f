# quillmere_library(<name> SOURCES ... [DEPS ...])
#   One static library per src/<name>/ folder, target quillmere_<name>, compiled in
#   batches of QUILLMERE_LIBRARY_BATCH files.
function(quillmere_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(quillmere_${name} STATIC ${ARG_SOURCES})
    set_target_properties(quillmere_${name} PROPERTIES
        UNITY_BUILD ${QUILLMERE_UNITY} UNITY_BUILD_BATCH_SIZE ${QUILLMERE_LIBRARY_BATCH})
    target_include_directories(quillmere_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quillmere_${name} PUBLIC ${ARG_DEPS})
endfunction()

# The Qt modules every test is compiled and linked with: the same for all, so that all
# share the one precompiled header below.
set(QUILLMERE_TEST_QT Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::DBus
    Qt6::PrintSupport Qt6::Svg Qt6::Test)

# quillmere_test_options(<target>)
#   The compile options of a test's own code. A test's own code is compiled with light
#   optimisation: the code it tests comes optimised from the libraries, and two hundred
#   tests compile a sixth faster.
function(quillmere_test_options target)
    target_link_libraries(${target} PRIVATE ${QUILLMERE_TEST_QT})
    target_compile_definitions(${target} PRIVATE QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${target} PRIVATE -O1)
    endif()
    # Qt's test library names each test's own folders in two macros, which would make the
    # shared header below unusable from any other folder; no test finds its data by them.
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    # A test's compile names the folders of its clone (the macros above, the source
    # folder), so the cache never serves it to another clone: a miss is compiled at once
    # and the cache takes what the compiler read from its dependency file, where looking
    # it up first would preprocess it, loading the precompiled header a second time. The
    # libraries keep the cache's usual look-up, which serves a clone in another folder.
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER env CCACHE_DEPEND=1 ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
endfunction()

# The Qt and standard headers that tests include, compiled once into a header that every
# test reuses: parsing them anew for each of two hundred test files was most of a fresh
# build's time. A header a test does not use costs it nothing but the loading.
add_library(quillmere_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/testpch.cpp)
set_target_properties(quillmere_test_pch PROPERTIES AUTOMOC OFF)
quillmere_test_options(quillmere_test_pch)
target_precompile_headers(quillmere_test_pch PRIVATE
    <QApplication> <QDir> <QFile> <QFileInfo> <QFuture> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QLabel> <QLineEdit> <QPlainTextEdit> <QProcess> <QPushButton>
    <QRegularExpression> <QSet> <QSignalSpy> <QStandardPaths> <QTemporaryDir> <QTest>
    <QTextDocument> <QThreadPool> <QTimer> <QWidget> <QtConcurrent/QtConcurrentRun>
    <algorithm> <functional> <memory> <optional> <vector>)

# quillmere_test_properties(<name> <source>...)
#   What every test runs with: offscreen, its own temporary configuration and data
#   folders (TestEnvironment), a limit of five minutes.
function(quillmere_test_properties name)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
        TIMEOUT 300)
    # The tests share the session's one keyring, where the secure store keeps its items
    # under fixed names: those that store or remove secrets run one at a time, or one
    # would read what another just wrote or removed.
    foreach(source ${ARGN})
        file(READ ${source} text)
        if(text MATCHES "SecureStore|[Aa]ccountKey|PlatformTestKit")
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK keyring)
            break()
        endif()
    endforeach()
endfunction()

# quillmere_test(<name> SOURCES ... LIBS ...)
#   A QtTest executable of its own, registered with ctest: for a test with a main
#   function of its own (one that runs as a child of itself, or sets up the process
#   before the application object exists).
function(quillmere_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quillmere_testsupport ${ARG_LIBS})
    quillmere_test_options(${name})
    target_precompile_headers(${name} REUSE_FROM quillmere_test_pch)
    # The moc file of a test is mostly empty: loading the header would cost it more
    # than it saves.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    add_test(NAME ${name} COMMAND ${name})
    quillmere_test_properties(${name} ${ARG_SOURCES})
endfunction()

# quillmere_tests(<folder> PROGRAM <program> TESTS <tst_*.cpp>... [SOURCES ...] LIBS ...)
#   The tests of a folder built into one program, each test file registering its test
#   class under its base name (tests/support/testregistry.h). Each file is still a
#   ctest test of its own, <folder>_<base name>, which runs the program with that name
#   in a process of its own. The program's files compile in batches: one load of the
#   precompiled header and one instantiation of the templates the tests share for
#   several files, one link and one moc step for the folder. SOURCES are compiled in
#   besides the tests (shared fixtures).
function(quillmere_tests folder)
    cmake_parse_arguments(ARG "" "PROGRAM" "TESTS;SOURCES;LIBS" ${ARGN})
    set(program ${ARG_PROGRAM})
    set(main ${PROJECT_SOURCE_DIR}/tests/support/testmain.cpp)
    add_executable(${program} ${ARG_TESTS} ${ARG_SOURCES} ${main})
    target_link_libraries(${program} PRIVATE quillmere_testsupport ${ARG_LIBS})
    quillmere_test_options(${program})
    target_precompile_headers(${program} REUSE_FROM quillmere_test_pch)
    # Each test file keeps its names in a namespace of its own, named after the file, so
    # that files in one batch do not clash. In a batch, GCC takes a test file for a header
    # and warns of its classes that hold types of the file's anonymous namespace, which
    # only the one file uses.
    set_target_properties(${program} PROPERTIES
        UNITY_BUILD ${QUILLMERE_UNITY} UNITY_BUILD_BATCH_SIZE ${QUILLMERE_TEST_BATCH})
    target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${program} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set_source_files_properties(${main} TARGET_DIRECTORY ${program} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON
        COMPILE_DEFINITIONS QUILLMERE_TEST_FOLDER="${folder}")
    foreach(source ${ARG_TESTS})
        get_filename_component(test ${source} NAME_WE)
        add_test(NAME ${folder}_${test} COMMAND ${program} ${test})
        quillmere_test_properties(${folder}_${test} ${source} ${ARG_SOURCES})
    endforeach()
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

# quillmere_moc_without_system_headers(<folder>)
#   Every target of the folder and the folders below it that runs moc runs it through
#   cmake/moc.sh.in, which leaves the compiler's own include folders out of moc's.
function(quillmere_moc_without_system_headers dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
            get_target_property(automoc ${target} AUTOMOC)
            if(automoc)
                set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${QUILLMERE_MOC_WRAPPER})
            endif()
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        quillmere_moc_without_system_headers(${subdir})
    endforeach()
endfunction()
