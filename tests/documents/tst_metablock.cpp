/*
 * Tests the metadata block at the end of a note, an HTML comment that holds template lines,
 * fields, the user's own lines and the time of the update. MetaEndBlock::rebuiltContent() is run
 * as a whole on fixture files, hand-written blocks and very large ones, and the serializer,
 * replacer and aggregator are tested one by one. The tables spell maps as strings, which pairs()
 * and fieldsOf() translate from and to Fields. Rebuilds share one fixed time, because the time is
 * part of the block and a second rebuild is expected to find nothing to change.
 */
#include <QFile>
#include <QTest>

#include <limits>

#include "documents/metaendblock.h"
#include "documents/metaendblockaggregator.h"
#include "documents/metaendblockreplacer.h"
#include "documents/metaendblockserializer.h"
#include "foundation/textrules.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_metablock {

using MetaEndBlockAggregator::AggregatedMeta;
using MetaEndBlockAggregator::Fields;

namespace {

// 2024-03-15T09:30:00Z and three quarters of a second.
const Timestamp fixedNow = Timestamp::fromUnixSeconds(1710495000.75);

// The block every replace row appends.
const QString newBlock = u"<!-- quillmere::meta\nk: v\n-->"_qs;

// Opens the file without QIODevice::Text, so that CR LF survives on every platform and the
// comparison is byte for byte. A missing fixture ends the whole run through qFatal instead of
// passing as empty text.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/documents/fixtures/metablock/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A map as sorted "key: value" lines, so that tables can spell it out.
QStringList pairs(const Fields& fields)
{
    QStringList list;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        list.append(it.key() + u": "_qs + it.value());
    // Sorting makes the result independent of the order in which the map is walked. Expected lists
    // in the tables must therefore be in this order too.
    list.sort();
    return list;
}

// "key=value" entries (split at the first "=") as a map.
Fields fieldsOf(const QStringList& entries)
{
    Fields fields;
    for (const QString& entry : entries) {
        // Each entry needs an "=", since indexOf gives -1 without one and first() takes no
        // negative length. "progress=50%" becomes the key progress with the value 50%.
        const qsizetype equals = entry.indexOf(u'=');
        fields.insert(entry.first(equals), entry.sliced(equals + 1));
    }
    return fields;
}

// Sets the id and leaves the version and source at their defaults. The blocks rebuilt from such a
// binding are still expected to say template_version: 1.
DocumentTemplateMetadata boundTo(const std::optional<QString>& templateID)
{
    DocumentTemplateMetadata binding;
    binding.templateID = templateID;
    return binding;
}

} // namespace

// Qt Test calls each _data slot before its test and then runs the test once per row. Tests without
// a _data slot run once.
class TestMetaBlock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void goldenFiles_data();
    void goldenFiles();
    void rebuildNeedsATemplateID_data();
    void rebuildNeedsATemplateID();

    void serializeWritesLinesInOrder();
    void serializeWithoutFieldsWritesFiveLines();
    void serializeOrdersKeysByStandardOrder();
    void lineBreaksBecomeSpaces_data();
    void lineBreaksBecomeSpaces();
    void keysThatCannotBeReadBackAreLeftOut();
    void lastUpdated_data();
    void lastUpdated();

    void parseAllFields_data();
    void parseAllFields();
    void preserveCustomFieldsDropsReservedKeys();
    void replace_data();
    void replace();
    void handWrittenBlocksAreRebuiltAsOne_data();
    void handWrittenBlocksAreRebuiltAsOne();

    void largeBlocksKeepEveryFieldAndNoteOnce_data();
    void largeBlocksKeepEveryFieldAndNoteOnce();

    void aggregate_data();
    void aggregate();
    void parseMinutes_data();
    void parseMinutes();
    void formatTotalTime_data();
    void formatTotalTime();
};

// Qt Test calls this slot by its name, once, before the first test and its rows.
void TestMetaBlock::initTestCase()
{
    TestEnvironment::isolate();
}

// Each row names an input file, the template id to bind and the file with the expected result.
// Changing the block's format means changing the expected files along with the serializer tests
// below.
void TestMetaBlock::goldenFiles_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("templateID");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no block: appended, trailing gap trimmed")
        << u"no-block.md"_qs << u"screenplay-starter"_qs << u"no-block.expected.md"_qs;
    QTest::newRow("existing block: replaced, custom fields kept")
        << u"existing-block.md"_qs << u"screenplay-starter"_qs << u"existing-block.expected.md"_qs;
    QTest::newRow("CR LF document") << u"crlf.md"_qs << u"recipe-starter"_qs << u"crlf.expected.md"_qs;
    QTest::newRow("blank lines in a code fence")
        << u"code-fence.md"_qs << u"recipe-starter"_qs << u"code-fence.expected.md"_qs;
    QTest::newRow("leading blank lines and spaces")
        << u"leading-spaces.md"_qs << u"customer-onboarding-agenda"_qs << u"leading-spaces.expected.md"_qs;
    QTest::newRow("block without its end stays text")
        << u"lost-close.md"_qs << u"customer-onboarding-agenda"_qs << u"lost-close.expected.md"_qs;
    QTest::newRow("block edited by hand: replaced, custom fields kept")
        << u"hand-edited.md"_qs << u"customer-onboarding-agenda"_qs << u"hand-edited.expected.md"_qs;
    QTest::newRow("two blocks become one at the end")
        << u"two-blocks.md"_qs << u"podcast-episode"_qs << u"two-blocks.expected.md"_qs;
    // Written as it stands, this id would close the block right after "template: notes" and leave
    // "hidden: yes" as text of the note. The serializer has to flatten both the LF and the LS.
    QTest::newRow("line breaks in the template id")
        << u"injected-break.md"_qs << u"notes\n-->\nhidden: yes\u2028owner: Eve"_qs << u"injected-break.expected.md"_qs;
}

void TestMetaBlock::goldenFiles()
{
    QFETCH(QString, input);
    QFETCH(QString, templateID);
    QFETCH(QString, expected);

    const auto rebuilt = MetaEndBlock::rebuiltContent(QString::fromUtf8(fixture(input)), boundTo(templateID), fixedNow);
    // Ends the test before the dereference below if nothing was rebuilt.
    QVERIFY(rebuilt);
    QCOMPARE(rebuilt->toUtf8(), fixture(expected));
    // Saving again at the same time changes nothing.
    QCOMPARE(MetaEndBlock::rebuiltContent(*rebuilt, boundTo(templateID), fixedNow), std::nullopt);
}

void TestMetaBlock::rebuildNeedsATemplateID_data()
{
    // Qt Test wants the streamed type to match the column's exactly, so the rows build full
    // optionals even where a plain binding would convert.
    QTest::addColumn<std::optional<DocumentTemplateMetadata>>("binding");
    QTest::addColumn<bool>("rebuilt");

    DocumentTemplateMetadata withoutID;
    withoutID.templateVersion = u"2"_qs;
    withoutID.templateSource = u"builtin"_qs;
    QTest::newRow("no binding") << std::optional<DocumentTemplateMetadata>() << false;
    QTest::newRow("binding without id") << std::optional(withoutID) << false;
    // An id that is present but empty still counts as an id; what prevents a rebuild is the
    // absence of one. Version and source alone, as in the row above, are not enough.
    QTest::newRow("empty id") << std::optional(boundTo(QString())) << true;
    QTest::newRow("id") << std::optional(boundTo(u"recipe-starter"_qs)) << true;
}

void TestMetaBlock::rebuildNeedsATemplateID()
{
    QFETCH(std::optional<DocumentTemplateMetadata>, binding);
    QFETCH(bool, rebuilt);
    // The body has no block yet, so a rebuild is bound to change it. A nullopt here can thus only
    // mean that the binding was refused, not that the text was already up to date.
    QCOMPARE(MetaEndBlock::rebuiltContent(u"Body\n"_qs, binding, fixedNow).has_value(), rebuilt);
}

void TestMetaBlock::serializeWritesLinesInOrder()
{
    // The fields are given with scenes first, but characters must be written first. The time drops
    // the 0.75 seconds of fixedNow.
    const AggregatedMeta meta{
        u"screenplay-starter"_qs, u"1"_qs, {{u"scenes"_qs, u"3"_qs}, {u"characters"_qs, u"Anna(2)"_qs}}};
    QCOMPARE(
        MetaEndBlockSerializer::serialize(meta, fixedNow).split(u'\n'),
        (QStringList{u"<!-- quillmere::meta"_qs, u"template: screenplay-starter"_qs, u"template_version: 1"_qs,
                     u"characters: Anna(2)"_qs, u"scenes: 3"_qs, u"last_updated: 2024-03-15T09:30:00Z"_qs, u"-->"_qs}));
}

void TestMetaBlock::serializeWithoutFieldsWritesFiveLines()
{
    // The five lines are the opening, template, template_version, last_updated and the end.
    const QString block = MetaEndBlockSerializer::serialize(AggregatedMeta{u"x"_qs, u"1"_qs, {}}, fixedNow);
    QCOMPARE(block.split(u'\n').size(), 5);
    // The block carries no final line break of its own; the rows of replace_data() show that
    // replace() adds it.
    QVERIFY(!block.endsWith(u'\n'));
}

void TestMetaBlock::serializeOrdersKeysByStandardOrder()
{
    const AggregatedMeta meta{
        u"x"_qs, u"1"_qs, {{u"b"_qs, u"4"_qs}, {u"_a"_qs, u"3"_qs}, {u"Z"_qs, u"2"_qs}, {u"A"_qs, u"1"_qs}}};
    const QStringList lines = MetaEndBlockSerializer::serialize(meta, fixedNow).split(u'\n');
    // Skips the opening and the two template lines. The order follows the character codes, A (65),
    // Z (90), _ (95), b (98), so an order that ignores case would fail by putting b before Z.
    QCOMPARE(lines.mid(3, 4), (QStringList{u"A: 1"_qs, u"Z: 2"_qs, u"_a: 3"_qs, u"b: 4"_qs}));
}

// CR LF is a pair but must become one space, not two, because all rows share the same expected
// lines.
void TestMetaBlock::lineBreaksBecomeSpaces_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("LF") << u"\n"_qs;
    QTest::newRow("CR") << u"\r"_qs;
    QTest::newRow("CR LF") << u"\r\n"_qs;
    QTest::newRow("VT") << u"\u000B"_qs;
    QTest::newRow("FF") << u"\u000C"_qs;
    QTest::newRow("NEL") << u"\u0085"_qs;
    QTest::newRow("LS") << u"\u2028"_qs;
    QTest::newRow("PS") << u"\u2029"_qs;
}

void TestMetaBlock::lineBreaksBecomeSpaces()
{
    QFETCH(QString, lineBreak);
    // Puts the break into the id, the version, a key and a value at once. With a plain LF the id
    // would end the block early, and the value would add a status field nobody set.
    const AggregatedMeta meta{u"id"_qs + lineBreak + u"-->"_qs,
                              u"1"_qs + lineBreak + u"2"_qs,
                              {{u"note"_qs + lineBreak + u"x"_qs, u"a"_qs + lineBreak + u"status: done"_qs}}};
    const QString block = MetaEndBlockSerializer::serialize(meta, fixedNow);
    // Splitting at LF alone is enough: any other break left in place would stay inside its line
    // and make the comparison fail.
    QCOMPARE(block.split(u'\n'),
             (QStringList{u"<!-- quillmere::meta"_qs, u"template: id -->"_qs, u"template_version: 1 2"_qs,
                          u"note x: a status: done"_qs, u"last_updated: 2024-03-15T09:30:00Z"_qs, u"-->"_qs}));
    QCOMPARE(MetaEndBlockReplacer::blockRanges(block).size(), 1);
}

void TestMetaBlock::keysThatCannotBeReadBackAreLeftOut()
{
    // Each key but the last would be lost or would damage the block when read. Empty and blank
    // keys vanish on trimming, and so does the LF, which turns into a space. ":k" splits at its
    // first colon into an empty key. The last two markers, even when indented, would look like a
    // comment opening or like the block's end.
    const AggregatedMeta meta{u"x"_qs,
                              u"1"_qs,
                              {{QString(), u"a"_qs},
                               {u" \t"_qs, u"b"_qs},
                               {u":k"_qs, u"c"_qs},
                               {u" <!--k"_qs, u"d"_qs},
                               {u"-->"_qs, u"e"_qs},
                               {u"\n"_qs, u"f"_qs},
                               {u"ok"_qs, u"1"_qs}}};
    const QString block = MetaEndBlockSerializer::serialize(meta, fixedNow);
    // Five fixed lines plus the one for ok.
    QCOMPARE(block.split(u'\n').size(), 6);
    QCOMPARE(MetaEndBlockReplacer::blockRanges(block).size(), 1);
    QCOMPARE(MetaEndBlockReplacer::parseAllFields(block).value(u"ok"_qs), u"1"_qs);
}

void TestMetaBlock::lastUpdated_data()
{
    QTest::addColumn<double>("unixSeconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reference date") << Timestamp::referenceOffset << u"2001-01-01T00:00:00Z"_qs;
    QTest::newRow("Unix epoch") << 0.0 << u"1970-01-01T00:00:00Z"_qs;
    // The time is cut to whole seconds, so .999 must not reach 09:30:01.
    QTest::newRow("fraction rounds down") << 1710495000.999 << u"2024-03-15T09:30:00Z"_qs;
    // Counted from the reference date this is -0.5, and rounding toward zero would show
    // 2001-01-01T00:00:00Z. Rounding has to go down, also for negative values.
    QTest::newRow("before the reference date") << Timestamp::referenceOffset - 0.5 << u"2000-12-31T23:59:59Z"_qs;
    QTest::newRow("leap day") << 1709251199.0 << u"2024-02-29T23:59:59Z"_qs;
}

void TestMetaBlock::lastUpdated()
{
    QFETCH(double, unixSeconds);
    QFETCH(QString, expected);
    QCOMPARE(MetaEndBlockSerializer::formatLastUpdated(Timestamp::fromUnixSeconds(unixSeconds)), expected);
    const QString block = MetaEndBlockSerializer::serialize(AggregatedMeta{u"x"_qs, u"1"_qs, {}},
                                                            Timestamp::fromUnixSeconds(unixSeconds));
    // The value holds colons itself, so reading it back also checks that a line is split at its
    // first colon only.
    QCOMPARE(MetaEndBlockReplacer::parseAllFields(block).value(u"last_updated"_qs), expected);
}

void TestMetaBlock::parseAllFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // A line that looks like a field means nothing outside a block.
    QTest::newRow("no block") << u"key: value\n"_qs << QStringList{};
    QTest::newRow("colons in the value") << u"<!-- quillmere::meta\nurl: a:b:c\n-->"_qs
                                         << QStringList{u"url: a:b:c"_qs};
    // An empty value is kept as a field, in contrast to an empty key. pairs() prints it with the
    // space after the colon.
    QTest::newRow("trimmed key and value, empty value") << u"<!-- quillmere::meta\n  owner \t:  Anna  \nempty:\n-->"_qs
                                                        << QStringList{u"empty: "_qs, u"owner: Anna"_qs};
    QTest::newRow("later line wins") << u"<!-- quillmere::meta\nk: 1\nk: 2\n-->"_qs << QStringList{u"k: 2"_qs};
    // Fields of all blocks are merged in the order of the text, and both marker words count. The
    // later k replaces the earlier one, while a survives from the first block.
    QTest::newRow("later block wins")
        << u"<!-- scrivlet::meta\nk: old\na: 1\n-->\ntext\n<!-- quillmere::meta\nk: new\n-->\n"_qs
        << QStringList{u"a: 1"_qs, u"k: new"_qs};
    QTest::newRow("CR LF block") << u"x\r\n<!-- quillmere::meta\r\nk: v\r\n-->\r\n"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("indented block") << u"x\n \t<!-- quillmere::meta\nk: v\n-->  \n"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("line without colon ignored")
        << u"<!-- quillmere::meta\nk: v\nplain\n-->"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("empty key ignored") << u"<!-- quillmere::meta\nk: v\n:x\n-->"_qs << QStringList{u"k: v"_qs};
    // Blank lines may hold spaces or tabs and may end in CR LF within an LF block.
    QTest::newRow("blank lines ignored") << u"<!-- quillmere::meta\n\nk: v\n  \r\n\t\nw: x\n-->"_qs
                                         << QStringList{u"k: v"_qs, u"w: x"_qs};
    QTest::newRow("comment line ignored")
        << u"<!-- quillmere::meta\n# kept by hand\nk: v\n-->"_qs << QStringList{u"k: v"_qs};
    // The end may be indented and followed by spaces, and reading stops there: "after: x" is not a
    // field.
    QTest::newRow("indented end") << u"<!-- quillmere::meta\nk: v\n  \t-->  \nafter: x\n"_qs << QStringList{u"k: v"_qs};
    // Without an end the opening is plain text. Otherwise everything typed below it would count as
    // part of the block and be removed on the next rebuild.
    QTest::newRow("no end anywhere: no block")
        << u"<!-- quillmere::meta\nk: v\n\nText: typed below\n"_qs << QStringList{};
    // The end found here belongs to the other comment. Taking it for the block's end would swallow
    // the text in between.
    QTest::newRow("comment opened before the end: no block")
        << u"<!-- quillmere::meta\nk: v\nText: typed below\n<!-- a note\nof mine\n-->\n"_qs << QStringList{};
    QTest::newRow("block shown in a code fence: no block")
        << u"```markdown\n<!-- quillmere::meta\nk: v\n-->\n```\n"_qs << QStringList{};
    // The fence hides its sample but must end at the closing tildes, so that the real block after
    // it is still found.
    QTest::newRow("block after a code fence that shows one")
        << u"~~~~\n<!-- quillmere::meta\nk: shown\n-->\n~~~~\n<!-- quillmere::meta\nw: x\n-->"_qs
        << QStringList{u"w: x"_qs};
    // An LS inside the block disqualifies the whole of it, which is one more reason for the
    // serializer to turn such breaks into spaces.
    QTest::newRow("other line break: no block") << u"<!-- quillmere::meta\nk: v\u2028w: x\n-->"_qs << QStringList{};
    QTest::newRow("space after the marker word") << u"<!-- quillmere::meta \t\nk: v\n-->"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("two spaces after the comment's opening")
        << u"<!--  quillmere::meta\nk: v\n-->"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("tab after the comment's opening")
        << u"<!--\tquillmere::meta\nk: v\n-->"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("upper-case marker") << u"<!-- QUILLMERE::META\nk: v\n-->"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("former marker in mixed case") << u"<!-- Scrivlet::Meta\nk: v\n-->"_qs << QStringList{u"k: v"_qs};
    QTest::newRow("CR line ends") << u"x\r<!-- quillmere::meta\rk: v\r# note\rw: x\r-->\r"_qs
                                  << QStringList{u"k: v"_qs, u"w: x"_qs};
    // At least one space or tab is required here; the rows above show that more than one is
    // accepted.
    QTest::newRow("nothing between the comment's opening and the marker: no block")
        << u"<!--quillmere::meta\nk: v\n-->"_qs << QStringList{};
    QTest::newRow("another word after the marker: no block")
        << u"<!-- quillmere::meta data\nk: v\n-->"_qs << QStringList{};
    QTest::newRow("text after the end: no block") << u"<!-- quillmere::meta\nk: v\n--> x"_qs << QStringList{};
    QTest::newRow("opening inside a line: no block") << u"see <!-- quillmere::meta\nk: v\n-->"_qs << QStringList{};
    // The first opening is cancelled by the second, so a is not read and the later block still
    // counts by itself.
    QTest::newRow("lost end: only the later block")
        << u"<!-- quillmere::meta\na: 1\n\nNote: text\n<!-- quillmere::meta\nb: 2\n-->\n"_qs << QStringList{u"b: 2"_qs};
}

void TestMetaBlock::parseAllFields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(pairs(MetaEndBlockReplacer::parseAllFields(text)), expected);
}

void TestMetaBlock::preserveCustomFieldsDropsReservedKeys()
{
    const QString text = u"<!-- quillmere::meta\ntemplate: x\ntemplate_version: 1\nowner: Anna\nstatus: open\n"
                         u"scenes: 9\ntasks_done: 2\nprogress: 10%\ntimes: 3\nlast_updated: y\n-->\n"_qs;
    // Besides the template lines and the time, status and the keys that count markers are dropped,
    // here scenes and tasks_done. progress and times are not reserved and come through as custom
    // fields.
    QCOMPARE(pairs(MetaEndBlockReplacer::preserveCustomFields(text)),
             (QStringList{u"owner: Anna"_qs, u"progress: 10%"_qs, u"times: 3"_qs}));
    // 35 is also the number of distinct end-block keys that tst_markerkinds expects. The dropped
    // keys above that no kind supplies are the other four: template, template_version, status and
    // last_updated.
    QCOMPARE(MetaEndBlockReplacer::reservedKeys().size(), 35 + 4);
}

void TestMetaBlock::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString b = newBlock;
    // QString::replace changes the string in place, so it works on a copy and b stays in its LF
    // form.
    const QString crlfBlock = QString(b).replace(u"\n"_qs, u"\r\n"_qs);
    const QString old = u"<!-- quillmere::meta\nx: 1\n-->"_qs;

    // With no text left there is no gap to keep, so the result starts with the block itself.
    QTest::newRow("empty") << QString() << b + u'\n';
    QTest::newRow("only blank lines") << u"\n \n\t\n"_qs << b + u'\n';
    // Trailing white space is cut and replaced by exactly one blank line. The two rows after this
    // one show that blank lines inside and before the text are left alone.
    QTest::newRow("trailing spaces and blank lines") << u"A  \n \n\n"_qs << u"A\n\n"_qs + b + u'\n';
    QTest::newRow("runs of blank lines stay") << u"A\n\n\n\n\nB"_qs << u"A\n\n\n\n\nB\n\n"_qs + b + u'\n';
    QTest::newRow("leading white space stays") << u"\n  A"_qs << u"\n  A\n\n"_qs + b + u'\n';
    QTest::newRow("own output unchanged") << u"A\n\n"_qs + b + u'\n' << u"A\n\n"_qs + b + u'\n';
    // One line break goes with the block, so the blank line above it remains and separates A from
    // Below.
    QTest::newRow("text below an old block stays")
        << u"A\n\n"_qs + old + u"\nBelow\n"_qs << u"A\n\nBelow\n\n"_qs + b + u'\n';
    QTest::newRow("indented block goes with its line break")
        << u"A\n  \t"_qs + old + u"  \nB"_qs << u"A\nB\n\n"_qs + b + u'\n';
    // There is no break before the block to remove, so the one after it goes; otherwise the note
    // would start with an empty line.
    QTest::newRow("block on the first line goes with the break after it")
        << old + u"\nA\n"_qs << u"A\n\n"_qs + b + u'\n';
    QTest::newRow("adjacent blocks") << old + u'\n' + old + u"\nA"_qs << u"A\n\n"_qs + b + u'\n';
    QTest::newRow("empty block") << u"A\n<!-- quillmere::meta\n-->\n"_qs << u"A\n\n"_qs + b + u'\n';
    // NEL counts as a line end around a block, and one of the two stays between A and B. The new
    // gap is still written with LF.
    QTest::newRow("block after NEL") << u"A\u0085"_qs + old + u"\u0085B"_qs << u"A\u0085B\n\n"_qs + b + u'\n';
    QTest::newRow("space after the marker word")
        << u"A\n<!-- quillmere::meta \nx: 1\n-->\n"_qs << u"A\n\n"_qs + b + u'\n';
    QTest::newRow("two spaces and an upper-case marker")
        << u"A\n<!--  QUILLMERE::meta\nx: 1\n-->\nB"_qs << u"A\nB\n\n"_qs + b + u'\n';
    // The block handed in uses LF, and replace() rewrites it in the note's own style, here CR.
    QTest::newRow("CR text and block") << u"A\r\rB\r<!-- quillmere::meta\rx: 1\r-->\r"_qs
                                       << u"A\r\rB\r\r"_qs + QString(b).replace(u'\n', u'\r') + u'\r';
    QTest::newRow("text after the end stays text")
        << u"A\n"_qs + old + u" tail\n"_qs << u"A\n"_qs + old + u" tail\n\n"_qs + b + u'\n';
    QTest::newRow("CR LF text and block") << u"A\r\n\r\n\r\n\r\nB\r\n\r\n<!-- quillmere::meta\r\nx: 1\r\n-->\r\n"_qs
                                          << u"A\r\n\r\n\r\n\r\nB\r\n\r\n"_qs + crlfBlock + u"\r\n"_qs;
    // Four CR LF in the text stand against three LF in and after the old block, so the more
    // frequent style wins and the new block is written with CR LF.
    QTest::newRow("LF block in a CR LF text")
        << u"A\r\nB\r\nC\r\n\r\n"_qs + old + u'\n' << u"A\r\nB\r\nC\r\n\r\n"_qs + crlfBlock + u"\r\n"_qs;
    // The style can be read from the old block alone, so it has to be determined before that block
    // is removed.
    QTest::newRow("CR LF block alone") << u"<!-- quillmere::meta\r\nx: 1\r\n-->\r\n"_qs << crlfBlock + u"\r\n"_qs;
    // Two LF against one CR LF. The single CR LF is trailing white space and disappears with the
    // trimming.
    QTest::newRow("mostly LF") << u"A\nB\nC\r\n"_qs << u"A\nB\nC\n\n"_qs + b + u'\n';
    QTest::newRow("block edited by hand")
        << u"A\n\n<!-- quillmere::meta\nx: 1\n\n# note\n  -->\nB\n"_qs << u"A\n\nB\n\n"_qs + b + u'\n';
    QTest::newRow("block shown in a code fence stays where it is")
        << u"A\n\n```markdown\n"_qs + old + u"\n```\n\nB\n"_qs
        << u"A\n\n```markdown\n"_qs + old + u"\n```\n\nB\n\n"_qs + b + u'\n';
    // A fence may be indented and may use tildes. The block shown inside keeps its place and its
    // bytes, and the new one is added after it.
    QTest::newRow("CR LF note: block shown in an indented tilde fence stays")
        << u"A\r\n  ~~~\r\n"_qs + QString(old).replace(u"\n"_qs, u"\r\n"_qs) + u"\r\n  ~~~\r\n"_qs
        << u"A\r\n  ~~~\r\n"_qs + QString(old).replace(u"\n"_qs, u"\r\n"_qs) + u"\r\n  ~~~\r\n\r\n"_qs + crlfBlock
            + u"\r\n"_qs;
    QTest::newRow("the note's own block after a fence that shows one")
        << u"```\n"_qs + old + u"\n```\n"_qs + old + u'\n' << u"```\n"_qs + old + u"\n```\n\n"_qs + b + u'\n';
    // An open fence must not shield what follows, or the old block would stay and a further one
    // would be added at each rebuild.
    QTest::newRow("a fence that never closes hides no block")
        << u"A\n```\n"_qs + old + u'\n' << u"A\n```\n\n"_qs + b + u'\n';
    // The counterpart to the parse row without an end: what is not read as a block is not removed
    // either, so the user's text stays.
    QTest::newRow("opening without an end stays text")
        << u"A\n<!-- quillmere::meta\nx: 1\n\nB\n"_qs << u"A\n<!-- quillmere::meta\nx: 1\n\nB\n\n"_qs + b + u'\n';
}

void TestMetaBlock::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The same LF block goes in for each row, so any other line break in the expected text is the
    // work of replace().
    QCOMPARE(MetaEndBlockReplacer::replace(text, newBlock), expected);
}

// A block written or edited by hand is rebuilt as the one block at the end: its custom
// fields and the user's comment lines are kept, in its line-break style, and a second
// rebuild at the same time changes nothing.
void TestMetaBlock::handWrittenBlocksAreRebuiltAsOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The test binds the id x, which is why these lines are expected even where the old block had
    // none. Custom fields and notes go between head and tail.
    const QString head = u"<!-- quillmere::meta\ntemplate: x\ntemplate_version: 1\n"_qs;
    const QString tail = u"last_updated: 2024-03-15T09:30:00Z\n-->\n"_qs;
    // The user's lines move behind the fields but keep their order among themselves. ":x" has an
    // empty key and is no field, so it survives as a note rather than being lost.
    QTest::newRow("comment lines kept after the fields")
        << u"A\n\n<!-- quillmere::meta\ntemplate: x\n# asked by Dana\nowner: Anna\nplain words\n:x\n-->\n"_qs
        << u"A\n\n"_qs + head + u"owner: Anna\n# asked by Dana\nplain words\n:x\n"_qs + tail;
    QTest::newRow("trailing space after the marker")
        << u"A\n\n<!-- quillmere::meta \ntemplate: x\nowner: Anna\n-->\n"_qs
        << u"A\n\n"_qs + head + u"owner: Anna\n"_qs + tail;
    QTest::newRow("two spaces after the comment's opening")
        << u"A\n\n<!--  quillmere::meta\nowner: Anna\n-->\n"_qs << u"A\n\n"_qs + head + u"owner: Anna\n"_qs + tail;
    QTest::newRow("upper-case marker") << u"A\n\n<!-- QUILLMERE::META\nowner: Anna\n-->\n"_qs
                                       << u"A\n\n"_qs + head + u"owner: Anna\n"_qs + tail;
    // The whole expected text is converted, since the rebuilt block must take over the CR of the
    // note.
    QTest::newRow("CR line ends")
        << u"A\r\r<!-- quillmere::meta\rowner: Anna\r# mine\r-->\r"_qs
        << QString(u"A\n\n"_qs + head + u"owner: Anna\n# mine\n"_qs + tail).replace(u'\n', u'\r');
    // A line found in both blocks is written once, at its first place. The lines of the older
    // block come first, and the text between the blocks moves to the top.
    QTest::newRow("comments of two blocks, each once")
        << u"<!-- scrivlet::meta\n# same\n# first\n-->\nA\n<!-- quillmere::meta\n# same\n# second\n-->\n"_qs
        << u"A\n\n"_qs + head + u"# same\n# first\n# second\n"_qs + tail;
    QTest::newRow("rebuilt block unchanged") << u"A\n\n"_qs + head + u"owner: Anna\n# mine\n"_qs + tail
                                             << u"A\n\n"_qs + head + u"owner: Anna\n# mine\n"_qs + tail;
}

void TestMetaBlock::handWrittenBlocksAreRebuiltAsOne()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A note that is already up to date gives nullopt, so the input stands in for the result. In
    // the other rows a wrong nullopt still fails, because text and expected differ there.
    const QString rebuilt = MetaEndBlock::rebuiltContent(text, boundTo(u"x"_qs), fixedNow).value_or(text);
    QCOMPARE(rebuilt, expected);
    QCOMPARE(MetaEndBlockReplacer::blockRanges(rebuilt).size(), 1);
    QCOMPARE(MetaEndBlock::rebuiltContent(rebuilt, boundTo(u"x"_qs), fixedNow), std::nullopt);
}

void TestMetaBlock::largeBlocksKeepEveryFieldAndNoteOnce_data()
{
    // Notes are counted before doubling: 5000 fields and 5000 notes make 15,000 lines between the
    // opening and the end.
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("notes");
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("20,000 fields") << 20000 << 0 << u"\n"_qs;
    QTest::newRow("20,000 notes, each written twice") << 0 << 20000 << u"\n"_qs;
    QTest::newRow("fields and notes, CR LF") << 5000 << 5000 << u"\r\n"_qs;
}

void TestMetaBlock::largeBlocksKeepEveryFieldAndNoteOnce()
{
    // Many fields (also under names beyond ASCII, one of them decomposed) and many of
    // the user's notes, each note written twice: the rebuilt block lists every field
    // once in standard order and every note once, in the order first written.
    QFETCH(int, fields);
    QFETCH(int, notes);
    QFETCH(QString, lineBreak);
    QString text = u"Body"_qs + lineBreak + lineBreak + u"<!-- quillmere::meta"_qs + lineBreak;
    QStringList keys;
    for (int i = 0; i < fields; ++i) {
        // Cycles through Cyrillic, plain ASCII and an e with a combining accent. The number keeps
        // the names apart: 0 gives поле0, 1 gives field1, 2 gives Café2 in its decomposed form.
        const QString key = (i % 3 == 0 ? u"поле%1"_qs : i % 3 == 1 ? u"field%1"_qs : u"Cafe\u0301%1"_qs).arg(i);
        // Keeps the canonical form, as the lines are compared in that form below; the test accepts
        // either spelling in the rebuilt text.
        keys << TextRules::canonical(key);
        text += u"  "_qs + key + u": value "_qs + QString::number(i) + lineBreak;
    }
    QStringList written;
    for (int i = 0; i < notes; ++i) {
        // Has no colon, so it is read as a note and not as a field.
        const QString note = u"note number "_qs + QString::number(i);
        written << note;
        text += note + lineBreak + note + lineBreak;
    }
    text += u"-->"_qs + lineBreak;

    const auto rebuilt = MetaEndBlock::rebuiltContent(text, boundTo(u"recipe-starter"_qs), fixedNow);
    QVERIFY(rebuilt);
    // Splitting at the note's own break also checks the style: had the rebuild used LF in the CR
    // LF row, the opening would not be found as a line.
    const QStringList lines = rebuilt->split(lineBreak);
    const qsizetype open = lines.indexOf(u"<!-- quillmere::meta"_qs);
    // Index 0 is Body, so a valid opening lies further down, and the -1 for a missing one fails as
    // well.
    QVERIFY(open > 0);
    QCOMPARE(lines.at(open + 1), u"template: recipe-starter"_qs);
    QCOMPARE(lines.at(open + 2), u"template_version: 1"_qs);
    // Brings the keys into the order the serializer must use, so that key i belongs to line open +
    // 3 + i after the opening and the two template lines.
    TextRules::sortStandard(keys);
    // Checks the key and the start of the value only, since sorting has separated the keys from
    // their numbers.
    for (qsizetype i = 0; i < keys.size(); ++i)
        QVERIFY2(TextRules::canonical(lines.at(open + 3 + i)).startsWith(keys.at(i) + u": value "_qs),
                 qPrintable(lines.at(open + 3 + i)));
    // The list must match line by line, so a note written a second time would shift the rest and
    // fail.
    QCOMPARE(lines.mid(open + 3 + keys.size(), written.size()), written);
    // Nothing may stand between the last note and the time, so extra fields or notes would show up
    // here.
    QVERIFY(lines.at(open + 3 + keys.size() + written.size()).startsWith(u"last_updated: "_qs));
    // The same text again changes nothing.
    QCOMPARE(MetaEndBlock::rebuiltContent(*rebuilt, boundTo(u"recipe-starter"_qs), fixedNow), std::nullopt);
}

void TestMetaBlock::aggregate_data()
{
    QTest::addColumn<QString>("templateID");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("custom"); // "key=value"
    QTest::addColumn<QStringList>("expected");

    // An unknown id computes nothing, so the SCENE line adds no count. The old scenes value and
    // the three lines the block writes itself are dropped from the custom fields, while status
    // passes, though preserveCustomFields() would have removed it.
    QTest::newRow("unknown template keeps custom fields")
        << u"my-template"_qs << u"SCENE: Kitchen\n"_qs
        << QStringList{u"owner=Anna"_qs,         u"scenes=9"_qs,       u"template=x"_qs,
                       u"template_version=2"_qs, u"last_updated=y"_qs, u"status=open"_qs}
        << QStringList{u"owner: Anna"_qs, u"status: open"_qs};
    QTest::newRow("screenplay: characters with counts")
        << u"screenplay-starter"_qs << u"CHAR: Ben\nCHAR: Anna\nCHAR: Anna\nCHAR: Anna\n"_qs << QStringList{}
        << QStringList{u"characters: Anna(3), Ben(1)"_qs};
    // The prefix and the part after the dash are cut and the rest is put in upper case, so "CAR"
    // and "car" are one location. Three scenes therefore give two locations.
    QTest::newRow("screenplay: locations")
        << u"screenplay-starter"_qs << u"SCENE: INT./EXT. CAR - MOVING\nSCENE: INT. car - DAY\nSCENE: EXT. GARDEN\n"_qs
        << QStringList{} << QStringList{u"locations: CAR, GARDEN"_qs, u"scenes: 3"_qs};
    // INT and EXT are cut only as whole words, with or without a dot or a space after them, so
    // INTERIOR and EXTRA stay. Upper case turns ß into SS, which makes the name longer.
    QTest::newRow("screenplay: prefixes end their word")
        << u"screenplay-starter"_qs
        << u"SCENE: INTERIOR DESIGN STUDIO - DAY\nSCENE: EXTRA ROOM\nSCENE: INT.HALL\nSCENE: EXT GATE - NIGHT\n"
           u"SCENE: EXT./INT. straße\n"_qs
        << QStringList{}
        << QStringList{u"locations: EXTRA ROOM, GATE, HALL, INTERIOR DESIGN STUDIO, STRASSE"_qs, u"scenes: 5"_qs};
    // The old characters value goes although the note has no CHAR line: a stale value must not
    // outlive the markers it was made from.
    QTest::newRow("screenplay: computed values replace custom ones")
        << u"screenplay-starter"_qs << u"SCENE: INT. HALL\nTRANS: FADE OUT\nPAREN: softly\n"_qs
        << QStringList{u"locations=OLD"_qs, u"characters=X"_qs, u"owner=Anna"_qs}
        << QStringList{u"locations: HALL"_qs, u"owner: Anna"_qs, u"parentheses: 1"_qs, u"scenes: 1"_qs,
                       u"transitions: 1"_qs};
    // Equal times are merged before the sum, so the total is 10 and not 20 minutes.
    QTest::newRow("recipe: a repeated time counts once")
        << u"recipe-starter"_qs << u"TIME: 10 min\nTIME: 10 min\n"_qs << QStringList{}
        << QStringList{u"times: 1"_qs, u"total_time: 10 min"_qs};
    QTest::newRow("recipe: hours and minutes")
        << u"recipe-starter"_qs << u"TIME: 1h\nTIME: 30min\nSTEP: Mix\nSTEP: Bake\n"_qs << QStringList{}
        << QStringList{u"steps: 2"_qs, u"times: 2"_qs, u"total_time: 1h 30min"_qs};
    // "overnight" yields 0 minutes, and then total_time is left out while the entry itself still
    // counts.
    QTest::newRow("recipe: times without digits")
        << u"recipe-starter"_qs << u"TIME: overnight\n"_qs << QStringList{} << QStringList{u"times: 1"_qs};
    QTest::newRow("recipe: German variant") << u"recipe-starter-de"_qs << u"INGR: Mehl\nINGR: Butter\nINGR: Mehl\n"_qs
                                            << QStringList{} << QStringList{u"ingredients: Butter, Mehl"_qs};
    QTest::newRow("onboarding: progress")
        << u"customer-onboarding-agenda"_qs << u"TODO: a\nTODO: b\nTODO: c\nDONE: d\n"_qs << QStringList{}
        << QStringList{u"progress: 25%"_qs, u"tasks_done: 1"_qs, u"tasks_open: 3"_qs};
    // 1 of 8 is 12.5%, which is written as 13%. The computed value replaces the old 1%.
    QTest::newRow("onboarding: one of eight rounds up")
        << u"customer-onboarding-agenda"_qs
        << u"TODO: a\nTODO: b\nTODO: c\nTODO: d\nTODO: e\nTODO: f\nTODO: g\nDONE: h\n"_qs
        << QStringList{u"progress=1%"_qs} << QStringList{u"progress: 13%"_qs, u"tasks_done: 1"_qs, u"tasks_open: 7"_qs};
    QTest::newRow("onboarding: only done") << u"customer-onboarding-agenda"_qs << u"DONE: a\nDONE: b\n"_qs
                                           << QStringList{} << QStringList{u"progress: 100%"_qs, u"tasks_done: 2"_qs};
    // Without any task there is no ratio to compute, so the old value stays. The repeated note
    // counts once: three lines, two notes.
    QTest::newRow("onboarding: no tasks keep the old progress")
        << u"customer-onboarding-agenda"_qs << u"NOTE: call back\nNOTE: call back\nNOTE: ask\n"_qs
        << QStringList{u"progress=50%"_qs} << QStringList{u"notes: 2"_qs, u"progress: 50%"_qs};
    // Matching ignores case and works both ways: "no shell access" contains the tool Shell, and
    // the tool Web Search contains the boundary SEARCH.
    QTest::newRow("agent briefing: conflicts")
        << u"ai-agent-briefing"_qs
        << u"TOOL: Shell\nTOOL: Web Search\nTOOL: Calendar\nBOUNDARY: no shell access\nBOUNDARY: SEARCH\n"_qs
        << QStringList{} << QStringList{u"boundaries: 2"_qs, u"conflicts: Shell, Web Search"_qs, u"tools: 3"_qs};
    QTest::newRow("agent briefing: no conflicts")
        << u"ai-agent-briefing"_qs << u"TOOL: Calendar\nBOUNDARY: Mail\nMEMORY: prefers tea\n"_qs << QStringList{}
        << QStringList{u"boundaries: 1"_qs, u"memories: 1"_qs, u"tools: 1"_qs};
    QTest::newRow("network: subnet conflicts and hosts")
        << u"network-inventory"_qs
        << u"SUBNET: 10.0.1.0/24\nSUBNET: 10.0.1.128/25\nSUBNET: 10.0.2.0/24\nHOST: web\nHOST: db\nHOST: db\n"
           u"VLAN: 10\n"_qs
        << QStringList{}
        << QStringList{u"cidr_conflicts: 10.0.1.0/24 \u2194 10.0.1.128/25"_qs, u"hosts: db(2), web(1)"_qs,
                       u"subnets: 3"_qs, u"vlans: 1"_qs};
    // Pairs are listed, not groups: .64/26 covers 64 to 127 and .128/25 covers 128 to 255, so
    // these two do not overlap each other. The octet 00 is read as 0 but written as typed, and
    // 10.1/8 counts as a subnet without entering a comparison.
    QTest::newRow("network: three subnets of one network")
        << u"network-inventory"_qs
        << u"SUBNET: 192.168.0.0/24\nSUBNET: 192.168.0.64/26\nSUBNET: 192.168.00.128/25\nSUBNET: 10.1/8\n"_qs
        << QStringList{}
        << QStringList{u"cidr_conflicts: 192.168.0.0/24 \u2194 192.168.0.64/26, "
                       u"192.168.0.0/24 \u2194 192.168.00.128/25"_qs,
                       u"subnets: 4"_qs};
    // The dots group thousands: CTR is 1200 / 48000, CR is 36 / 1200, and CAC is 900 / 30, divided
    // by the signups and not by the conversions.
    QTest::newRow("marketing funnel: metrics")
        << u"marketing-funnel"_qs
        << u"STAGE: Awareness\nKlicks: 1.200\nImpressions = 48.000\nConversions: 36\nSpend: 900\nSignups: 30\n"_qs
        << QStringList{} << QStringList{u"computed_metrics: CAC=30.00, CR=3.00%, CTR=2.50%"_qs, u"stages: 1"_qs};
    // A divisor of 0 leaves the metric out; CR needs only clicks and conversions, 1 / 10.
    QTest::newRow("marketing funnel: no impressions, no CTR")
        << u"marketing-funnel"_qs << u"Clicks: 10\nImpressions: 0\nConversions: 1\n"_qs << QStringList{}
        << QStringList{u"computed_metrics: CR=10.00%"_qs};
    // "Unclicks" is read as clicks, giving 5 / 50. The spend is 2500.75 with a decimal comma, and
    // over 4 customers that is 625.1875, rounded to 625.19. Without conversions there is no CR.
    QTest::newRow("marketing funnel: German id, names inside words")
        << u"marketing-funnel-de"_qs << u"Unclicks: 5\nImpressions: 50\nSPEND=2.500,75\ncustomers: 4\nKPI: CAC\n"_qs
        << QStringList{} << QStringList{u"computed_metrics: CAC=625.19, CTR=10.00%"_qs, u"kpis: 1"_qs};
    // A malformed figure is skipped whether it comes after a good one, as with clicks, or before
    // it, as with impressions. That leaves 4 / 8.
    QTest::newRow("marketing funnel: figures that are no numbers")
        << u"marketing-funnel"_qs << u"Clicks: 4\nClicks: 1,2,3\nImpressions: ,\nImpressions: 8\nSpend: ...\n"_qs
        << QStringList{} << QStringList{u"computed_metrics: CTR=50.00%"_qs};
    QTest::newRow("marketing funnel: other ids compute nothing")
        << u"saas-concept"_qs << u"Clicks: 1\nImpressions: 2\nFEATURE: Export\n"_qs << QStringList{}
        << QStringList{u"features: 1"_qs};
    // The list is ordered by name and not by count, so Anna Beispiel comes before Muster GmbH with
    // its two entries.
    QTest::newRow("legal contract: parties")
        << u"legal-contract-de"_qs
        << u"PARTEI: Muster GmbH\nPARTEI: Anna Beispiel\nPARTEI: Muster GmbH\nKLAUSEL: §1\nRISIKO: Haftung\n"_qs
        << QStringList{}
        << QStringList{u"clauses: 1"_qs, u"parties: Anna Beispiel(1), Muster GmbH(2)"_qs, u"risks: 1"_qs};
}

void TestMetaBlock::aggregate()
{
    QFETCH(QString, templateID);
    QFETCH(QString, content);
    QFETCH(QStringList, custom);
    QFETCH(QStringList, expected);

    const AggregatedMeta meta = MetaEndBlockAggregator::aggregate(content, templateID, fieldsOf(custom));
    QCOMPARE(meta.templateID, templateID);
    // Holds also for the row that passes template_version=2 as a custom field, which must not
    // override the version.
    QCOMPARE(meta.templateVersion, u"1"_qs);
    QCOMPARE(pairs(meta.fields), expected);
}

void TestMetaBlock::parseMinutes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("minutes");

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("no digits") << u"overnight"_qs << qint64(0);
    QTest::newRow("minutes") << u"45"_qs << qint64(45);
    QTest::newRow("hours and minutes") << u"1h 30min"_qs << qint64(90);
    QTest::newRow("upper-case hours") << u"2H"_qs << qint64(120);
    QTest::newRow("hours in words") << u"3 hours"_qs << qint64(180);
    QTest::newRow("m") << u"10m"_qs << qint64(10);
    // The dot separates two numbers: 1 without a unit is one minute and 5h is 300, which makes
    // 301.
    QTest::newRow("decimal hours") << u"1.5h"_qs << qint64(301);
    // Numbers are added, never multiplied: 2 + 15.
    QTest::newRow("every number counts") << u"2 x 15 min"_qs << qint64(17);
    QTest::newRow("other digits skipped") << u"\u0661\u0662 min, 3"_qs << qint64(3);
    QTest::newRow("largest value") << u"9223372036854775807"_qs << max;
    // One more than the largest qint64. Such a number is dropped rather than capped, so only the 5
    // counts.
    QTest::newRow("beyond 64 bits skipped") << u"9223372036854775808 min, 5"_qs << qint64(5);
    // Times 60 this is 53 above the limit, so the product is capped. One hour less still fits with
    // 7 minutes to spare, so in the last row it is the sum that reaches the limit.
    QTest::newRow("hours saturate") << u"153722867280912931h"_qs << max;
    QTest::newRow("sum saturates") << u"9223372036854775807 1"_qs << max;
    QTest::newRow("hours and sum saturate") << u"153722867280912930h 153722867280912930h"_qs << max;
}

void TestMetaBlock::parseMinutes()
{
    QFETCH(QString, text);
    QFETCH(qint64, minutes);
    QCOMPARE(MetaEndBlockAggregator::parseMinutes(text), minutes);
}

void TestMetaBlock::formatTotalTime_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1") << qint64(1) << u"1 min"_qs;
    QTest::newRow("45") << qint64(45) << u"45 min"_qs;
    QTest::newRow("59") << qint64(59) << u"59 min"_qs;
    // From 60 on the format changes to hours, and minutes of 0 are left out. The space before min
    // is used only when there are no hours.
    QTest::newRow("60") << qint64(60) << u"1h"_qs;
    QTest::newRow("61") << qint64(61) << u"1h 1min"_qs;
    QTest::newRow("90") << qint64(90) << u"1h 30min"_qs;
    QTest::newRow("120") << qint64(120) << u"2h"_qs;
    // 153722867280912930 times 60 leaves 7, so even the capped total from parseMinutes() can be
    // written.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u"153722867280912930h 7min"_qs;
}

void TestMetaBlock::formatTotalTime()
{
    QFETCH(qint64, minutes);
    QFETCH(QString, expected);
    QCOMPARE(MetaEndBlockAggregator::formatTotalTime(minutes), expected);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMetaBlock)
} // namespace tst_metablock
#include "tst_metablock.moc"
