#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

#include "documents/frontmatter.h"
#include "documents/noteidentity.h"
#include "documents/utf8text.h"
#include "testregistry.h"
#include "vault/canonicalmatch.h"
#include "vault/notenames.h"
#include "vault/vaultscannaming.h"

namespace tst_notebytes {

// The readings of a note's bytes that the index build makes without decoding the
// whole note must give what the readings of the decoded text give.
class TestNoteBytes : public QObject {
    Q_OBJECT

private slots:
    // A name as the file system spells it is decoded as decoding and encoding it again
    // through the file-system encoding would have it: the same text, or nothing when it
    // would come back as other bytes (and so name another entry).
    void fileNamesDecodeAsTheFileSystemEncodingHasThem()
    {
        const auto reference = [](const QByteArray& raw) -> std::optional<QString> {
            const QString name = QFile::decodeName(raw);
            return QFile::encodeName(name) == raw ? std::optional<QString>(name) : std::nullopt;
        };
        QList<QByteArray> names = {
            "plain",
            "caf\xc3\xa9",
            "\xd0\x9c\xd0\xb8\xd1\x80",
            "\xe4\xb8\xad\xe6\x96\x87",
            "\xf0\x9f\x98\x80",
            "\xef\xbb\xbf"
            "after a byte order mark",
            "a\xef\xbb\xbf",
            "\xed\xa0\x80 surrogate",
            "\xc0\xaf overlong",
            "\xe0\x80\xaf",
            "\xf4\x90\x80\x80 past the last",
            "\xef\xbf\xbe",
            "\xef\xbf\xbd",
            "\xff",
            "cut \xe4\xb8",
            "\x80 lone",
            "\xc3",
            "\xf0\x9f\x98",
        };
        // Short runs of bytes around the edges of the encoding.
        QRandomGenerator random(7);
        const QByteArray edges("\x00\x41\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff", 20);
        for (int n = 0; n < 20000; ++n) {
            QByteArray raw;
            for (int length = 1 + random.bounded(6); raw.size() < length;)
                raw += edges[random.bounded(edges.size())];
            raw.replace('\0', 'x');
            names.append(raw);
        }
        for (const QByteArray& raw : std::as_const(names)) {
            const std::optional<QString> expected = reference(raw);
            QCOMPARE(VaultScanNaming::decodedName(raw), expected);
            QCOMPARE(VaultScanNaming::isDecodable(raw), expected.has_value());
        }
    }

    void foldFromBytesEqualsFoldOfText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ASCII") << QByteArray("Hello World, [[Some Link]] 123 ~`!@#$%^&*()_+{}|:\"<>?\n");
        QTest::newRow("Latin-1 letters alone") << u"ÀÉÎÕÜ Ç Ø Þ × ÿ µ ß Übersicht café naïve"_qs.toUtf8();
        QTest::newRow("German sharp s and capital") << u"STRASSE Straße ẞ groß"_qs.toUtf8();
        QTest::newRow("folds of more than one character, alone and before marks")
            << u"ABCDEFGHIJKLMNOﬁle ﬃ ŉ ǰ և ᾳ ᾼ ß\u0301 ﬁ\u0323 ᾳ\u0301 ſ\u0307 ẞ\u0307 ﬀﬀﬀﬀﬀﬀ ßßßßßßßß"_qs.toUtf8();
        QTest::newRow("Turkish dotted capital I") << u"İstanbul İİ iİ DİYARBAKIR"_qs.toUtf8();
        QTest::newRow("combining marks after ASCII") << QByteArray("Cafe\xCC\x81 E\xCC\x81tude e\xCC\x81\xCC\x81");
        QTest::newRow("combining mark after Latin-1") << QByteArray("\xC3\x89\xCC\x81 A\xCC\x8A\xC3\x85");
        QTest::newRow("combining mark first") << QByteArray("\xCC\x81"
                                                            "abc");
        QTest::newRow("Greek final sigma") << u"ΟΔΥΣΣΕΥΣ Σ ΣΑ"_qs.toUtf8();
        QTest::newRow("Cyrillic and CJK") << u"Привет МИР 日本語 한국어"_qs.toUtf8();
        // Letters of other scripts that fold one by one, next to those that do not.
        QTest::newRow("Cyrillic and Greek words with capitals") << u"Ёлка ЁЖ Ѐ ΆΈΉ Σίσυφος ΣΟΦΊΑ ΐ ϒ ϓ"_qs.toUtf8();
        QTest::newRow("Cyrillic letter with a combining mark") << u"Пй й ДА́"_qs.toUtf8();
        QTest::newRow("Arabic with vowel marks") << u"كَتَبَ الكتاب لآ ٣٤"_qs.toUtf8();
        QTest::newRow("Hangul syllable before a trailing jamo") << u"각 각 한가"_qs.toUtf8();
        QTest::newRow("kana with voicing marks") << u"が が カ゚ ｶﾞ"_qs.toUtf8();
        QTest::newRow("Indic vowel signs that compose") << u"ୋ ொ ো क़ हि"_qs.toUtf8();
        QTest::newRow("Thai and Tibetan") << u"ภาษาไทย ཱི ཀཱ"_qs.toUtf8();
        // Vowel signs that compose with the consonant's sign before them, nukta and
        // virama, after consonants that fold alone.
        QTest::newRow("Indic signs that compose after a consonant")
            << u"\u0995\u09C7\u09BE \u0995\u09C7\u09D7 \u0B95\u0BC6\u0BBE \u0B95\u0BC7\u0BBE \u0D15\u0D46\u0D3E "
               u"\u0CBF\u0CD5 \u0B47\u0B3E \u0B47\u0B56 \u0C46\u0C56 \u0DD9\u0DCF \u1025\u102E \u1B05\u1B35 "
               u"\u0928\u093C \u0915\u093C\u093F \u091C\u093C\u094D\u092F\u093E"_qs.toUtf8();
        QTest::newRow("Indic words with viramas") << u"क्षत्रिय स्वतन्त्र्य বাংলা ভাষা ক্ষ্ম தமிழ் ಕನ್ನಡ മലയാളം"_qs.toUtf8();
        QTest::newRow("marks out of canonical order")
            << u"\u05D1\u05BC\u05B8 \u05D1\u05B8\u05BC a\u0301\u0323 a\u0323\u0301 \u0915\u0951\u093C \u0E01\u0E48\u0E38 "
               u"\u0E01\u0E38\u0E48 \u0628\u0651\u064E \u0628\u064E\u0651"_qs.toUtf8();
        QTest::newRow("dotted capital I and sign letters in other scripts") << u"Мİр İΣ ΩΩ KЖ ẞД"_qs.toUtf8();
        // A mark takes the character before it back into a stretch: one folded alone
        // beyond ASCII, the last of an ASCII run, the one right after a stretch.
        QTest::newRow("marks after letters folded alone")
            << u"ДЖ\u0301\u0301Ж ё\u0308Ё ΑΒ\u0345 x\u0327\u0301Ç \U0001F600\u0301ж"_qs.toUtf8();
        QTest::newRow("outside the basic plane") << u"\U0001F600 𐐀𐐨 \U0001D400"_qs.toUtf8();
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFTitle\r\nLine");
        QTest::newRow("decomposed Hangul") << QByteArray("\xE1\x84\x80\xE1\x85\xA1 AB");
        QTest::newRow("Kelvin and Angstrom signs") << u"\u212A \u212B K"_qs.toUtf8();
        QByteArray everyAscii;
        for (int round = 0; round < 3; ++round) {
            for (int c = 1; c < 0x80; ++c)
                everyAscii.append(char(c));
        }
        QTest::newRow("every ASCII byte, eight at a time and alone") << everyAscii;
        QTest::newRow("long ASCII runs before combining marks")
            << QByteArray("@AZ[`az{ABCDEFGHIJKLMNOPQRSTUVWXYZE\xCC\x81 0123456789abcdefGHIJKLMNOP\xCC\x8A"
                          "ABCDEFG\xC3\x84"
                          "ABCDEFGHI");
        QString long8;
        for (int i = 0; i < 50; ++i)
            long8 += u"Word%1 ÄÖÜ e\u0301 İ ß \U0001F600 "_qs.arg(i);
        QTest::newRow("long mixed") << long8.toUtf8();
    }
    void foldFromBytesEqualsFoldOfText()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(CanonicalMatch::isValidUtf8(bytes));
        const QString text = *Utf8Text::decode(bytes);
        QCOMPARE(CanonicalMatch::foldedUtf8(QByteArrayView(bytes)), CanonicalMatch::foldedUtf8(QStringView(text)));
        QCOMPARE(CanonicalMatch::foldedUtf8(QByteArrayView(bytes)), CanonicalMatch::folded(text).toUtf8());
        QCOMPARE(CanonicalMatch::foldedValidUtf8(bytes),
                 std::optional(CanonicalMatch::foldedUtf8(QByteArrayView(bytes))));
        QCOMPARE(CanonicalMatch::linkFoldedUtf8(QByteArrayView(bytes)), CanonicalMatch::linkFolded(text).toUtf8());
    }

    // Random texts long enough to be folded many bytes at a time, of pieces that fold
    // alone to as many bytes, to more or fewer, with what comes after them (marks,
    // trailing jamo), beyond the basic plane, and bytes that are no UTF-8 at all,
    // anywhere, also across every sixteenth byte: the fold of the bytes is the fold of
    // their text, and a text that is no valid UTF-8 is told apart.
    void foldOfRandomTextsEqualsFoldOfText()
    {
        const QList<QByteArray> pieces{
            "a", "Z", "q", " ", "\n", "[[", "7", "A", "\xC3\x89", "\xC3\xA9", "\xC3\x9F", "\xC5\xBD", "\xC5\xBE",
            "\xCE\xA3", "\xCF\x83", "\xCF\x82", "\xCE\x90", "\xD0\x96", "\xD0\xB6", "\xD0\x81", "\xD8\xB9",
            "\xCC\x81", "\xCC\x88", "\xCD\x85", "\xC8\xBA", "\xC4\xB0", "\xE2\x84\xAA", "\xE1\xBA\x9E",
            "\xEA\xB0\x81", "\xE1\x86\xA8", "\xE6\x97\xA5", "\xE3\x82\xAB", "\xE3\x82\x99", "\xEF\xBB\xBF",
            "\xF0\x9F\x98\x80", "\xF0\x90\x90\x80", "\xE0\xA4\x95", "\xE0\xA4\xBF",
            // Virama, nukta, Bengali and Tamil signs that compose, Thai and Hebrew marks of
            // several classes, a mark below.
            "\xE0\xA5\x8D", "\xE0\xA4\xBC", "\xE0\xA6\x95", "\xE0\xA7\x87", "\xE0\xA6\xBE", "\xE0\xA7\x97",
            "\xE0\xAF\x86", "\xE0\xAE\xBE", "\xE0\xB8\x81", "\xE0\xB9\x88", "\xE0\xB8\xB8", "\xD7\x91",
            "\xD6\xB8", "\xD6\xBC", "\xCC\xA3",
            // What the search folds to more than one character or beyond Latin-1: ligatures,
            // ŉ, ǰ, Armenian և, ᾳ; µ, ſ and a dot above that composes with s.
            "\xEF\xAC\x81", "\xEF\xAC\x83", "\xC5\x89", "\xC7\xB0", "\xD6\x87", "\xE1\xBE\xB3",
            "\xC2\xB5", "\xC5\xBF", "\xCC\x87", "\x80", "\xC3", "\xC0\xAF",
            "\xED\xA0\x80", "\xE2\x82", "\xFF"};
        // The pieces that are no UTF-8 on their own, drawn less often.
        constexpr qsizetype invalidPieces = 6;
        QRandomGenerator random(20261215);
        // One array folded into round after round, as a thread's scratch is: what a
        // longer text left in it never shows.
        QByteArray scratch;
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes;
            const int count = 8 + int(random.bounded(60));
            const bool anyInvalid = random.bounded(4) == 0;
            const auto drawn = qsizetype(pieces.size() - (anyInvalid ? 0 : invalidPieces));
            for (int k = 0; k < count; ++k) {
                // Mostly ASCII and letters, as in a note.
                const qsizetype piece = random.bounded(3) == 0 ? qsizetype(random.bounded(8)) : qsizetype(random.bounded(drawn));
                bytes += pieces[piece];
            }
            const std::optional<QString> strict = Utf8Text::decode(bytes);
            QCOMPARE(CanonicalMatch::foldedValidUtf8(bytes).has_value(), strict.has_value());
            const QString text = strict ? *strict : QString::fromUtf8(bytes);
            const QByteArray folded = CanonicalMatch::foldedUtf8(QByteArrayView(bytes));
            if (folded != CanonicalMatch::foldedUtf8(QStringView(text)))
                QFAIL(qPrintable(u"the fold of %1 differs from the fold of its text"_qs.arg(QString::fromLatin1(bytes.toHex(' ')))));
            CanonicalMatch::foldUtf8Into(bytes, scratch);
            if (scratch != folded)
                QFAIL(qPrintable(u"the fold of %1 into a used array differs"_qs.arg(QString::fromLatin1(bytes.toHex(' ')))));
            // The fold of link keys alike.
            if (CanonicalMatch::linkFoldedUtf8(QByteArrayView(bytes)) != CanonicalMatch::linkFoldedUtf8(QStringView(text)))
                QFAIL(qPrintable(u"the link fold of %1 differs from that of its text"_qs.arg(QString::fromLatin1(bytes.toHex(' ')))));
        }
    }

    // Every character of the Indic scripts, Thai, Lao, Myanmar and Balinese, between
    // letters and followed by each mark of those blocks and by each starter that
    // composes with a sign before it (taken from the Unicode character database): the
    // fold of the bytes is Qt's fold of the text.
    void foldOfEveryIndicPairEqualsFoldOfText()
    {
        const QList<std::pair<char32_t, char32_t>> blocks{
            {0x0900, 0x0E80}, {0x0E80, 0x0F00}, {0x1000, 0x10A0}, {0x1B00, 0x1B80}};
        QList<char32_t> characters;
        QList<char32_t> followers{0x09BE, 0x09D7, 0x0B3E, 0x0B56, 0x0B57, 0x0BBE, 0x0BD7, 0x0CC2,
                                  0x0CD5, 0x0CD6, 0x0D3E, 0x0D57, 0x0DCF, 0x0DDF, 0x102E, 0x1B35};
        for (const auto& [from, to] : blocks) {
            for (char32_t c = from; c < to; ++c) {
                if (QChar::category(c) == QChar::Other_NotAssigned)
                    continue;
                characters.append(c);
                if (QChar::combiningClass(c) != 0)
                    followers.append(c);
            }
        }
        QByteArray scratch;
        for (const char32_t c : std::as_const(characters)) {
            for (const char32_t d : std::as_const(followers)) {
                const char32_t points[]{U'x', c, d, U'Y'};
                const QString text = QString::fromUcs4(points, 4);
                const QByteArray bytes = text.toUtf8();
                CanonicalMatch::foldUtf8Into(bytes, scratch);
                if (scratch != CanonicalMatch::folded(text).toUtf8())
                    QFAIL(qPrintable(u"the fold of %1 differs from the fold of its text"_qs.arg(
                        QString::fromLatin1(bytes.toHex(' ')))));
            }
        }
    }

    // Bytes that are not UTF-8 are told apart exactly as the strict decoder does, and
    // fold as their lenient decoding.
    void invalidBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("stray continuation") << QByteArray("abc\x80xyz");
        QTest::newRow("cut sequence at the end") << QByteArray("abc\xC3");
        QTest::newRow("cut three-byte sequence") << QByteArray("ab\xE2\x82"
                                                               "c");
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF"
                                                      "b");
        QTest::newRow("overlong three bytes") << QByteArray("a\xE0\x80\xAF");
        QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80z");
        QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80");
        QTest::newRow("invalid lead byte") << QByteArray("a\xFF"
                                                         "b");
        QTest::newRow("Latin-1 byte") << QByteArray("Caf\xE9");
        QTest::newRow("valid noncharacter") << QByteArray("a\xEF\xBF\xBF"
                                                          "b");
        QTest::newRow("valid four bytes") << QByteArray("a\xF0\x9F\x98\x80");
        QTest::newRow("stray byte inside a stretch of Cyrillic")
            << u"Привет"_qs.toUtf8() + QByteArray("\x80") + u"мир"_qs.toUtf8();
        QTest::newRow("encoded surrogate after ideographs") << u"日本"_qs.toUtf8() + QByteArray("\xED\xA0\x80");
        QTest::newRow("cut sequence after a long ASCII run")
            << QByteArray(40, 'a') + u"é"_qs.toUtf8() + QByteArray("\xE2\x82");
    }
    void invalidBytes()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<QString> strict = Utf8Text::decode(bytes);
        QCOMPARE(CanonicalMatch::isValidUtf8(bytes), strict.has_value());
        QCOMPARE(CanonicalMatch::foldedUtf8(QByteArrayView(bytes)),
                 CanonicalMatch::foldedUtf8(QStringView(strict ? *strict : QString::fromUtf8(bytes))));
        // Checked while folding as well: nothing for bytes that are not valid.
        QCOMPARE(CanonicalMatch::foldedValidUtf8(bytes).has_value(), strict.has_value());
    }

    // The names read from the bytes are those the document model reads from the text.
    void namesFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no frontmatter") << QByteArray("# Title\n\nid: not here\n");
        QTest::newRow("id and title") << QByteArray("---\nid: n-1\ntitle: \"A Note\"\n---\nbody\n");
        QTest::newRow("note_id wins") << QByteArray("---\nid: a\nnote_id: b\n---\n");
        QTest::newRow("empty note_id") << QByteArray("---\nnote_id:\nid: c\n---\n");
        QTest::newRow("keys in any case, last wins") << QByteArray("---\nID: x\nTitle: one\nid: y\nTITLE: two\n---\n");
        QTest::newRow("indented and list lines are no keys")
            << QByteArray("---\n  id: no\n- id: no\ntags:\n  - id: no\n---\n");
        QTest::newRow("never closed") << QByteArray("---\nid: open\ntitle: t\n");
        QTest::newRow("fence with spaces") << QByteArray("  ---  \nid: sp\n --- \n");
        QTest::newRow("byte order mark and CR LF") << QByteArray("\xEF\xBB\xBF---\r\nid: bom\r\ntitle: B\r\n---\r\nx");
        QTest::newRow("non-ASCII title and id") << u"---\nid: ñ-1\ntitle:  'Über Café' \n---\n"_qs.toUtf8();
        QTest::newRow("no-break space around the key") << QByteArray("---\n\xC2\xA0id\xC2\xA0: nb\n---\n");
        QTest::newRow("line separator ends lines") << QByteArray("---\xE2\x80\xA8id: ls\xE2\x80\xA8---\xE2\x80\xA8");
        QTest::newRow("fence alone") << QByteArray("---");
        QTest::newRow("colon in value") << QByteArray("---\ntitle: a: b\nid:   \n---\n");
        QTest::newRow("dotted capital I key") << u"---\nİD: t\n---\n"_qs.toUtf8();
        QTest::newRow("Unicode spaces around the value and after the key")
            << u"---\ntitle\u3000: \u2003 Spaced \u00A0\nid:\u202Fw-1\u2009\n---\n"_qs.toUtf8();
        QTest::newRow("byte order mark inside a value") << u"---\nid: \uFEFFbom-id\ntitle:\uFEFF\n---\n"_qs.toUtf8();
        QTest::newRow("keys that are no names")
            << u"---\nidentity: no\nnote_idx: no\ntitles: no\nτitle: no\n---\n"_qs.toUtf8();
        QTest::newRow("block scalar title and id")
            << QByteArray("---\nid: >-\n  long-id\ntitle: >-\n    Getting Things Done,\n    and More\nx: 1\n---\n");
        QTest::newRow("literal title, CR LF, ends at a key")
            << QByteArray("---\r\ntitle: |\r\n    10,000 Tables\r\n\r\ndesc: ''\r\n---\r\n");
        QTest::newRow("block scalar header alone") << QByteArray("---\ntitle: >-\nid: q\n---\n");
        QTest::newRow("not a block scalar header") << QByteArray("---\ntitle: > quoted\n  more\n---\n");
        QTest::newRow("dash lines and spaced dashes")
            << u"---\n-\n-\u00A0id: no\n-id: dash\n\u3000id: no\n---\n"_qs.toUtf8();
    }
    void namesFromBytes()
    {
        QFETCH(QByteArray, bytes);
        const QString text = *Utf8Text::decode(bytes);
        const NoteNames names = NoteNames::of(bytes);
        QCOMPARE(names.resolvedId(u"a/b.md"), NoteIdentity::resolvedNoteID(text, u"a/b.md", QUuid::createUuid()));
        const QString title = NoteNames::unquoted(Frontmatter::namedValue(text, u"title"_qs));
        QCOMPARE(names.resolvedTitle(u"b"), title.isEmpty() ? u"b"_qs : title);
    }

    // A quoted title reads as YAML reads it: doubled single quotes and escapes resolved,
    // a comment after it left out.
    void quotedTitles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::newRow("doubled single quote")
            << QByteArray("---\ntitle: '11 - Cal Newport''s Study Hacks Blog: In Defense of Thinking'\n---\n")
            << u"11 - Cal Newport's Study Hacks Blog: In Defense of Thinking"_qs;
        QTest::newRow("escape of a character beyond the BMP")
            << QByteArray("---\ntitle: \"Welcome to Dendron \\U0001F332\"\n---\n")
            << u"Welcome to Dendron \U0001F332"_qs;
        QTest::newRow("escaped quotes") << QByteArray("---\ntitle: \"Say \\\"hi\\\"\"\n---\n") << u"Say \"hi\""_qs;
        QTest::newRow("comment after the quotes") << QByteArray("---\ntitle: 'Plan' # draft\n---\n") << u"Plan"_qs;
        QTest::newRow("spaces inside the quotes")
            << QByteArray("---\ntitle:  ' Über Café ' \n---\n") << u"Über Café"_qs;
        QTest::newRow("plain apostrophe") << QByteArray("---\ntitle: it's\n---\n") << u"it's"_qs;
        QTest::newRow("quote never closed") << QByteArray("---\ntitle: \"Open\n---\n") << u"Open"_qs;
        QTest::newRow("quotes only") << QByteArray("---\ntitle: ''\n---\n") << u"b"_qs;
    }
    void quotedTitles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QCOMPARE(NoteNames::of(bytes).resolvedTitle(u"b"), title);
        const QString fromText = NoteNames::unquoted(Frontmatter::namedValue(*Utf8Text::decode(bytes), u"title"_qs));
        QCOMPARE(fromText.isEmpty() ? u"b"_qs : fromText, title);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestNoteBytes)
} // namespace tst_notebytes
#include "tst_notebytes.moc"
