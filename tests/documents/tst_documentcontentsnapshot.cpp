/*
 * Compares a base text with pending edits against a plain string on which the same edits were
 * really made. Each row is read whole, by its head, in slices, in UTF-16 and UTF-8 stretches and
 * as a checksum, and also through a document that received the same edits. Many rows place
 * surrogate pairs where a stretch ends or an edit meets the text, since a half encoded alone does
 * not give the bytes of the pair. The last test checks that a callback returning false ends the
 * walk.
 */
#include <QCryptographicHash>
#include <QTest>

#include "documents/documentcontentsnapshot.h"
#include "documents/markdowndocument.h"
#include "testregistry.h"

namespace tst_documentcontentsnapshot {

using namespace Qt::StringLiterals;

namespace {

// An edit as the editor reports it: `removed` units at `position` replaced by `text`.
struct Edit {
    // Counts UTF-16 units in the text as the edits before it have left it, not in the base.
    qsizetype position = 0;
    qsizetype removed = 0;
    QString text;
};

constexpr qsizetype stretch = DocumentContentSnapshot::utf8StretchUnits;
const QString emoji = u"\U0001F600"_s; // a surrogate pair
const QChar high(0xD83D);
const QChar low(0xDE00);

} // namespace

class TestDocumentContentSnapshot : public QObject {
    Q_OBJECT
private slots:
    void readsAsTheTextPutTogether_data();
    void readsAsTheTextPutTogether();
    void stopsAtTheFirstRefusal();
};

void TestDocumentContentSnapshot::readsAsTheTextPutTogether_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QList<Edit>>("edits");

    QTest::newRow("empty") << QString() << QList<Edit>{};
    QTest::newRow("byte order mark, CR LF, non-ASCII")
        << u"\uFEFF# Titel\r\nGr\u00FC\u00DFe \U0001F30D\r\n\r\nEnde"_s << QList<Edit>{};
    // The high half is unit stretch - 1 and the low half is unit stretch, so a plain cut at the
    // stretch's end would part them. In the next row the pair ends right at the cut.
    QTest::newRow("a pair across a stretch's end") << QString(stretch - 1, u'a') + emoji + u"z"_s << QList<Edit>{};
    QTest::newRow("a pair just before a stretch's end") << QString(stretch - 2, u'a') + emoji + u"z"_s << QList<Edit>{};
    QTest::newRow("a pair split between the text and an edit")
        << u"ab"_s + high << QList<Edit>{{3, 0, QString(low) + u"c\r\n"_s}};
    QTest::newRow("a pair split between two edits")
        << u"xy"_s << QList<Edit>{{1, 0, QString(low)}, {1, 0, QString(high)}};
    QTest::newRow("a deletion that joins the halves of a pair")
        << u"a"_s + high + u"zzz"_s + low + u"b"_s << QList<Edit>{{2, 3, QString()}};
    QTest::newRow("a pair split at a stretch's end between the text and an edit")
        << QString(stretch - 1, u'q') + high + u"zz"_s << QList<Edit>{{stretch, 2, QString(low) + u"!"_s}};
    QTest::newRow("an edit's text with a pair across a stretch's end")
        << u"start"_s << QList<Edit>{{2, 0, QString(stretch - 1, u'e') + emoji + u"r"_s}};
    // The edits turn low, a, high into high, low, a, high, high, b: the front now forms a pair,
    // while the two high halves before b stay alone.
    QTest::newRow("unpaired surrogates around an edit")
        << QString(low) + u"a"_s + high << QList<Edit>{{3, 0, QString(high) + u"b"_s}, {0, 0, QString(high)}};
    QTest::newRow("an unpaired high surrogate at the end") << u"abc"_s << QList<Edit>{{3, 0, QString(high)}};
    // A line has 12 units, so the base is about three stretches long. The fourth edit adds another
    // three, which keeps the last one, taking two stretches from 3 * stretch on, inside the text.
    QTest::newRow("several stretches, many edits")
        << u"line \u00E9\u00E8 \U0001F600\r\n"_s.repeated(3 * stretch / 12)
        << QList<Edit>{{0, 0, u"\uFEFF"_s},
                       {17, 4, u"\u4E2D\u6587"_s},
                       {stretch - 3, 9, emoji.repeated(3)},
                       {stretch + 100, 0, (u"x"_s + emoji).repeated(stretch)},
                       {5, 1, QString()},
                       {3 * stretch, 2 * stretch, u"\r\n"_s}};
}

void TestDocumentContentSnapshot::readsAsTheTextPutTogether()
{
    QFETCH(QString, base);
    QFETCH(QList<Edit>, edits);
    // The reference: the edits made one by one on a plain string.
    QString expected = base;
    DocumentContentSnapshot snapshot{base, {}};
    for (const Edit& edit : edits) {
        expected.replace(edit.position, edit.removed, edit.text);
        snapshot.edits.add(edit.position, edit.removed, edit.text);
    }

    QCOMPARE(snapshot.text(), expected);
    QCOMPARE(snapshot.length(), expected.size());
    // The last length asks for one unit too many. The expected side is clamped because first()
    // requires a length within the string.
    for (const qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(6), stretch + 3, expected.size() + 1})
        QCOMPARE(snapshot.head(length), expected.first(std::min(length, expected.size())));
    // Any stretch read through the noted edits, and through a document that noted them,
    // is that of the text put together.
    MarkdownDocument document(u"Note"_s, base, Timestamp());
    for (const Edit& edit : edits)
        document.updateContent(edit.position, edit.removed, edit.text);
    // Starts at or past the end must give an empty slice, and so must -1, which size() - 1 yields
    // for the empty text.
    for (const qsizetype from : {qsizetype(0), qsizetype(1), qsizetype(4), stretch - 2, expected.size() / 2,
                                 expected.size() - 1, expected.size(), expected.size() + 3})
        for (const qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(3), stretch + 5, expected.size()}) {
            QCOMPARE(snapshot.edits.slice(base, from, length), expected.mid(from, length));
            QCOMPARE(document.contentSlice(from, length), expected.mid(from, length));
        }
    QCOMPARE(document.content(), expected);

    QString stretches;
    QVERIFY(snapshot.forEachStretch([&stretches](QStringView part) {
        // Refusing an empty part makes the walk return false, so the check fails if one is ever
        // handed over.
        if (part.isEmpty())
            return false;
        stretches += part;
        return true;
    }));
    QCOMPARE(stretches, expected);

    // The bytes, made a stretch at a time, are those of the whole text encoded at once.
    QByteArray bytes;
    qsizetype longest = 0;
    QVERIFY(snapshot.forEachUtf8Stretch([&](QByteArrayView stretchBytes) {
        bytes += stretchBytes;
        longest = std::max(longest, stretchBytes.size());
        return true;
    }));
    QCOMPARE(bytes, expected.toUtf8());
    // A UTF-16 unit gives at most three bytes; a surrogate pair gives four for its two units.
    QVERIFY(longest <= 3 * stretch);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256).toHex());
    QCOMPARE(MarkdownDocument::checksum(snapshot), digest);
    QCOMPARE(MarkdownDocument::checksum(expected), digest);
}

void TestDocumentContentSnapshot::stopsAtTheFirstRefusal()
{
    DocumentContentSnapshot snapshot{QString(3 * stretch, u'a'), {}};
    // With three stretches of text and an edit among them, more parts remain after the first, so a
    // count of 1 shows that the refusal ended the walk.
    snapshot.edits.add(stretch, 0, u"b"_s);
    int calls = 0;
    QVERIFY(!snapshot.forEachUtf8Stretch([&calls](QByteArrayView) {
        ++calls;
        return false;
    }));
    QCOMPARE(calls, 1);
    calls = 0;
    QVERIFY(!snapshot.forEachStretch([&calls](QStringView) {
        ++calls;
        return false;
    }));
    QCOMPARE(calls, 1);
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentContentSnapshot)
} // namespace tst_documentcontentsnapshot
#include "tst_documentcontentsnapshot.moc"
