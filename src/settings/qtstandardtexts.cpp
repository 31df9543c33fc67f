/*
 * Swaps the installed qtbase translator when the localization bus reports a new version. The first
 * call to follow() builds the instance, whose constructor subscribes and then loads once; later
 * calls add nothing.
 */
#include "qtstandardtexts.h"

#include "l10n.h"
#include "localizationbus.h"
#include "settingslog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

QtStandardTexts& QtStandardTexts::shared()
{
    static QtStandardTexts* texts = new QtStandardTexts;
    return *texts;
}

void QtStandardTexts::follow()
{
    shared();
}

QtStandardTexts::QtStandardTexts()
{
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] { update(); });
    update();
}

void QtStandardTexts::update()
{
    const QString code = L10n::localizedTableCode().value_or(QString());
    // English and a missing code both become empty, which stands for no translator.
    const QString wanted = code == u"en" ? QString() : code;
    if (wanted == m_code)
        return;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    // Cleared before loading, so after a failed load the code stays empty and the next version
    // change tries again instead of returning early.
    m_code.clear();
    if (wanted.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(wanted), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        qCInfo(lcSettings) << "No translation of Qt's own texts for" << wanted << "in" << folder;
        return;
    }
    m_translator = translator.release();
    QCoreApplication::installTranslator(m_translator);
    m_code = wanted;
}
