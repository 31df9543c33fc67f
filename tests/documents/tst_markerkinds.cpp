/*
 * Checks the marker kinds against a table written out by hand, with the raw value, symbol and
 * end-block key of each kind. Qt Test runs kindTable() once for each row that kindTable_data()
 * adds, while other tests walk allCases(), so a new kind needs a row here as well as its place in
 * the enum. Exact reading of raw values and the JSON form have their own tests. The last two tests
 * hold the kinds against the translation tables and the icon table, which have to keep up with the
 * enum.
 */
#include <QJsonValue>
#include <QSet>
#include <QTest>

#include "documents/markerkind.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "testregistry.h"

namespace tst_markerkinds {

using namespace MarkerKinds;

// Qt Test finds the tests as private slots, and a slot whose name ends in _data supplies the rows
// for the slot without that ending. Q_OBJECT in a .cpp file is why the .moc file is included at
// the end.
class TestMarkerKinds : public QObject {
    Q_OBJECT
private slots:
    void kindTable_data();
    void kindTable();
    void allCasesInTableOrder();
    void fromRawValueIsExact_data();
    void fromRawValueIsExact();
    void endBlockKeysAreDistinct();
    void jsonForm();
    void displayNamesAreTranslated();
    void symbolsHaveIcons();
};

void TestMarkerKinds::kindTable_data()
{
    QTest::addColumn<MarkerKind>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("endBlockKey"); // empty: none

    // The raw value doubles as the row name, so a failing row names its kind. The column holds
    // plain strings, so an empty key stands for a kind that has none.
    const auto row = [](MarkerKind kind, const char* raw, const char* symbol, const char* key) {
        QTest::newRow(raw) << kind << QString::fromLatin1(raw) << QString::fromLatin1(symbol)
                           << QString::fromLatin1(key);
    };
    row(MarkerKind::scene, "scene", "film", "scenes");
    row(MarkerKind::character, "character", "person.2", "characters");
    row(MarkerKind::parenthesis, "parenthesis", "quote.bubble", "parentheses");
    row(MarkerKind::transition, "transition", "arrow.right", "transitions");
    row(MarkerKind::ingredient, "ingredient", "carrot", "ingredients");
    row(MarkerKind::step, "step", "list.number", "steps");
    row(MarkerKind::time, "time", "clock", "");
    row(MarkerKind::block, "block", "square.grid.2x2", "blocks_filled");
    row(MarkerKind::risk, "risk", "exclamationmark.triangle", "risks");
    row(MarkerKind::stage, "stage", "funnel", "stages");
    row(MarkerKind::metric, "metric", "chart.bar", "metrics_count");
    row(MarkerKind::kpi, "kpi", "target", "kpis");
    row(MarkerKind::feature, "feature", "star", "features");
    row(MarkerKind::tier, "tier", "layers", "tiers");
    row(MarkerKind::task, "task", "square", "tasks_open");
    row(MarkerKind::taskDone, "taskDone", "checkmark.square", "tasks_done");
    row(MarkerKind::note, "note", "note.text", "");
    row(MarkerKind::tool, "tool", "wrench", "tools");
    row(MarkerKind::boundary, "boundary", "lock.shield", "boundaries");
    row(MarkerKind::memory, "memory", "brain", "memories");
    row(MarkerKind::host, "host", "desktopcomputer", "hosts");
    row(MarkerKind::subnet, "subnet", "network", "subnets");
    row(MarkerKind::vlan, "vlan", "arrow.branch", "vlans");
    row(MarkerKind::speaker, "speaker", "mic", "speakers");
    row(MarkerKind::beat, "beat", "waveform", "beats");
    row(MarkerKind::quote, "quote", "quote.opening", "quotes");
    row(MarkerKind::cta, "cta", "hand.tap", "ctas");
    row(MarkerKind::slide, "slide", "play.rectangle", "slides");
    row(MarkerKind::headline, "headline", "textformat", "headlines");
    row(MarkerKind::visual, "visual", "photo", "visuals");
    row(MarkerKind::hero, "hero", "sparkles", "heroes");
    row(MarkerKind::usp, "usp", "checkmark.seal", "usps");
    row(MarkerKind::party, "party", "building.columns", "parties");
    row(MarkerKind::clause, "clause", "doc.text", "clauses");
    row(MarkerKind::citation, "citation", "text.quote", "citations");
    row(MarkerKind::method, "method", "testtube.2", "methods");
    row(MarkerKind::finding, "finding", "lightbulb", "findings");
}

void TestMarkerKinds::kindTable()
{
    QFETCH(MarkerKind, kind);
    QFETCH(QString, raw);
    QFETCH(QString, symbol);
    QFETCH(QString, endBlockKey);

    QCOMPARE(rawValue(kind), raw);
    // Reading back must give the very same kind, so two kinds sharing one raw value would fail in
    // one of their rows.
    QCOMPARE(fromRawValue<MarkerKind>(raw), std::optional(kind));
    // The display name is a translation key such as marker.scene, not yet text for the user.
    QCOMPARE(displayName(kind), u"marker."_qs + raw);
    QCOMPARE(systemImage(kind), symbol);
    // The fetched variable hides the function of the same name, hence the qualifier. An empty
    // column becomes nullopt: time expects nullopt, scene expects "scenes".
    QCOMPARE(MarkerKinds::endBlockKey(kind), endBlockKey.isEmpty() ? std::nullopt : std::optional(endBlockKey));
}

void TestMarkerKinds::allCasesInTableOrder()
{
    const QList<MarkerKind>& cases = allCases<MarkerKind>();
    // Adding a kind changes this number and, if the kind has an end-block key, the 35 in
    // endBlockKeysAreDistinct().
    QCOMPARE(cases.size(), 37);
    // The values must run from 0 to 36 without a gap, in list order, so a kind also equals its
    // index in the list.
    for (qsizetype i = 0; i < cases.size(); ++i)
        QCOMPARE(static_cast<qsizetype>(cases[i]), i);
}

void TestMarkerKinds::fromRawValueIsExact_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("found");
    // The only row that is found. The next two differ from it in case alone, so a lookup that
    // ignores case fails there.
    QTest::newRow("taskDone") << u"taskDone"_qs << true;
    QTest::newRow("lower case") << u"taskdone"_qs << false;
    QTest::newRow("capitalised") << u"TaskDone"_qs << false;
    QTest::newRow("Scene") << u"Scene"_qs << false;
    QTest::newRow("marker word") << u"SCENE"_qs << false;
    QTest::newRow("trailing space") << u"scene "_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMarkerKinds::fromRawValueIsExact()
{
    QFETCH(QString, raw);
    QFETCH(bool, found);
    const std::optional<MarkerKind> kind = fromRawValue<MarkerKind>(raw);
    QCOMPARE(kind.has_value(), found);
    // Rows that expect no kind leave the optional empty, and it must not be dereferenced then.
    if (kind)
        QCOMPARE(rawValue(*kind), raw);
}

void TestMarkerKinds::endBlockKeysAreDistinct()
{
    // A set swallows duplicates, so two kinds with the same key show up as a smaller count below.
    QSet<QString> keys;
    QList<MarkerKind> withoutKey;
    for (const MarkerKind kind : allCases<MarkerKind>()) {
        if (const auto key = MarkerKinds::endBlockKey(kind))
            keys.insert(*key);
        else
            withoutKey.append(kind);
    }
    // Follows the order of allCases(), where time comes before note. The extra parentheses keep
    // the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(withoutKey, (QList<MarkerKind>{MarkerKind::time, MarkerKind::note}));
    // 37 kinds less the 2 without a key; one shared key would leave 34.
    QCOMPARE(keys.size(), 35);
}

void TestMarkerKinds::jsonForm()
{
    QCOMPARE(toJson(MarkerKind::subnet).toJson(), std::optional(QByteArray("\"subnet\"")));
    QCOMPARE(toJson(MarkerKind::taskDone).toJson(), std::optional(QByteArray("\"taskDone\"")));

    const auto decoded = fromJson(QJsonValue(u"subnet"_qs));
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, MarkerKind::subnet);
    QVERIFY(!fromJson(QJsonValue(u"SUBNET"_qs)).has_value());
    // In the rows of kindTable_data(), counted from 0, subnet is number 21, yet a number is
    // refused: only the raw string is accepted.
    QVERIFY(!fromJson(QJsonValue(21)).has_value());
    QVERIFY(!fromJson(QJsonValue()).has_value());
}

void TestMarkerKinds::displayNamesAreTranslated()
{
    for (const QString& code : {u"en"_qs, u"de"_qs, u"fr"_qs, u"es"_qs, u"ru"_qs, u"it"_qs}) {
        const QHash<QString, QString>* table = L10n::table(code);
        // Stops here when a language has no table, before the pointer is used below.
        QVERIFY2(table, qPrintable(code));
        for (const MarkerKind kind : allCases<MarkerKind>()) {
            const QString key = displayName(kind);
            const QString text = table->value(key);
            // A key missing from the table yields an empty string, and a text equal to its key
            // would be an entry without a translation. The message gives language and key.
            QVERIFY2(!text.isEmpty() && text != key, qPrintable(code + u": "_qs + key));
        }
    }
}

void TestMarkerKinds::symbolsHaveIcons()
{
    // Two kinds may share an icon; what counts is that each symbol leads to some name.
    for (const MarkerKind kind : allCases<MarkerKind>())
        QVERIFY2(IconTable::freedesktopName(systemImage(kind)).has_value(), qPrintable(systemImage(kind)));
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkerKinds)
} // namespace tst_markerkinds
#include "tst_markerkinds.moc"
