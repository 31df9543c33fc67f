#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

// The test files of a folder are built into one program (cmake/Quillmere.cmake), which
// runs the one test its first argument names: each file registers its test class here
// under the file's base name, with the application object QtTest's own main macros
// would make for it, and the program's main (testmain.cpp) runs it with the remaining
// arguments. A test still runs in a process of its own, as ctest starts one per test.
namespace TestRegistry {

using Main = int (*)(int argc, char** argv);

// Registers the test of the file at the path sourceFile; returns true.
bool add(const char* sourceFile, Main main);

} // namespace TestRegistry

#define QUILLMERE_TEST_REGISTER_(TestObject, ...)                                          \
    namespace {                                                                            \
    [[maybe_unused]] const bool registered##TestObject =                                   \
        TestRegistry::add(__FILE__, [](int argc, char** argv) -> int {                     \
            QTest::Internal::callInitMain<TestObject>();                                   \
            __VA_ARGS__                                                                    \
            TestObject test;                                                               \
            QTEST_SET_MAIN_SOURCE_PATH                                                     \
            return QTest::qExec(&test, argc, argv);                                        \
        });                                                                                \
    }

// In place of QTEST_MAIN: the test runs with a QApplication.
#define QUILLMERE_TEST_MAIN(TestObject)                                                    \
    QUILLMERE_TEST_REGISTER_(TestObject, QApplication app(argc, argv);                     \
                             app.setAttribute(Qt::AA_Use96Dpi, true);)
// In place of QTEST_GUILESS_MAIN: the test runs with a QCoreApplication.
#define QUILLMERE_TEST_GUILESS_MAIN(TestObject)                                            \
    QUILLMERE_TEST_REGISTER_(TestObject, QCoreApplication app(argc, argv);                 \
                             app.setAttribute(Qt::AA_Use96Dpi, true);)
// In place of QTEST_APPLESS_MAIN: the test runs without an application object.
#define QUILLMERE_TEST_APPLESS_MAIN(TestObject) QUILLMERE_TEST_REGISTER_(TestObject)
