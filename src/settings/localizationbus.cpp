#include "localizationbus.h"

#include "foundation/commandbus.h"
#include "l10n.h"

#include <QCoreApplication>

LocalizationBus& LocalizationBus::shared()
{
    static LocalizationBus* bus = [] {
        auto* b = new LocalizationBus;
        if (auto* app = QCoreApplication::instance())
            b->moveToThread(app->thread());
        return b;
    }();
    return *bus;
}

LocalizationBus::LocalizationBus()
{
    // The bus is the context: the handler runs on its (the main) thread and stops
    // with it.
    CommandBus::shared().observe(QString::fromLatin1(L10n::overrideDidChange), this,
                                 [this](const CommandNotification&) {
                                     ++m_version;
                                     emit versionChanged(m_version);
                                 });
}
