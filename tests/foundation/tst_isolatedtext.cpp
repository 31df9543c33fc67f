#include <QtTest>

#include <QGuiApplication>
#include <QTextLayout>

#include "foundation/isolatedtext.h"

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
};

namespace {

enum class Kind { name, path };

// The horizontal middle of each character of `text`, laid out on one line with the
// paragraph direction given (Auto: from the text itself, as a label that guesses).
QList<qreal> characterMiddles(const QString& text, Qt::LayoutDirection paragraph)
{
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(paragraph);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<qreal> middles;
    for (int i = 0; i < text.size(); ++i) {
        int at = i;
        const qreal leading = line.cursorToX(&at, QTextLine::Leading);
        at = i;
        const qreal trailing = line.cursorToX(&at, QTextLine::Trailing);
        middles << (leading + trailing) / 2;
    }
    return middles;
}

// The leftmost and rightmost middles of the characters of `part` where it stands in
// `shown` (its first occurrence at or after `from`).
std::pair<qreal, qreal> span(const QList<qreal>& middles, const QString& shown, const QString& part, qsizetype from)
{
    const qsizetype start = shown.indexOf(part, from);
    Q_ASSERT(start >= 0);
    qreal low = 1e9;
    qreal high = -1e9;
    for (qsizetype i = start; i < start + part.size(); ++i) {
        low = std::min(low, middles[i]);
        high = std::max(high, middles[i]);
    }
    return {low, high};
}

// Whether the parts, in the order given, stand from left to right on the line.
bool leftToRight(const QString& shown, const QStringList& parts, Qt::LayoutDirection paragraph)
{
    const QList<qreal> middles = characterMiddles(shown, paragraph);
    qsizetype from = 0;
    std::optional<std::pair<qreal, qreal>> previous;
    for (const QString& part : parts) {
        const auto here = span(middles, shown, part, from);
        from = shown.indexOf(part, from) + part.size();
        if (previous && !(previous->second < here.first))
            return false;
        previous = here;
    }
    return true;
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

QTEST_MAIN(TestIsolatedText)
#include "tst_isolatedtext.moc"
