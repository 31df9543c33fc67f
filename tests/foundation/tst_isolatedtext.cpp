#include <QTest>

#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>

#include "foundation/isolatedtext.h"
#include "testregistry.h"
#include "visualorder.h"

namespace tst_isolatedtext {

// Names and paths as the interface shows them keep their parts in order in every
// script. The order is read back from the toolkit's own bidirectional layout: where
// each part of the shown text lands on a laid-out line.
using namespace Qt::StringLiterals;

class TestIsolatedText : public QObject {
    Q_OBJECT
private slots:
    void partsKeepTheirOrder_data();
    void partsKeepTheirOrder();
    void theTextItselfIsKept_data();
    void theTextItselfIsKept();
    void rawNamesShowTheFault();
    void sentencesKeepTheInterfacesDirection_data();
    void sentencesKeepTheInterfacesDirection();
    void elidedNamesKeepTheirExtension_data();
    void elidedNamesKeepTheirExtension();
    void elidedPathsKeepTheirOrder_data();
    void elidedPathsKeepTheirOrder();
    void pathLinesBreakBetweenNames_data();
    void pathLinesBreakBetweenNames();
    void balancedLinesCarryTheirIsolates();
    void balancedLinesKeepTheNamesDirection_data();
    void balancedLinesKeepTheNamesDirection();
    void elidedTextsCutBetweenWords_data();
    void elidedTextsCutBetweenWords();
};

namespace {

enum class Kind { name, path };

// Whether the parts (each found after the one before it) stand from left to right on
// the line, none overlapping the next.
bool leftToRight(const QString& shown, const QStringList& parts, Qt::LayoutDirection paragraph)
{
    const VisualOrder::Line line(shown, paragraph);
    qsizetype from = 0;
    std::optional<std::pair<qreal, qreal>> previous;
    for (const QString& part : parts) {
        const qsizetype start = shown.indexOf(part, from);
        Q_ASSERT(start >= 0);
        const auto here = line.span(start, part.size());
        from = start + part.size();
        if (previous && !(previous->second <= here.first + 0.5))
            return false;
        previous = here;
    }
    return true;
}

using VisualOrder::balanced;
using VisualOrder::withoutMarks;
QStringList visualOrder(const QString& shown, const QStringList& parts, Qt::LayoutDirection paragraph)
{
    return VisualOrder::of(shown, parts, paragraph);
}

QString shown(Kind kind, const QString& text, Qt::LayoutDirection direction)
{
    return kind == Kind::name ? IsolatedText::name(text, direction) : IsolatedText::path(text, direction);
}

} // namespace

void TestIsolatedText::partsKeepTheirOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // The parts in the order they are read: in a left-to-right interface they stand from
    // left to right.
    QTest::addColumn<QStringList>("parts");

    const int name = int(Kind::name);
    const int path = int(Kind::path);
    QTest::newRow("Arabic name with its extension")
        << name << u"الرئيسية.md"_s << QStringList{u"الرئيسية"_s, u"md"_s};
    QTest::newRow("Hebrew name with its extension") << name << u"שלום.md"_s << QStringList{u"שלום"_s, u"md"_s};
    QTest::newRow("Arabic name with a number") << name << u"تقرير 2024.md"_s << QStringList{u"تقرير"_s, u"md"_s};
    QTest::newRow("Latin name") << name << u"Notes.md"_s << QStringList{u"Notes"_s, u"md"_s};
    QTest::newRow("Arabic folder and note")
        << path << u"مجلد/ملاحظة.md"_s << QStringList{u"مجلد"_s, u"ملاحظة"_s, u"md"_s};
    QTest::newRow("Hebrew folders and note")
        << path << u"תיקייה/משנה/קובץ.md"_s << QStringList{u"תיקייה"_s, u"משנה"_s, u"קובץ"_s, u"md"_s};
    QTest::newRow("Latin folder, Arabic note")
        << path << u"Projects/خطة.md"_s << QStringList{u"Projects"_s, u"خطة"_s, u"md"_s};
    QTest::newRow("Arabic folder, Latin note")
        << path << u"مشاريع/Plan.md"_s << QStringList{u"مشاريع"_s, u"Plan"_s, u"md"_s};
    QTest::newRow("absolute path through Hebrew folders")
        << path << u"/home/user/מסמכים/הערות/רשימה.md"_s
        << QStringList{u"home"_s, u"user"_s, u"מסמכים"_s, u"הערות"_s, u"רשימה"_s, u"md"_s};
}

void TestIsolatedText::partsKeepTheirOrder()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    // As a view that takes the interface's direction lays it out, and as one that guesses
    // the direction from the text. (Every language of the interface is written left to
    // right.)
    for (const Qt::LayoutDirection paragraph : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
        const QString ltr = shown(Kind(kind), text, Qt::LeftToRight);
        QVERIFY2(leftToRight(ltr, parts, paragraph), qPrintable(u"left-to-right interface: "_s + text));
    }
}

void TestIsolatedText::theTextItselfIsKept_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << int(Kind::name) << u"الرئيسية.md"_s;
    QTest::newRow("path") << int(Kind::path) << u"مجلد/ملاحظة.md"_s;
    QTest::newRow("absolute path") << int(Kind::path) << u"/tmp/vault/שלום.md"_s;
    QTest::newRow("empty name") << int(Kind::name) << QString();
    QTest::newRow("empty path") << int(Kind::path) << QString();
}

void TestIsolatedText::theTextItselfIsKept()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QString plain = shown(Kind(kind), text, direction);
        plain.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
        QCOMPARE(plain, text);
    }
    QCOMPARE(shown(Kind(kind), text, Qt::LeftToRight).isEmpty(), text.isEmpty());
}

void TestIsolatedText::rawNamesShowTheFault()
{
    // Without the isolates a view that guesses the direction shows the extension first,
    // and the folder of a path after its note: what the isolates are there for.
    QVERIFY(!leftToRight(u"الرئيسية.md"_s, {u"الرئيسية"_s, u"md"_s}, Qt::LayoutDirectionAuto));
    QVERIFY(!leftToRight(u"مجلد/ملاحظة.md"_s, {u"مجلد"_s, u"ملاحظة"_s}, Qt::LeftToRight));
}

void TestIsolatedText::sentencesKeepTheInterfacesDirection_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    // The parts in the order of the text, and as they must stand from left to right.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("seen");
    const QString question = u"\u201C%1\u201D has unsaved changes. They are lost if you don\u2019t save them."_s;
    QTest::newRow("Arabic name with a Latin word")
        << question << u"استيراد من Notion"_s
        << QStringList{u"\u201C"_s, u"استيراد"_s, u"من"_s, u"Notion"_s, u"\u201D has"_s, u"them."_s}
        << QStringList{u"\u201C"_s, u"Notion"_s, u"من"_s, u"استيراد"_s, u"\u201D has"_s, u"them."_s};
    QTest::newRow("Hebrew name with its extension")
        << question << u"רשימה.md"_s << QStringList{u"\u201C"_s, u"רשימה"_s, u".md"_s, u"\u201D has"_s}
        << QStringList{u"\u201C"_s, u"רשימה"_s, u".md"_s, u"\u201D has"_s};
    // A name at the very start: its first letter would set the sentence's direction.
    QTest::newRow("sentence that starts with the name")
        << u"%1: failed to save."_s << u"ملاحظات"_s << QStringList{u"ملاحظات"_s, u": failed"_s, u"save."_s}
        << QStringList{u"ملاحظات"_s, u": failed"_s, u"save."_s};
    QTest::newRow("German quotes, Arabic name")
        << u"\u201E%1\u201C hat ungesicherte \u00C4nderungen."_s << u"العروض ووضع التحرير"_s
        << QStringList{u"\u201E"_s, u"العروض"_s, u"التحرير"_s, u"\u201C hat"_s}
        << QStringList{u"\u201E"_s, u"التحرير"_s, u"العروض"_s, u"\u201C hat"_s};
}

void TestIsolatedText::sentencesKeepTheInterfacesDirection()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const QString shown =
        IsolatedText::sentence(format.arg(IsolatedText::name(name, Qt::LeftToRight)), Qt::LeftToRight);
    QVERIFY(shown.startsWith(IsolatedText::leftToRightMark));
    QCOMPARE(withoutMarks(shown), format.arg(name));
    // Laid out by a view that guesses the direction from the text, and by one that is
    // told.
    for (const Qt::LayoutDirection paragraph : {Qt::LayoutDirectionAuto, Qt::LeftToRight})
        QCOMPARE(visualOrder(shown, parts, paragraph), seen);
    // Once is enough.
    QCOMPARE(IsolatedText::sentence(shown, Qt::LeftToRight), shown);
    // As a script is told it: the text as formatted, with no isolate or mark left, in
    // either interface direction.
    QCOMPARE(IsolatedText::plain(shown), format.arg(name));
    QCOMPARE(IsolatedText::plain(
                 IsolatedText::sentence(format.arg(IsolatedText::name(name, Qt::RightToLeft)), Qt::RightToLeft)),
             format.arg(name));
    // The Arabic letter mark goes too; other format characters (a joiner, an override
    // that is part of a name) stay.
    QCOMPARE(IsolatedText::plain(u"\u061C\u200F"_s + name + u"\u200D\u202E"_s), name + u"\u200D\u202E"_s);
}

void TestIsolatedText::elidedNamesKeepTheirExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    // The name's words kept in front of the ellipsis, and the parts from left to right.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("seen");
    const QFontMetrics metrics{QFont()};
    const QString arabic = u"ملاحظات الاجتماع الأسبوعي.md"_s;
    // Just the room for the words kept, the ellipsis and the extension.
    const auto room = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    QTest::newRow("Arabic name cut after its first word")
        << arabic << room(u"ملاحظات\u2026.md"_s) << u"ملاحظات"_s << QStringList{u"\u2026"_s, u"ملاحظات"_s, u".md"_s};
    QTest::newRow("Latin name cut after its first word")
        << u"Weekly meeting notes.md"_s << room(u"Weekly\u2026.md"_s) << u"Weekly"_s
        << QStringList{u"Weekly"_s, u"\u2026"_s, u".md"_s};
    // Room for a letter of the next word too: the cut still falls between the words, not
    // inside one, whose letters would take other shapes or read as another word.
    QTest::newRow("Arabic name cut between words")
        << u"سياسة الخصوصية.md"_s << room(u"سياسة ا\u2026.md"_s) << u"سياسة"_s
        << QStringList{u"\u2026"_s, u"سياسة"_s, u".md"_s};
    QTest::newRow("Latin name cut between words")
        << u"Weekly meeting notes.md"_s << room(u"Weekly meeting no\u2026.md"_s) << u"Weekly meeting"_s
        << QStringList{u"Weekly"_s, u"meeting"_s, u"\u2026"_s, u".md"_s};
    QTest::newRow("Hebrew name cut inside its word") << u"פגישהשבועית.txt"_s << room(u"פגישה\u2026.txt"_s) << u"פגישה"_s
                                                     << QStringList{u"\u2026"_s, u"פגישה"_s, u".txt"_s};
    QTest::newRow("no room but for the extension") << arabic << 1 << QString() << QStringList{u"\u2026"_s, u".md"_s};
    QTest::newRow("room for all") << arabic << room(arabic) + 10 << u"ملاحظات الاجتماع الأسبوعي"_s
                                  << QStringList{u"الأسبوعي"_s, u"الاجتماع"_s, u"ملاحظات"_s, u".md"_s};
}

void TestIsolatedText::elidedNamesKeepTheirExtension()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QString, kept);
    QFETCH(QStringList, seen);
    const QFontMetrics metrics{QFont()};
    const QString shown = IsolatedText::elidedName(name, metrics, width, Qt::LeftToRight);
    const QString extension = name.sliced(name.lastIndexOf(u'.'));
    const bool cut = !name.startsWith(kept + extension);
    QCOMPARE(withoutMarks(shown), cut ? kept + u'\u2026' + extension : name);
    if (cut && !kept.isEmpty())
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // The words, the ellipsis where they were cut and the extension, as they stand.
    QStringList parts = kept.split(u' ', Qt::SkipEmptyParts);
    if (cut)
        parts << u"\u2026"_s;
    parts << extension;
    for (const Qt::LayoutDirection paragraph : {Qt::LayoutDirectionAuto, Qt::LeftToRight})
        QCOMPARE(visualOrder(shown, parts, paragraph), seen);
}

void TestIsolatedText::elidedPathsKeepTheirOrder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("room"); // the widest text that must fit
    QTest::addColumn<QString>("kept"); // what stays of the path, without its marks
    // Its parts in the order of the text, and as they must stand from left to right.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("seen");
    const QString path = u"ar/التحرير والتنسيق/العروض ووضع التحرير.md"_s;
    const QString folder = u"التحرير والتنسيق"_s;
    const QString file = u"العروض ووضع التحرير"_s;
    QTest::newRow("whole") << path << path << path << QStringList{u"ar"_s, folder, file, u".md"_s}
                           << QStringList{u"ar"_s, folder, file, u".md"_s};
    QTest::newRow("folder given up") << u"ar/التحرير والتنسيق/ملاحظة.md"_s << u"ar/\u2026/ملاحظة.md"_s
                                     << u"ar/\u2026/ملاحظة.md"_s
                                     << QStringList{u"ar"_s, u"\u2026"_s, u"ملاحظة"_s, u".md"_s}
                                     << QStringList{u"ar"_s, u"\u2026"_s, u"ملاحظة"_s, u".md"_s};
    QTest::newRow("deep path keeps its last folders")
        << u"ar/دليل/التحرير والتنسيق/العروض/ملاحظة.md"_s << u"ar/\u2026/العروض/ملاحظة.md"_s
        << u"ar/\u2026/العروض/ملاحظة.md"_s << QStringList{u"ar"_s, u"\u2026"_s, u"العروض"_s, u"ملاحظة"_s, u".md"_s}
        << QStringList{u"ar"_s, u"\u2026"_s, u"العروض"_s, u"ملاحظة"_s, u".md"_s};
    // The note's name cut after its first word: the ellipsis after that word, so on its
    // left in Arabic, and the extension after the name.
    QTest::newRow("name elided too") << path << u"\u2026/العروض\u2026.md"_s << u"\u2026/العروض\u2026.md"_s
                                     << QStringList{u"\u2026"_s, u"العروض"_s, u"\u2026"_s, u".md"_s}
                                     << QStringList{u"\u2026"_s, u"\u2026"_s, u"العروض"_s, u".md"_s};
}

void TestIsolatedText::elidedPathsKeepTheirOrder()
{
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QString, kept);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const QFontMetrics metrics{QFont()};
    const int width = metrics.horizontalAdvance(room) + 1;
    const QString shown = IsolatedText::elidedPath(path, metrics, width, Qt::LeftToRight);
    QCOMPARE(withoutMarks(shown), kept);
    QVERIFY(balanced(shown));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    for (const Qt::LayoutDirection paragraph : {Qt::LayoutDirectionAuto, Qt::LeftToRight})
        QCOMPARE(visualOrder(shown, parts, paragraph), seen);
}

void TestIsolatedText::pathLinesBreakBetweenNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("room"); // the widest line that must fit
    QTest::addColumn<int>("maximumLines");
    QTest::addColumn<QStringList>("lines"); // without their marks
    const QString path = u"ar/التحرير والتنسيق/العروض ووضع التحرير.md"_s;
    QTest::newRow("every name on a line of its own")
        << path << u"العروض ووضع التحرير.md"_s << 3
        << QStringList{u"ar/التحرير والتنسيق/"_s, u"العروض ووضع التحرير.md"_s};
    QTest::newRow("a name wider than the line breaks at its spaces")
        << u"/v/العروض ووضع التحرير.md"_s << u"/v/العروض ووضع "_s << 3
        << QStringList{u"/v/العروض ووضع "_s, u"التحرير.md"_s};
    QTest::newRow("the last line takes the rest, elided")
        << u"ar/التحرير والتنسيق/العروض/ووضع التحرير.md"_s << u"ar/التحرير والتنسيق/\u2026"_s << 1
        << QStringList{u"ar/التحرير والتنسيق/\u2026"_s};
    QTest::newRow("the note's name cut between words on the last line")
        << u"/v/سياسة الخصوصية والأمان.md"_s << u"/v/سياسة الخصوصية وا\u2026.md"_s << 1
        << QStringList{u"/v/سياسة الخصوصية\u2026.md"_s};
    QTest::newRow("the note's name cut on the last line, its extension kept")
        << u"/v/العروض ووضع التحرير.md"_s << u"/v/العروض\u2026.md"_s << 1
        << QStringList{u"/v/العروض\u2026.md"_s};
}

void TestIsolatedText::pathLinesBreakBetweenNames()
{
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(int, maximumLines);
    QFETCH(QStringList, lines);
    const QFont font;
    const int width = QFontMetrics(font).horizontalAdvance(room) + 1;
    const QStringList shown = IsolatedText::pathLines(path, font, width, maximumLines, Qt::LeftToRight);
    QStringList plain;
    for (const QString& line : shown) {
        // (The toolkit's elision puts a joiner before its ellipsis where an Arabic letter
        // went on.)
        plain << withoutMarks(line).remove(QChar(0x200D));
        // Each line stands on its own: what it opens it closes, and its folders and
        // names (their words before an ellipsis or extension) read in order.
        QVERIFY2(balanced(line), qPrintable(line));
        QStringList names;
        for (QString name : withoutMarks(line).split(u'/', Qt::SkipEmptyParts)) {
            if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
                name.truncate(dot);
            while (!name.isEmpty() && (name.back() == u'\u2026' || name.back() == u'\u200D'))
                name.chop(1);
            if (!name.isEmpty())
                names << name;
        }
        if (names.size() > 1)
            QVERIFY2(leftToRight(line, names, Qt::LayoutDirectionAuto), qPrintable(withoutMarks(line)));
    }
    QCOMPARE(plain, lines);
}

void TestIsolatedText::balancedLinesCarryTheirIsolates()
{
    // A name cut over two lines: the second line is isolated as the first, so that its
    // extension stays after its words.
    const QString name = IsolatedText::name(u"العروض ووضع التحرير.md"_s, Qt::LeftToRight);
    const qsizetype cut = name.indexOf(u"ووضع"_s);
    const QStringList lines = IsolatedText::balancedLines({name.first(cut), name.sliced(cut)});
    QCOMPARE(lines.size(), 2);
    QVERIFY(balanced(lines[0]));
    QVERIFY(balanced(lines[1]));
    QCOMPARE(withoutMarks(lines.join(QString())), u"العروض ووضع التحرير.md"_s);
    QCOMPARE(visualOrder(lines[1], {u"ووضع"_s, u"التحرير"_s, u".md"_s}, Qt::LayoutDirectionAuto),
             (QStringList{u"التحرير"_s, u"ووضع"_s, u".md"_s}));
    // Cut as it was, the second line reads the other way: its extension comes first.
    QCOMPARE(visualOrder(name.sliced(cut), {u"ووضع"_s, u"التحرير"_s, u".md"_s}, Qt::LayoutDirectionAuto),
             (QStringList{u".md"_s, u"التحرير"_s, u"ووضع"_s}));
}

void TestIsolatedText::balancedLinesKeepTheNamesDirection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("secondLineStart");
    QTest::addColumn<Qt::LayoutDirection>("interface");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("seen");
    const QString mixed = u"Notes about العربية and עברית mixed 2024"_s;
    // A name that starts in Latin reads left to right on every line, also on one that
    // starts with a Hebrew word.
    for (const Qt::LayoutDirection interface : {Qt::LeftToRight, Qt::RightToLeft}) {
        const char* side = interface == Qt::LeftToRight ? "ltr" : "rtl";
        QTest::addRow("latin name, hebrew second line, %s", side)
            << mixed << u"עברית"_s << interface << QStringList{u"עברית"_s, u"mixed"_s, u"2024"_s}
            << QStringList{u"עברית"_s, u"mixed"_s, u"2024"_s};
        // One that starts in Arabic reads right to left, also on a Latin second line.
        QTest::addRow("arabic name, latin second line, %s", side)
            << u"ملاحظات عن Notes and more"_s << u"Notes"_s << interface
            << QStringList{u"Notes"_s, u"and"_s, u"more"_s} << QStringList{u"Notes"_s, u"and"_s, u"more"_s};
        QTest::addRow("arabic name, arabic then latin second line, %s", side)
            << u"ملاحظات عن العربية and Notes"_s << u"العربية"_s << interface
            << QStringList{u"العربية"_s, u"and Notes"_s} << QStringList{u"and Notes"_s, u"العربية"_s};
    }
}

// The lines of a name wrapped in a narrow column read in the name's own direction, the
// one its first letter gives it, whatever the first letter of each line is.
void TestIsolatedText::balancedLinesKeepTheNamesDirection()
{
    QFETCH(QString, name);
    QFETCH(QString, secondLineStart);
    QFETCH(Qt::LayoutDirection, interface);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const QString shown = IsolatedText::name(name, interface);
    const qsizetype cut = shown.indexOf(secondLineStart);
    const QStringList lines = IsolatedText::balancedLines({shown.first(cut), shown.sliced(cut)});
    QVERIFY(balanced(lines[1]));
    QCOMPARE(withoutMarks(lines.join(QString())), name);
    QCOMPARE(visualOrder(lines[1], parts, interface), seen);
    // The same lines cut from the plain name and isolated line by line, as a backlink
    // card draws its note's name.
    const qsizetype plainCut = name.indexOf(secondLineStart);
    const QStringList cards = IsolatedText::nameLines({name.first(plainCut), name.sliced(plainCut)}, interface);
    QVERIFY(balanced(cards[1]));
    QCOMPARE(visualOrder(cards[1], parts, interface), seen);
}

void TestIsolatedText::elidedTextsCutBetweenWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("arabic") << u"تصدير الملاحظات إلى الخزنة المشتركة بين الفرق"_s;
    QTest::newRow("russian") << u"Недоступно в Linux: этому действию нужна программа Напоминания"_s;
    QTest::newRow("german") << u"Unter Linux nicht verfügbar: Diese Aktion braucht Apple Erinnerungen."_s;
}

// A text cut to a width ends in an ellipsis after a whole word (where the text has a
// space) at every width, and is never wider than the width.
void TestIsolatedText::elidedTextsCutBetweenWords()
{
    QFETCH(QString, text);
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const int whole = metrics.horizontalAdvance(text);
    QCOMPARE(IsolatedText::elided(text, metrics, whole + 1), text);
    for (int width = whole / 4; width < whole; width += 7) {
        const QString cut = IsolatedText::elided(text, metrics, width);
        QVERIFY(metrics.horizontalAdvance(cut) <= width);
        QVERIFY2(cut.endsWith(IsolatedText::ellipsis), qPrintable(cut));
        QString kept = cut.chopped(1);
        QVERIFY(text.startsWith(kept));
        while (kept.endsWith(u' '))
            kept.chop(1);
        QVERIFY2(!kept.isEmpty() && (text.at(kept.size()).isSpace() || text.at(kept.size()).isPunct()), qPrintable(u"%1 at %2"_s.arg(cut).arg(width)));
    }
}

QUILLMERE_TEST_MAIN(TestIsolatedText)
} // namespace tst_isolatedtext
#include "tst_isolatedtext.moc"
