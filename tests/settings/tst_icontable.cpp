#include <QIcon>
#include <QTest>

#include "settings/icontable.h"
#include "testregistry.h"

namespace tst_icontable {

class TestIconTable : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void everyIconCanBeDrawn();
};

void TestIconTable::names_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("name"); // empty: not in the table
    QTest::newRow("task") << u"square"_qs << u"checkbox-symbolic"_qs;
    QTest::newRow("done task") << u"checkmark.square"_qs << u"checkbox-checked-symbolic"_qs;
    QTest::newRow("risk") << u"exclamationmark.triangle"_qs << u"dialog-warning-symbolic"_qs;
    QTest::newRow("unknown") << u"no.such.symbol"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestIconTable::names()
{
    QFETCH(QString, symbol);
    QFETCH(QString, name);
    QCOMPARE(IconTable::freedesktopName(symbol), name.isEmpty() ? std::nullopt : std::optional(name));
}

void TestIconTable::everyIconCanBeDrawn()
{
    // With a theme that has none of the names, the bundled circle stands in.
    QIcon::setThemeName(u"quillmere-test-no-such-theme"_qs);
    for (const QString& symbol : {u"film"_qs, u"lightbulb"_qs, u"no.such.symbol"_qs}) {
        const QIcon icon = IconTable::icon(symbol);
        QVERIFY2(!icon.isNull(), qPrintable(symbol));
        QVERIFY2(!icon.pixmap(16, 16).isNull(), qPrintable(symbol));
    }
}

QUILLMERE_TEST_MAIN(TestIconTable)
} // namespace tst_icontable
#include "tst_icontable.moc"
