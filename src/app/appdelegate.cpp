#include "appdelegate.h"

#include "foundation/keyvaluestore.h"
#include "platform/platformconnection.h"
#include "settings/appsettings.h"
#include "settings/brandconfig.h"
#include "settings/fontregistry.h"
#include "settings/systemappearance.h"
#include "window/contentview.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <cstdio>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings& settings = AppSettings::shared();
    std::printf("Quillmere %s\n", qUtf8Printable(BrandConfig::host()));
    std::printf("Theme: %s\n", qUtf8Printable(settings.currentTemplate().name));
    std::fflush(stdout);
    KeyValueStore::shared().setNumber(QStringLiteral("NSInitialToolTipDelay"), 2.0);
    FontRegistry::registerBundledFonts();
    // The shared connection state answers the settings' autocomplete question from now on.
    PlatformConnection::shared();

    settings.setWindowStylingHook([] {
        for (QWidget* window : QApplication::topLevelWidgets())
            applyCustomTitlebarStyling(window);
    });
    // The desktop switched between light and dark: apply the scheme again and let
    // every view re-read the resolved colours.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [] {
        AppSettings::shared().applyColorScheme();
        AppSettings::shared().announceChange();
    });
    settings.applyWindowOpacity();
    settings.applyColorScheme();
}

void AppDelegate::applyCustomTitlebarStyling(QWidget* window)
{
    auto* main = qobject_cast<MainWindow*>(window);
    if (!main || main->parentWidget())
        return;
    main->contentView()->applyTheme();
}
