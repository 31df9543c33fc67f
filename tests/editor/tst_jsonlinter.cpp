/*
 * Tests for the JSON checker, from the plain function that judges a text to the delayed checks a
 * text view starts while its note is edited. The table-driven half calls JSONLinter::validate and
 * extractLine directly and compares verdict, message and line. The other half starts checks and
 * lets the event loop run until their results arrive as notifications on the shared CommandBus,
 * where a Recorder collects them. A Recorder therefore has to exist before the checks whose
 * results it should count. Expected messages depend on the interface language, which is set again
 * before each test.
 */
#include <QUuid>
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/jsonlinter.h"
#include "editor/jsonsyntaxchecker.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_jsonlinter {

using namespace Qt::StringLiterals;

namespace {

// One fixed load time for all the documents below, so nothing here depends on the clock.
constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

// The lint notifications, as posted.
struct Recorder {
    // The callback captures this, so a recorder has to stay where it was built: moved elsewhere,
    // it would leave the callback appending to the old object.
    Recorder()
    {
        context = std::make_unique<QObject>();
        CommandBus::shared().observe(
            JSONLinter::statusChangedNotification, context.get(),
            [this](const CommandNotification& notification) { received.append(notification.userInfo); });
    }
    // Picks one document's notifications, in the order they came, so a test need not care which
    // document's check finishes first. An entry without a documentID reads as a null id here and
    // matches no created id.
    QList<QVariantMap> forDocument(const QUuid& id) const
    {
        QList<QVariantMap> result;
        for (const QVariantMap& info : received)
            if (info.value(u"documentID"_s).toUuid() == id)
                result.append(info);
        return result;
    }
    // If the entry is missing or holds another type, value() gives a default-made Status instead
    // of failing, so the mistake shows only in the comparison that follows.
    static JSONLinter::Status status(const QVariantMap& info)
    {
        return info.value(u"status"_s).value<JSONLinter::Status>();
    }

    std::unique_ptr<QObject> context;
    QList<QVariantMap> received;
};

} // namespace

// Qt Test finds the private slots by name: a table has to be called like its test with _data
// added, or the test runs without its rows. As the class is declared in a .cpp file, its
// meta-object comes from the .moc include at the end.
class TestJsonLinter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void validate_data();
    void validate();
    void messageInTheInterfaceLanguage_data();
    void messageInTheInterfaceLanguage();
    void deepNestingNeedsNoRecursion();
    void extractLine_data();
    void extractLine();

    void pauseGivesOneResultForTheLastText();
    void documentsDoNotCancelEachOther();
    void checksWithoutDocumentShareOneSlot();
    void twoViewsReportTheirOwnStatus();
};

void TestJsonLinter::initTestCase()
{
    TestEnvironment::isolate();
}

// Qt Test runs this before each test and each table row, so a language set by
// messageInTheInterfaceLanguage does not leak into the next row.
void TestJsonLinter::init()
{
    // The messages below are the English ones.
    L10n::setOverrideLanguage(AppLanguage::en);
}

// The character in a message counts from 0 and the line from 1. Characters are those a reader
// sees, not UTF-16 units: a CR LF, an emoji or a letter with its combining mark counts as one.
void TestJsonLinter::validate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("line");

    // Message and line are only fillers here, since validate() returns before it looks at them for
    // a valid text.
    const auto ok = [](const char* name, const QString& text) {
        QTest::newRow(name) << text << true << QString() << qint64(0);
    };
    ok("empty object", u"{}"_s);
    ok("empty array", u"[ ]"_s);
    ok("document", u" {\"a\": [1, 2.5, -0.0, 1e10, 2E-3, true, false, null, \"x\\u00e9\\n\\/\"], \"b\": {}} \n"_s);
    ok("bare number", u"12"_s);
    ok("bare negative fraction", u"-0.5e+10"_s);
    ok("bare string", u"\"text\""_s);
    ok("true", u"true"_s);
    ok("false", u"false"_s);
    ok("null", u" null "_s);
    ok("byte-order mark", u"\uFEFF{}"_s);
    ok("CR LF lines", u"{\r\n  \"a\": 1\r\n}\r\n"_s);
    ok("astral character", u"[\"😀\"]"_s);
    // Only the syntax is judged, so a repeated key is no error.
    ok("duplicate keys", u"{\"a\":1,\"a\":2}"_s);

    const auto bad = [](const char* name, const QString& text, const QString& message, qint64 line) {
        QTest::newRow(name) << text << false << message << line;
    };
    bad("empty", u""_s, u"Unexpected end of text around character 0."_s, 1);
    bad("white space only", u" \n "_s, u"Unexpected end of text around character 3."_s, 2);
    bad("open object", u"{"_s, u"Unexpected end of text around character 1."_s, 1);
    // A trailing comma is reported at the bracket after it, where a value should stand: in [1,]
    // the comma is character 2 and the bracket 3.
    bad("trailing comma", u"[1,]"_s, u"Invalid value around character 3."_s, 1);
    bad("missing comma", u"[1 2]"_s, u"Expected ',' or ']' around character 3."_s, 1);
    bad("missing comma in object", u"{\"a\":1 \"b\":2}"_s, u"Expected ',' or '}' around character 7."_s, 1);
    bad("missing colon", u"{\"a\" 1}"_s, u"Expected ':' after the key around character 5."_s, 1);
    bad("single quotes", u"{'a':1}"_s, u"Expected a string key around character 1."_s, 1);
    bad("trailing comma in object", u"{\"a\":1,}"_s, u"Expected a string key around character 7."_s, 1);
    bad("leading zero", u"01"_s, u"Invalid number around character 1."_s, 1);
    // The text ends where a digit is due, so this is an unexpected end. In the next row another
    // character stands in that place, which makes it an invalid number.
    bad("bare dot", u"1."_s, u"Unexpected end of text around character 2."_s, 1);
    bad("no fraction digits", u"[1.e5]"_s, u"Invalid number around character 3."_s, 1);
    bad("plus sign", u"+1"_s, u"Invalid value around character 0."_s, 1);
    bad("two values", u"1 2"_s, u"Unexpected text after the value around character 2."_s, 1);
    // A word that is right as far as it goes, but cut off by the end of the text, is reported at
    // that end. The misspelt [nul] is reported at the start of the word, character 1.
    bad("word cut short", u"tru"_s, u"Unexpected end of text around character 3."_s, 1);
    bad("misspelt word", u"[nul]"_s, u"Invalid value around character 1."_s, 1);
    bad("capital True", u"True"_s, u"Invalid value around character 0."_s, 1);
    // Reported at the opening quote, not at the end of the text where the closing one is missed.
    bad("unterminated string", u"\"abc"_s, u"Unterminated string around character 0."_s, 1);
    bad("tab in string", u"\"a\tb\""_s, u"Unescaped control character in string around character 2."_s, 1);
    bad("line feed in string", u"[\"a\nb\"]"_s, u"Unescaped control character in string around character 3."_s, 1);
    bad("bad escape", u"\"\\x\""_s, u"Invalid escape sequence around character 1."_s, 1);
    bad("bad unicode escape", u"\"\\u12G4\""_s, u"Invalid \\u escape around character 1."_s, 1);
    bad("lone surrogate", u"\"a"_s + QChar(0xD800) + u"\""_s, u"Invalid Unicode character around character 2."_s, 1);
    bad("comment", u"// note\n{}"_s, u"Invalid value around character 0."_s, 1);
    bad("third line", u"[1,\n2,\n]"_s, u"Invalid value around character 7."_s, 3);
    bad("LF lines", u"{\n  \"a\": 1,\n  \"b\" 2\n}"_s, u"Expected ':' after the key around character 18."_s, 3);
    // The same character 18 as with LF: each CR LF counts once. Counted in UTF-16 units, the 2
    // would stand at 20.
    bad("CR LF lines", u"{\r\n  \"a\": 1,\r\n  \"b\" 2\r\n}"_s, u"Expected ':' after the key around character 18."_s,
        3);
    bad("CR lines", u"{\r  \"a\": 1,\r  \"b\" 2\r}"_s, u"Expected ':' after the key around character 18."_s, 3);
    // The e and its accent are together character 2, so the closing quote is 3, the blank 4 and
    // the x 5.
    bad("combining mark", u"[\"e\u0301\" x]"_s, u"Expected ',' or ']' around character 5."_s, 1);
    // The emoji takes two UTF-16 units but counts as character 2 alone, which puts the line feed
    // at 5 and the x at 7.
    bad("emoji before the error", u"[\"😀\",\n x]"_s, u"Invalid value around character 7."_s, 2);
}

void TestJsonLinter::validate()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QFETCH(qint64, line);

    const JSONLinter::Status status = JSONLinter::validate(text);
    if (valid) {
        QCOMPARE(status, JSONLinter::Status::valid());
        return;
    }
    QCOMPARE(status.kind, JSONLinter::Status::Kind::invalid);
    QCOMPARE(status.message, message);
    // Compared as an optional, so an invalid status without a line fails too.
    QCOMPARE(status.line, std::optional<qint64>(line));
}

// The message reads in the interface language, with the character it names; the line
// is found the same in every language.
void TestJsonLinter::messageInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("line");
    QTest::newRow("ru: third line") << AppLanguage::ru << u"[1,\n2,\n]"_s << u"Недопустимое значение около символа 7."_s
                                    << qint64(3);
    QTest::newRow("fr: missing colon") << AppLanguage::fr << u"{\"a\" 1}"_s
                                       << u"« : » attendu après la clé vers le caractère 5."_s << qint64(1);
    QTest::newRow("it: unterminated string")
        << AppLanguage::it << u"\"abc"_s << u"Stringa non chiusa intorno al carattere 0."_s << qint64(1);
    QTest::newRow("de: cut short") << AppLanguage::de << u"[1,\ntru"_s << u"Unerwartetes Textende bei Zeichen 7."_s
                                   << qint64(2);
    QTest::newRow("en: two values") << AppLanguage::en << u"1 2"_s
                                    << u"Unexpected text after the value around character 2."_s << qint64(1);
}

void TestJsonLinter::messageInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(qint64, line);
    L10n::setOverrideLanguage(language);
    const JSONLinter::Status status = JSONLinter::validate(text);
    QCOMPARE(status.kind, JSONLinter::Status::Kind::invalid);
    QCOMPARE(status.message, message);
    QCOMPARE(status.line, std::optional<qint64>(line));
}

// With 200,000 open levels, a checker calling itself for each level would be likely to exhaust the
// stack. Both a closed and an unclosed text are tried, as the second reaches its end with every
// level still open.
void TestJsonLinter::deepNestingNeedsNoRecursion()
{
    const qsizetype depth = 200000;
    const QString nested = u"["_s.repeated(depth) + u"]"_s.repeated(depth);
    QCOMPARE(JSONLinter::validate(nested), JSONLinter::Status::valid());
    const QString unclosed = u"{\"a\":"_s.repeated(depth) + u"1"_s;
    QCOMPARE(JSONLinter::validate(unclosed).kind, JSONLinter::Status::Kind::invalid);
    // The checker is asked directly for the bare offset, here the text's size: 200,000 times five
    // units and the 1, so 1,000,001. The parentheses keep the comma inside the braces from
    // splitting the macro's argument.
    QCOMPARE(JsonSyntaxChecker::check(unclosed),
             (JsonSyntaxChecker::Error{unclosed.size(), JsonSyntaxChecker::Problem::unexpectedEnd}));
}

void TestJsonLinter::extractLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("line"); // 0: none

    const QString tenThenLine = u"0123456789\nabcdef"_s;
    QTest::newRow("character 12") << u"Invalid value around character 12."_s << tenThenLine << qint64(2);
    QTest::newRow("character 11") << u"Invalid value around character 11."_s << tenThenLine << qint64(2);
    QTest::newRow("the line feed itself") << u"Invalid value around character 10."_s << tenThenLine << qint64(1);
    QTest::newRow("character 0") << u"Invalid value around character 0."_s << tenThenLine << qint64(1);
    QTest::newRow("capitals") << u"BAD AROUND CHARACTER 12"_s << tenThenLine << qint64(2);
    QTest::newRow("several blanks") << u"character \t 12"_s << tenThenLine << qint64(2);
    QTest::newRow("first mention") << u"character 12, not character 0"_s << tenThenLine << qint64(2);
    QTest::newRow("no position") << u"Something went wrong."_s << tenThenLine << qint64(0);
    QTest::newRow("number without the word") << u"at 12"_s << tenThenLine << qint64(0);
    QTest::newRow("word without a number") << u"character x"_s << tenThenLine << qint64(0);
    // A number too big for a 64-bit integer gives no line, while one that is merely beyond the
    // text, as in the next row, gives the last line.
    QTest::newRow("number too large") << u"character 99999999999999999999999"_s << tenThenLine << qint64(0);
    QTest::newRow("beyond the text") << u"character 999"_s << tenThenLine << qint64(2);
    QTest::newRow("CR LF is one line end") << u"character 6"_s << u"ab\r\ncd\r\nef"_s << qint64(3);
    QTest::newRow("CR alone") << u"character 2"_s << u"a\rb"_s << qint64(2);
    QTest::newRow("LF CR is two") << u"character 3"_s << u"a\n\rb"_s << qint64(3);
    QTest::newRow("every separator") << u"character 10"_s << u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f"_s << qint64(6);
    QTest::newRow("empty lines") << u"character 2"_s << u"\n\n"_s << qint64(3);
    QTest::newRow("empty text") << u"character 5"_s << u""_s << qint64(1);
}

void TestJsonLinter::extractLine()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(qint64, line);

    const std::optional<qint64> found = JSONLinter::extractLine(message, text);
    QCOMPARE(found, line == 0 ? std::nullopt : std::optional<qint64>(line));
}

// The five checks are started without returning to the event loop, as in fast typing. Only the
// last text is valid, so a single valid result shows that the earlier ones were dropped and not
// merely reported late.
void TestJsonLinter::pauseGivesOneResultForTheLastText()
{
    JSONLinter linter;
    Recorder recorder;
    const QUuid id = QUuid::createUuid();
    for (const QString& text : {u"["_s, u"[1"_s, u"[1,"_s, u"[1,2"_s, u"[1,2]"_s})
        linter.check(text, id);
    QVERIFY(linter.isCheckPending(id));
    QVERIFY(recorder.received.isEmpty());
    QCOMPARE(linter.status(id), JSONLinter::Status::unknown());

    // QTRY_COMPARE runs the event loop while it waits; until then no result could be delivered.
    QTRY_COMPARE(recorder.received.size(), 1);
    QVERIFY(!linter.isCheckPending(id));
    QCOMPARE(recorder.received[0].value(u"documentID"_s).toUuid(), id);
    QCOMPARE(Recorder::status(recorder.received[0]), JSONLinter::Status::valid());
    QCOMPARE(linter.status(id), JSONLinter::Status::valid());

    linter.check(u"[1,2"_s, id);
    QTRY_COMPARE(recorder.received.size(), 2);
    QCOMPARE(Recorder::status(recorder.received[1]).kind, JSONLinter::Status::Kind::invalid);
    QCOMPARE(linter.status(id).kind, JSONLinter::Status::Kind::invalid);
}

// Both checks wait at the same time under their own ids, so starting the second must not drop the
// first. The results are looked up by document because their order is not fixed here.
void TestJsonLinter::documentsDoNotCancelEachOther()
{
    JSONLinter linter;
    Recorder recorder;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    linter.check(u"{\"a\": }"_s, first);
    linter.check(u"{\"b\": 2}"_s, second);
    QVERIFY(linter.isCheckPending(first));
    QVERIFY(linter.isCheckPending(second));

    QTRY_COMPARE(recorder.received.size(), 2);
    QCOMPARE(recorder.forDocument(first).size(), 1);
    QCOMPARE(recorder.forDocument(second).size(), 1);
    const JSONLinter::Status firstStatus = Recorder::status(recorder.forDocument(first)[0]);
    QCOMPARE(firstStatus.kind, JSONLinter::Status::Kind::invalid);
    QCOMPARE(firstStatus.message, u"Invalid value around character 6."_s);
    QCOMPARE(firstStatus.line, std::optional<qint64>(1));
    QCOMPARE(Recorder::status(recorder.forDocument(second)[0]), JSONLinter::Status::valid());
    QCOMPARE(linter.status(first), firstStatus);
    QCOMPARE(linter.status(second), JSONLinter::Status::valid());
    QCOMPARE(linter.status(QUuid::createUuid()), JSONLinter::Status::unknown());
}

// Without a document, the later check replaces the earlier one: the invalid { gives no result,
// only true does. The notification must lack the documentID entry altogether, which contains()
// tells apart from an entry holding a null id.
void TestJsonLinter::checksWithoutDocumentShareOneSlot()
{
    JSONLinter linter;
    Recorder recorder;
    linter.check(u"{"_s, std::nullopt);
    linter.check(u"true"_s, std::nullopt);
    QVERIFY(linter.isCheckPending(std::nullopt));
    QTRY_COMPARE(recorder.received.size(), 1);
    QVERIFY(!recorder.received[0].contains(u"documentID"_s));
    QCOMPARE(Recorder::status(recorder.received[0]), JSONLinter::Status::valid());
    QCOMPARE(linter.status(std::nullopt), JSONLinter::Status::valid());
}

// Here the checks are started by edits in the views and run in the shared linter, not in one of
// the test's own. The third view is not set to JSON and shows that ordinary notes are left
// unchecked.
void TestJsonLinter::twoViewsReportTheirOwnStatus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    const auto first = std::make_shared<MarkdownDocument>(u"first"_s, u"{\"a\": 1}"_s, loadedAt);
    const auto second = std::make_shared<MarkdownDocument>(u"second"_s, u"[1, 2]"_s, loadedAt);
    const auto notes = std::make_shared<MarkdownDocument>(u"notes"_s, u"# Notes"_s, loadedAt);
    auto* firstPane = new TextEditView(first, nullptr, &window);
    auto* secondPane = new TextEditView(second, nullptr, &window);
    auto* notesPane = new TextEditView(notes, nullptr, &window);
    firstPane->setIsJSON(true);
    secondPane->setIsJSON(true);
    for (TextEditView* pane : {firstPane, secondPane, notesPane})
        layout->addWidget(pane);
    window.show();
    // Made after the window is shown, so that it records only what is posted from here on.
    Recorder recorder;

    // The first document loses its closing brace, the second gains a third element.
    QVERIFY(firstPane->textView()->replaceCharacters(TextRange{7, 1}, QString()));
    // In [1, 2] the closing bracket is at offset 5, so inserting there with length 0 adds the
    // element before it.
    QVERIFY(secondPane->textView()->replaceCharacters(TextRange{5, 0}, u", 3"_s));
    // The brace would be invalid JSON, so a check of this note by mistake would show up as a
    // pending check and a third notification.
    QVERIFY(notesPane->textView()->replaceCharacters(TextRange{7, 0}, u" {"_s));
    QCOMPARE(second->content(), u"[1, 2, 3]"_s);
    QVERIFY(JSONLinter::shared().isCheckPending(first->id()));
    QVERIFY(JSONLinter::shared().isCheckPending(second->id()));
    QVERIFY(!JSONLinter::shared().isCheckPending(notes->id()));

    QTRY_COMPARE(recorder.received.size(), 2);
    QCOMPARE(recorder.forDocument(first->id()).size(), 1);
    QCOMPARE(recorder.forDocument(second->id()).size(), 1);
    const JSONLinter::Status firstStatus = JSONLinter::shared().status(first->id());
    QCOMPARE(firstStatus.kind, JSONLinter::Status::Kind::invalid);
    // Without its brace, the first text is seven characters long, 0 to 6, and the error names the
    // end, 7.
    QCOMPARE(firstStatus.message, u"Unexpected end of text around character 7."_s);
    QCOMPARE(JSONLinter::shared().status(second->id()), JSONLinter::Status::valid());
    QCOMPARE(JSONLinter::shared().status(notes->id()), JSONLinter::Status::unknown());

    // Mending the first document changes its status only.
    QVERIFY(firstPane->textView()->replaceCharacters(TextRange{7, 0}, u"}"_s));
    // Waits for the status itself, since the old invalid one stands until the new check has run.
    QTRY_COMPARE(JSONLinter::shared().status(first->id()), JSONLinter::Status::valid());
    QCOMPARE(JSONLinter::shared().status(second->id()), JSONLinter::Status::valid());
}

QUILLMERE_TEST_MAIN(TestJsonLinter)
} // namespace tst_jsonlinter
#include "tst_jsonlinter.moc"
