#include <QTest>

#include "foundation/preferredlanguages.h"
#include "settings/applanguage.h"
#include "settings/l10n.h"
#include "settings/qtstandardtexts.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_qtstandardtexts {

// Qt's own texts (a dialog's Cancel, the file dialog's labels) follow the interface
// language from the moment it changes, and go back to English with it.
class TestQtStandardTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        PreferredLanguages::overrideForTesting(QStringList{u"en"_qs});
        L10n::setOverrideLanguage(AppLanguage::system);
        QtStandardTexts::follow();
    }

    void followsTheInterfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("lookIn");
        QTest::newRow("German") << AppLanguage::de << u"Abbrechen"_qs << u"Suchen in:"_qs;
        QTest::newRow("English") << AppLanguage::en << u"Cancel"_qs << u"Look in:"_qs;
        QTest::newRow("French") << AppLanguage::fr << u"Annuler"_qs << u"Voir dans :"_qs;
        QTest::newRow("system, English desktop") << AppLanguage::system << u"Cancel"_qs << u"Look in:"_qs;
        QTest::newRow("Russian") << AppLanguage::ru << u"Отмена"_qs << u"Перейти к:"_qs;
    }

    void followsTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, cancel);
        QFETCH(QString, lookIn);
        L10n::setOverrideLanguage(language);
        QTRY_COMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    }
};

QUILLMERE_TEST_MAIN(TestQtStandardTexts)
} // namespace tst_qtstandardtexts
#include "tst_qtstandardtexts.moc"
