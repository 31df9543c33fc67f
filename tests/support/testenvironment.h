#pragma once

#include <QString>
#include <QTemporaryDir>

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME at a fresh
// temporary folder for the life of the test process, so no test touches the user's own
// files. Call before anything reads the key-value store.
class TestEnvironment {
public:
    static void isolate();
    // Also points XDG_CONFIG_DIRS and XDG_DATA_DIRS at empty temporary folders, so
    // the machine's own desktop files and MIME associations play no part; the shared
    // MIME database stays reachable through a link.
    static void isolateSystemDirs();
    static QString root();
};
