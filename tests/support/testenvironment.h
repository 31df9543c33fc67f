#pragma once

#include <QString>
#include <QTemporaryDir>

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and HOME's config at a fresh temporary folder
// for the life of the test process, so no test touches the user's own files.
// Call before anything reads the key-value store.
class TestEnvironment {
public:
    static void isolate();
    static QString root();
};
