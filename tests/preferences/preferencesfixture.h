#pragma once

#include <QTemporaryDir>
#include <memory>

#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"

// Settings of their own over a temporary key-value store, for one test function.
struct PreferencesFixture {
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<AppSettings> settings;

    PreferencesFixture()
        : store(std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("defaults.conf"))))
        , settings(std::make_unique<AppSettings>(*store))
    {
    }
    // The settings as they come back from the store (what a restart would read).
    std::unique_ptr<AppSettings> reloaded() const { return std::make_unique<AppSettings>(*store); }
    QString storeFile() const { return dir.filePath(QStringLiteral("defaults.conf")); }
};
