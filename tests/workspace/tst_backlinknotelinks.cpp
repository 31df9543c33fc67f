#include "backlinkindexfixture.h"
#include "testregistry.h"

namespace tst_backlinknotelinks {

using namespace backlinkindexfixture;

// The links the index keeps of one note: read from bytes and from text alike, their keys in
// every script, shared folded text, and the bounds of what is kept.
class TestBacklinkNoteLinks : public QObject {
    Q_OBJECT
private slots:
    // The links of a note as the index keeps them equal those worked out from the
    // document model's links the plain way.
    void linksOfANote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no links") << u"plain text\nand more"_qs;
        QTest::newRow("one link") << u"see [[Target]] here"_qs;
        QTest::newRow("alias") << u"top\n  [[Target | the alias ]]  \n"_qs;
        QTest::newRow("repeated target keeps the first link") << u"[[A|first]] then [[B]]\n[[A|second]] and [[B|x]]"_qs;
        QTest::newRow("an earlier line holds the target") << u"first [[Other]]\nMY NOTE mention\n[[MY NOTE]]\n"_qs;
        QTest::newRow("target inside a longer word") << u"xxabcxx\n[[abc]]"_qs;
        QTest::newRow("targets that are suffixes of each other") << u"[[note]] [[a note]] [[is a note]]\nnote"_qs;
        QTest::newRow("overlapping targets") << u"abcd\n[[bc]] [[abcd]] [[c]] [[cd]]"_qs;
        QTest::newRow("target holding a line break") << u"[[My\nNote]] and [[Note]]"_qs;
        QTest::newRow("empty target") << u"first line\n[[   ]] second"_qs;
        QTest::newRow("links to a heading or a block") << u"[[A#b]] [[C]]\n[[ D #^blk | dee ]] [[A#other|x]]"_qs;
        QTest::newRow("links within the note itself") << u"[[#Part]] [[ #x|y]] [[#]] then [[E]]"_qs;
        QTest::newRow("a fragment ends at a bracket") << u"[[A#b[c]] [[d]]"_qs;
        QTest::newRow("nested brackets") << u"[[a[[b]] [[c|d|e]] [[]] [[x|]]"_qs;
        QTest::newRow("carriage return and line feed") << u"one\r\ntwo [[two]]\r\n[[one]]"_qs;
        QTest::newRow("decomposed text, composed target") << u"Cafe\u0301 au lait\n[[Caf\u00e9]] and [[Cafe\u0301]]"_qs;
        QTest::newRow("a letter is not the first half of an accented one") << u"e\u0301t\u00e9\nthe e here\n[[e]]"_qs;
        QTest::newRow("a match that ends inside a character does not count")
            << u"xe\u0335y and xe\u0335\nthe e\n[[e]] [[xe\u0335]]"_qs;
        QTest::newRow("characters outside the basic plane") << u"\U0001F600 smile\n[[\U0001F600]] [[smile]]"_qs;
        QTest::newRow("byte order mark on the first line") << u"\uFEFFfirst [[first]]\n[[\uFEFFfirst]]"_qs;
        QTest::newRow("line and paragraph separators") << u"a\u2028b [[b]]\u2029c\u0085d [[d]]"_qs;
        QTest::newRow("no-break spaces trimmed") << u"\u00A0 x [[x]] \u00A0\n[[\u00A0y\u00A0|\u00A0al\u00A0]]"_qs;
        QTest::newRow("Cyrillic, kana and ideographs")
            << u"Заметка о ЛЕСЕ\n[[Заметка]] [[日本]] 日本\n[[かな|カナ]]"_qs;
        QTest::newRow("a later line composes") << u"[[e]] and e\u0301\nx"_qs;
        QTest::newRow("long runs of mixed scripts before links")
            << (u"\u00dcn\u00efc\u00f6d\u00e9 \U0001F600 mixed \u0417\u0430\u043c\u0435\u0442\u043a\u0430 \u65e5\u672c "_qs
                    .repeated(7)
                + u"[[one]] "_qs + u"\U0001F600\U0001F601 ab\u00e9"_qs.repeated(5) + u"[[two]]"_qs);
        QTest::newRow("text after the last link's line")
            << u"x e\u0301\r\n[[e]] [[x]]\r\ncafe\u0301 [[zz\u2028more e"_qs;
        QTest::newRow("an alias across lines") << u"x\n[[a|one\ntwo]] end\nlast"_qs;
        QTest::newRow("a [[ in a code span before a link")
            << u"- Select text and then type `[[`.\n- Open the [[Command palette]]\n"_qs;
        QTest::newRow("a [[ before a link, in the target and in the alias")
            << u"[[ a [[B]] [[c[[d]] [[e|see [[f|g]] [[[h]]]"_qs;
        QTest::newRow("line breaks of several bytes in targets, fragments and aliases")
            << u"[[a\u0085b]] [[c\u2028d]] [[e#f\u2029g]] [[h|i\u2028j]] [[k]]\u0085[[l|m]]"_qs;
        QTest::newRow("letters beyond ASCII beside line breaks")
            << u"[[\u00e9\u2028x]] [[\u00c2\u0085]] [[\u00e2\u0080]] [[\u2026\u2027\u202a]] [[caf\u00e9]]"_qs;
        // Hundreds of letters that folding changes, near and far apart, with links among
        // and after them.
        QTest::newRow("many capitals before and between links")
            << (u"Abcdefghijklmnopqrstuvwxyz \u00dcber klm "_qs.repeated(90) + u"[[Target One]] "_qs
                + u"x"_qs.repeated(300) + u" Q "_qs + u"Nopq \u00c9t\u00e9 rst "_qs.repeated(70)
                + u"\nLine [[Second Target|Alias Here]] and \u00dcber\n[[\u00dcber]] end"_qs);
        QTest::newRow("lines without links between") << u"top a\nfiller\n[[b]] then\nmore\nb again [[a]]\ntail"_qs;
        // Long lines of accented Latin letters around a combining mark and Greek, at every
        // place within eight bytes.
        for (int shift = 0; shift < 8; ++shift) {
            const QString pad = u"x"_qs.repeated(shift);
            QTest::addRow("accented Latin, then a mark at offset %d", shift)
                << pad + u"caf\u00e9 \u00dcbersicht na\u00efve "_qs.repeated(9) + u"e\u0301 the e\n[[e]] [[x]]"_qs;
            QTest::addRow("accented Latin, then Greek at offset %d", shift)
                << pad + u"\u00e9\u00e8 "_qs.repeated(11) + u"\u03a3 sigma\n[[sigma]] [[\u00e9\u00e8]]"_qs;
        }
        // The preview line's ends, each kind of line break at every place within sixteen
        // bytes and across the boundary of two.
        const QList<std::pair<const char*, QString>> breaks{
            {"LF", u"\n"_qs}, {"CR LF", u"\r\n"_qs}, {"NEL", u"\u0085"_qs}, {"VT", u"\u000B"_qs}};
        for (const auto& [name, lineBreak] : breaks) {
            for (int shift = 0; shift < 20; ++shift) {
                QTest::addRow("%s around the preview line, shift %d", name, shift)
                    << u"a"_qs.repeated(shift) + lineBreak + u"y"_qs.repeated(33) + u" tg "_qs
                        + u"z"_qs.repeated(shift) + lineBreak + u"[[tg]] "_qs.repeated(2) + u"w"_qs.repeated(30);
            }
        }
        QTest::newRow("thousands of characters outside the basic plane before a link")
            << u"\U0001F600\u00e9a"_qs.repeated(1500) + u"\n[[a]] [[\U0001F600]]"_qs;
        QTest::newRow("Latin-1 and CR LF") << u"Übersicht\r\ncafé [[café]] [[Übersicht|ü]]\r\n"_qs;
        QString many;
        for (int i = 0; i < 400; ++i)
            many += u"line %1 [[t%2]] [[t%3|alias]]\n"_qs.arg(i).arg(i % 97).arg((i * 7) % 131);
        QTest::newRow("hundreds of links, many repeated") << many;
        QTest::newRow("links far apart") << sparseLinks();
        // Too many searches to make one by one: found in one pass instead.
        QString distinct;
        for (int i = 0; i < 3000; ++i)
            distinct += u"before item%1x: [[item%2]] [[item%2x]] [[tem%3]]\n"_qs.arg(i + 1).arg(i).arg(i % 50);
        QTest::newRow("thousands of distinct targets") << distinct;
        QTest::newRow("escaped bars in a table row")
            << u"| a | b |\n|---|---|\n| [[المخطط\\|الخطة]] | [[Note#Part\\|x]] | [[ Old \\|y]] |\n"
               u"[[\\|z]] [[a\\]] [[b\\\\|c]] [[d|e\\|f]] [[المخطط]]"_qs;
        QTest::newRow("thousands of distinct targets, text that composes")
            << u"Cafe\u0301 xe\u0335y\n"_qs + distinct + u"[[Caf\u00e9]] [[xe\u0335y]] [[e]]"_qs;
    }

    void linksOfANote()
    {
        QFETCH(QString, text);
        QCOMPARE(indexed(text), expected(text));
        // The same when the links keep the search's folded text instead of the note's.
        const BacklinkIndex::NoteLinks shared = sharing(text);
        QCOMPARE(indexed(shared), expected(text));
        const BacklinkIndex::NoteLinks own = BacklinkIndex::NoteLinks::of(text);
        QCOMPARE(shared.links.size(), own.links.size());
        for (size_t i = 0; i < own.links.size(); ++i) {
            const BacklinkIndex::IndexedLink& link = shared.links[i];
            QCOMPARE(shared.idOf(link), own.idOf(own.links[i]));
            // Matched under the same names.
            const QString folded = CanonicalMatch::folded(own.target(own.links[i]));
            const QString key = BacklinkIndex::linkKey(own.target(own.links[i]));
            for (const QString& name : {folded, key, folded + u".md"_qs, u"path:"_qs + folded, u"other"_qs})
                QCOMPARE(BacklinkIndex::matches(shared, link, {name}),
                         BacklinkIndex::matches(own, own.links[i], {name}));
        }
    }

    // The bytes are read as the text is: on every short text over the characters that
    // matter (line breaks of one, two and three bytes among them), the links found in its
    // UTF-8 bytes are those the document model finds, with their targets and aliases at
    // the same places.
    void bytesAndTextFindTheSameLinksOnEveryShortText()
    {
        const QString alphabet = u"[]|#a\\ \n\u2028\u0085"_qs;
        for (int length = 0; length <= 6; ++length) {
            QList<int> digits(length, 0);
            while (true) {
                QString text;
                for (int d : digits)
                    text.append(alphabet.at(d));
                const QByteArray utf8 = text.toUtf8();
                const auto units = [&](qsizetype byte) { return QString::fromUtf8(utf8.left(byte)).size(); };
                QStringList fromBytes;
                BacklinkBytes::forEachWikilinkUtf8(utf8, [&](qsizetype location, qsizetype targetStart,
                                                             qsizetype targetEnd, qsizetype aliasStart,
                                                             qsizetype aliasEnd) {
                    fromBytes << u"%1 %2-%3 %4-%5"_qs.arg(units(location))
                                     .arg(units(targetStart))
                                     .arg(units(targetEnd))
                                     .arg(aliasStart < 0 ? -1 : units(aliasStart))
                                     .arg(aliasEnd < 0 ? -1 : units(aliasEnd));
                });
                QStringList fromText;
                Wikilinks::forEachWikilink(text, [&](const Wikilinks::Span& span) {
                    if (span.fragment && span.target.isEmpty())
                        return; // within the same note
                    const qsizetype targetStart = span.writtenTarget.data() - text.constData();
                    const qsizetype aliasStart = span.writtenAlias ? span.writtenAlias->data() - text.constData() : -1;
                    fromText << u"%1 %2-%3 %4-%5"_qs.arg(span.location)
                                    .arg(targetStart)
                                    .arg(targetStart + span.writtenTarget.size())
                                    .arg(aliasStart)
                                    .arg(span.writtenAlias ? aliasStart + span.writtenAlias->size() : -1);
                });
                if (fromBytes != fromText)
                    QFAIL(qPrintable(u"the bytes and the text differ on \""_qs + text + u"\": "_qs
                                     + fromBytes.join(u", "_qs) + u" against "_qs + fromText.join(u", "_qs)));
                int i = 0;
                while (i < length && ++digits[i] == alphabet.size())
                    digits[i++] = 0;
                if (i == length)
                    break;
            }
        }
    }

    // The link key of a name in any script is the same whether the name is read code unit
    // by code unit or character by character (a combining mark after a blank at the end
    // makes the whole name be read by characters, and adds nothing to the key), from its
    // text or from its UTF-8 bytes, composed or decomposed. The letters of scripts without
    // case stay in the key with their marks, as do the letters many scripts share after
    // them; a Latin word inside keeps the key it has alone.
    void linkKeyReadsEveryScriptAlike_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("Latin with accents") << u"Café au Lait"_qs << u"café-au-lait"_qs;
        QTest::newRow("Cyrillic camel case") << u"ПриветМир Ёлка"_qs << u"привет-мир-ёлка"_qs;
        // The final sigma ς keys as σ, as names are folded.
        QTest::newRow("Greek") << u"ΣίσυφοςΝέος 2"_qs << u"σίσυφοσ-νέοσ-2"_qs;
        // Letters without case of the scripts with case, and a letter many scripts share
        // after a Latin one, keep the keys they had: no part of a word.
        QTest::newRow("modifier letters beside Latin") << u"Nº 5 Hawaiʻi ʰX"_qs << u"n-5-hawai-i-x"_qs;
        QTest::newRow("Arabic with digits") << u"ملاحظة ٣"_qs << u"ملاحظة-٣"_qs;
        QTest::newRow("Arabic with a Latin word") << u"الاستيراد من Airtable"_qs << u"الاستيراد-من-airtable"_qs;
        QTest::newRow("Arabic with a tatweel") << u"عـربي Git"_qs << u"عـربي-git"_qs;
        // The non-joiner inside a Persian word sets its parts apart as a blank does.
        QTest::newRow("Persian with a non-joiner") << u"برنامه\u200Cریزی با NotionSync"_qs
                                                   << u"برنامه-ریزی-با-notion-sync"_qs;
        QTest::newRow("Hebrew with points") << u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD GitHub"_qs
                                            << u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD-git-hub"_qs;
        QTest::newRow("ideographs, kana and Hangul") << u"日本語ノート 한국어 Notes"_qs << u"日本語ノート-한국어-notes"_qs;
        QTest::newRow("Chinese around a Latin word") << u"安装Obsidian插件"_qs << u"安装obsidian插件"_qs;
        QTest::newRow("Chinese with blanks around a Latin word") << u"安装 Obsidian 插件"_qs << u"安装-obsidian-插件"_qs;
        QTest::newRow("Japanese with the long-vowel mark") << u"データベースのSQLガイド"_qs
                                                           << u"データベースのsqlガイド"_qs;
        QTest::newRow("Korean with a Latin word") << u"한국어 Wiki 문서"_qs << u"한국어-wiki-문서"_qs;
        QTest::newRow("capitals of two scripts") << u"ABCДом"_qs << u"abc-дом"_qs;
        QTest::newRow("Thai with vowel marks and digits") << u"หน้าหลัก ภาษาไทย 12"_qs << u"หน้าหลัก-ภาษาไทย-12"_qs;
        QTest::newRow("Thai with a Latin word") << u"การติดตั้ง Obsidian"_qs << u"การติดตั้ง-obsidian"_qs;
        QTest::newRow("Khmer with a Latin word") << u"ការដំឡើង Obsidian"_qs << u"ការដំឡើង-obsidian"_qs;
        QTest::newRow("Khmer subscript consonant and full stop") << u"ស្វាគមន៍។GitLab"_qs << u"ស្វាគមន៍-git-lab"_qs;
        QTest::newRow("Bengali with a Latin word") << u"বাংলা নোট Markdown"_qs << u"বাংলা-নোট-markdown"_qs;
        QTest::newRow("Devanagari with marks") << u"हिन्दी पृष्ठ ४"_qs << u"हिन्दी-पृष्ठ-४"_qs;
        QTest::newRow("Devanagari with a Latin word") << u"हिन्दी API गाइड"_qs << u"हिन्दी-api-गाइड"_qs;
        QTest::newRow("Thai before camel case") << u"หน้าApiDocs"_qs << u"หน้าapi-docs"_qs;
        QTest::newRow("Thai with a capital first") << u"Aหน้าหลัก"_qs << u"aหน้าหลัก"_qs;
        QTest::newRow("Thai around Latin capitals")
            << u"\u0E0C\u0E35\u0E49\u0E28 UTF-8 \u0E1C\u0E37 ApiDocs\u0E01\u0E33B"_qs
            << u"\u0E0C\u0E35\u0E49\u0E28-utf-8-\u0E1C\u0E37-api-docs\u0E01\u0E33b"_qs;
        // A Thai mark after a Latin letter is no part of the word; after a Thai letter it is.
        QTest::newRow("Thai between lower case and a capital") << u"a\u0E31B x\u0E01\u0E48Yz"_qs
                                                               << u"a-b-x\u0E01\u0E48yz"_qs;
        QTest::newRow("a capital before a Thai mark") << u"ABC\u0E48d"_qs << u"ab-c-d"_qs;
        QTest::newRow("a shared letter or a mark first") << u"ー\u0E48タ"_qs << u"タ"_qs;
    }

    void linkKeyReadsEveryScriptAlike()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(BacklinkIndex::linkKey(name), key);
        QCOMPARE(BacklinkIndex::linkKey(name + u" \u0301"_qs), key);
        QCOMPARE(BacklinkBytes::linkKeyUtf8(name.toUtf8()), key.toUtf8());
        const QString decomposed = name.normalized(QString::NormalizationForm_D);
        QCOMPARE(BacklinkIndex::linkKey(decomposed), key);
        QCOMPARE(BacklinkBytes::linkKeyUtf8(decomposed.toUtf8()), key.toUtf8());
    }

    // The key of a target read from a note's bytes is the key of its text, whether the
    // bytes take the one-pass way (characters that key alone) or the general one: every
    // character of the basic plane between letters of both cases and after a capital,
    // and random names mixing letters, marks, signs and characters outside the plane.
    void linkKeyOfBytesEqualsKeyOfText()
    {
        const auto check = [](const QString& text) {
            const QByteArray fromBytes = BacklinkBytes::linkKeyUtf8(text.toUtf8());
            const QByteArray fromText = BacklinkIndex::linkKey(text).toUtf8();
            if (fromBytes != fromText) {
                qWarning() << "text" << text << "bytes key" << fromBytes << "text key" << fromText;
                return false;
            }
            return true;
        };
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString alone(QChar{char16_t(c)});
            for (const QString& text : {u"aB"_qs + alone + u"cD"_qs, u"Ab"_qs + alone + alone + u"X"_qs,
                                        alone + u"Yz-"_qs + alone}) {
                if (!check(text))
                    QFAIL("the keys differ");
            }
        }
        const char32_t letters[] = {U'a', U'Z', U'7', U'-', U' ', U'_', 0xC9, 0xDF, 0x130, 0x1C5, 0x301, 0x3A3, 0x3C2,
                                    0x3B1, 0x416, 0x451, 0x5D0, 0x627, 0x64B, 0x663, 0x915, 0x94D, 0xE01, 0xE33,
                                    0x1100, 0x1161, 0xAC00, 0x3042, 0x3099, 0x4E00, 0x212B, 0xFF21, 0x1F600, 0x1D400,
                                    // Letters many scripts share, a non-joiner, Khmer, a
                                    // modifier letter and ideographs beyond the basic plane.
                                    0x30FC, 0x640, 0x2BB, 0x200C, 0x1780, 0x17D2, 0x17B6, 0xE46, 0x3005, 0x20000};
        quint64 state = 12345;
        for (int round = 0; round < 20000; ++round) {
            QString text;
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const int length = int(state >> 60);
            for (int k = 0; k < length; ++k) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const char32_t c = letters[(state >> 33) % std::size(letters)];
                text += QString::fromUcs4(&c, 1);
            }
            if (!check(text))
                QFAIL("the keys differ");
        }
    }

    // A note shares the folded text when folding keeps its length and changes few of its
    // bytes; its kept text is then the note's text byte for byte.
    void foldedTextIsShared_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shared");
        QTest::newRow("lower-case with a few capitals") << u"# Title\nsome text [[Target]] here\n"_qs << true;
        QTest::newRow("Latin-1 capitals") << u"\u00dcbersicht caf\u00e9 [[\u00dcber]] and more text here\n"_qs << true;
        QTest::newRow("mostly capitals") << u"ALL OF THIS IS SHOUTED [[LOUD]]\n"_qs << false;
        QTest::newRow("hundreds of capitals, near and far apart")
            << (u"Abcdefghijklmnopqrstuvw \u00dcber xyz "_qs.repeated(150) + u"y"_qs.repeated(500)
                + u" Zz [[Target]] "_qs + u"Mnopqrstuvwxyzabcdefgh "_qs.repeated(40))
            << true;
        QTest::newRow("folding changes the length") << u"\u0130stanbul is a city [[\u0130stanbul]] text\n"_qs << false;
        QTest::newRow("sharp s and a ligature fold longer") << u"Fu\u00dfnoten [[\ufb01le]] text\n"_qs << false;
        QTest::newRow("decomposed text composes") << u"cafe\u0301 text here [[cafe\u0301]] and more\n"_qs << false;
        QTest::newRow("no links") << u"plain text with no links at all\n"_qs << false;
    }

    void foldedTextIsShared()
    {
        QFETCH(QString, text);
        QFETCH(bool, shared);
        const BacklinkIndex::NoteLinks links = sharing(text);
        QCOMPARE(!links.folded.isNull(), shared);
        if (shared) {
            QVERIFY(links.text.isEmpty());
            const QByteArray utf8 = text.toUtf8();
            QCOMPARE(links.keptText(), utf8);
            // Any span, wherever it begins among the changed bytes.
            for (qsizetype start = 0; start < utf8.size(); start += 37) {
                for (const qsizetype length : {qsizetype(1), qsizetype(40), qsizetype(1000)}) {
                    const qsizetype n = qMin(length, utf8.size() - start);
                    QCOMPARE(links.keptBytes(start, n), utf8.mid(start, n));
                    QByteArray out(n, '\0');
                    links.copyKeptBytes(start, n, out.data());
                    QCOMPARE(out, utf8.mid(start, n));
                }
            }
        }
    }

    // Of a note whose links lie far apart, only the lines around them are kept.
    void onlyTheLinesOfLinksAreKept()
    {
        const QString text = sparseLinks();
        const BacklinkIndex::NoteLinks links = BacklinkIndex::NoteLinks::of(text);
        // The three candidates across a line break are no links.
        QCOMPARE(links.links.size(), size_t(5));
        QVERIFY2(links.text.size() < text.toUtf8().size() / 4, qPrintable(QString::number(links.text.size())));
    }

    // Past the cap on distinct targets, further targets are counted, not kept.
    void distinctTargetsAreCapped()
    {
        QString text;
        const qsizetype targets = BacklinkIndex::maxTargetsPerNote + 5;
        for (qsizetype i = 0; i < targets; ++i)
            text += u"[[n%1]] [[n0]]\n"_qs.arg(i);
        const BacklinkIndex::NoteLinks links = BacklinkIndex::NoteLinks::of(text);
        QCOMPARE(qsizetype(links.links.size()), BacklinkIndex::maxTargetsPerNote);
        QCOMPARE(links.targetsLeftOut, 5);
        QCOMPARE(links.target(links.links.back()), u"n%1"_qs.arg(BacklinkIndex::maxTargetsPerNote - 1));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestBacklinkNoteLinks)
} // namespace tst_backlinknotelinks
#include "tst_backlinknotelinks.moc"
