#pragma once

// What the settings tests share: a key-value store of each test's own, in a folder of its
// own, and the settings read from it as a new start of the program reads them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <limits>
#include <memory>

#include <cstdio>
#include <sys/stat.h>

#include "boundedchild.h"
#include "foundation/keyvaluestore.h"
#include "settings/appsettings.h"
#include "settings/defaultappregistration.h"
#include "settings/recentpathmoves.h"
#include "settings/systemappearance.h"
#include "testenvironment.h"

namespace appsettingsfixture {

using namespace Qt::StringLiterals;

class AppSettingsTest : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> open() { return std::make_unique<AppSettings>(*m_store); }

    void initTestCase();
    void init();
    void cleanup();
};

inline void AppSettingsTest::initTestCase()
{
    TestEnvironment::isolateSystemDirs();
    SystemAppearance::shared().overrideForTesting(false);
}

inline void AppSettingsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_qs));
}

inline void AppSettingsTest::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

} // namespace appsettingsfixture
