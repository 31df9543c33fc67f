// The main function of a folder's test program: runs the test that its first argument
// names (a test file's base name), with the arguments after it, as the test's own
// program did before the folder's tests shared one.

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testregistry.h"

namespace {

std::map<std::string, TestRegistry::Main>& tests()
{
    static std::map<std::string, TestRegistry::Main> registered;
    return registered;
}

} // namespace

bool TestRegistry::add(const char* sourceFile, Main main)
{
    std::string name = sourceFile;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    tests()[name] = main;
    return true;
}

int main(int argc, char** argv)
{
    const auto test = argc > 1 ? tests().find(argv[1]) : tests().end();
    if (test == tests().end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests:\n", argc > 0 ? argv[0] : "tests");
        for (const auto& entry : tests())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // The application's name is the one the test's own program had (its file name),
    // which names the test's folders in the standard locations.
    QCoreApplication::setApplicationName(QString::fromUtf8(QUILLMERE_TEST_FOLDER "_") + QString::fromUtf8(argv[1]));
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    int count = argc - 1;
    return test->second(count, arguments.data());
}
