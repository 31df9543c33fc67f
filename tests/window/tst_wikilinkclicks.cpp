#include <QTest>

#include <QDir>
#include <QTemporaryDir>

#include "editor/editortextview.h"
#include "editor/markdownstyler.h"
#include "editor/texteditview.h"
#include "foundation/textrules.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "window/documentlinks.h"
#include "workspace/backlinkindex.h"

#include "windowfixture.h"

namespace tst_wikilinkclicks {

// Ctrl+click on the links of a note in the window: a path below the note's language
// folder, a heading, a block, a heading of the same note, and a path that names no note.
// And every reader of a note's links finding the same links in it: the styling, the
// click, the links list, the backlinks and a rename.
class TestWikilinkClicks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void ctrlClickFollowsEachKindOfLink_data();
    void ctrlClickFollowsEachKindOfLink();
    void everyReaderFindsTheSameLinks_data();
    void everyReaderFindsTheSameLinks();
    void renameKeepsTheCaretOfTheOpenNote_data();
    void renameKeepsTheCaretOfTheOpenNote();

private:
    QTemporaryDir m_dir;
};

namespace {

const QString linking = u"Siehe [[Clipper/Templates|die Vorlagen]].\n"
                        u"Zu [[Clipper/Templates#erste schritte|den ersten Schritten]].\n"
                        u"Der [[Clipper/Templates#^absatz|Absatz]].\n"
                        u"Unten: [[#Unten]] und [[Clipper/Neue Notiz]]\n"
                        u"| Plan | [[المخطط\\|الخطة]] |\n\n## Unten\nEnde\n"_qs;

void writeVault(const QString& root)
{
    QDir().mkpath(root + u"/de/Clipper"_qs);
    QDir().mkpath(root + u"/en/Clipper"_qs);
    QDir().mkpath(root + u"/de/Guide"_qs);
    write(root + u"/de/Clipper/Templates.md"_qs,
          "# Vorlagen\n\nEinleitung\n\n## Erste *Schritte*\nText\n\nEin Absatz ^absatz\n");
    write(root + u"/en/Clipper/Templates.md"_qs, "# Templates\n");
    QDir().mkpath(root + u"/ar"_qs);
    write(root + u"/ar/المخطط.md"_qs, QByteArray("# المخطط\n"));
    write(root + u"/de/Guide/Intro.md"_qs, linking.toUtf8());
}

// The middle of the character at the document offset, in the viewport (near its start
// when it ends a wrapped line).
QPoint pointOfCharacter(EditorTextView* view, qsizetype documentOffset)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(view->toEditorPosition(documentOffset));
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(cursor.position() + 1);
    const QRect right = view->cursorRect(cursor);
    // The last character of a wrapped line: the next one stands at the next line's start.
    const int x = right.top() == left.top() ? (left.left() + right.left()) / 2 : left.left() + 2;
    return QPoint(x, left.center().y());
}

} // namespace

void TestWikilinkClicks::ctrlClickFollowsEachKindOfLink_data()
{
    QTest::addColumn<QString>("clicked"); // text of the link, clicked in its middle
    QTest::addColumn<QString>("expectedNote");
    QTest::addColumn<QString>("caretLine"); // the line the caret stands at the start of; empty: not checked
    QTest::newRow("path below the language folder")
        << u"[[Clipper/Templates|die Vorlagen]]"_qs << u"de/Clipper/Templates.md"_qs << QString();
    QTest::newRow("heading") << u"[[Clipper/Templates#erste schritte|den ersten Schritten]]"_qs
                             << u"de/Clipper/Templates.md"_qs << u"## Erste *Schritte*"_qs;
    QTest::newRow("block") << u"[[Clipper/Templates#^absatz|Absatz]]"_qs << u"de/Clipper/Templates.md"_qs
                           << u"Ein Absatz ^absatz"_qs;
    QTest::newRow("heading of the same note") << u"[[#Unten]]"_qs << u"de/Guide/Intro.md"_qs << u"## Unten"_qs;
    QTest::newRow("path of no note: created from the vault folder")
        << u"[[Clipper/Neue Notiz]]"_qs << u"Clipper/Neue Notiz.md"_qs << QString();
    QTest::newRow("a table row to a name in Arabic") << u"[[المخطط\\|الخطة]]"_qs << u"ar/المخطط.md"_qs << QString();
}

void TestWikilinkClicks::ctrlClickFollowsEachKindOfLink()
{
    QFETCH(QString, clicked);
    QFETCH(QString, expectedNote);
    QFETCH(QString, caretLine);
    const QString root = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    writeVault(root);
    Window w;
    w.model()->openVault(root, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 4);
    for (const VaultNoteRef& note : w.model()->vaultNotes()) {
        if (note.relativePath == u"de/Guide/Intro.md"_qs)
            w.model()->openNote(note, true);
    }
    QTRY_COMPARE(w.text(), linking);
    EditorTextView* view = w.content()->editor()->textView();
    QTRY_COMPARE(view->documentText(), linking);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pointOfCharacter(view, linking.indexOf(clicked) + clicked.size() / 2));
    QTRY_VERIFY(w.model()->activeTab()->noteRef());
    QTRY_COMPARE(w.model()->activeTab()->noteRef()->relativePath, expectedNote);
    QVERIFY2(w.asker.errors.isEmpty(), qPrintable(w.asker.errors.join(u'\n')));
    QVERIFY(QFileInfo(root + u'/' + expectedNote).isFile());
    if (caretLine.isEmpty())
        return;
    const QString text = w.text();
    const qsizetype expected = text.indexOf(u'\n' + caretLine) + 1;
    QVERIFY(expected > 0);
    QTRY_COMPARE(w.content()->editor()->textView()->selectedRange(), (TextRange{expected, 0}));
}

void TestWikilinkClicks::everyReaderFindsTheSameLinks_data()
{
    // A note "Source.md" holds the text, beside "Guide/Command palette.md" (with a heading
    // "Keys") and "Other.md"; "Command palette" is then renamed "Palette".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links"); // "location+length target", target with "#" and the fragment
    QTest::addColumn<QString>("renamed"); // the text after the rename

    QTest::newRow("a [[ in a code span before a link")
        << u"- Select text and then type `[[`.\n- Open the [[Command palette]]\n"_qs
        << QStringList{u"45+19 Command palette"_qs}
        << u"- Select text and then type `[[`.\n- Open the [[Palette]]\n"_qs;
    QTest::newRow("a bare [[ before a link") << u"[[ a [[Command palette]]\n"_qs
                                             << QStringList{u"5+19 Command palette"_qs}
                                             << u"[[ a [[Palette]]\n"_qs;
    QTest::newRow("[[a[[b]]") << u"[[a[[Command palette]]\n"_qs << QStringList{u"3+19 Command palette"_qs}
                              << u"[[a[[Palette]]\n"_qs;
    QTest::newRow("an unclosed [[ on the line before a link")
        << u"[[Other\n- [[Command palette]]\n"_qs << QStringList{u"10+19 Command palette"_qs}
        << u"[[Other\n- [[Palette]]\n"_qs;
    QTest::newRow("a link across LF") << u"[[Command\npalette]] [[Other]]\n"_qs << QStringList{u"20+9 Other"_qs}
                                      << u"[[Command\npalette]] [[Other]]\n"_qs;
    QTest::newRow("a link across CR LF")
        << u"[[Command palette\r\n]] [[Command palette]]\r\n"_qs << QStringList{u"22+19 Command palette"_qs}
        << u"[[Command palette\r\n]] [[Palette]]\r\n"_qs;
    QTest::newRow("a link across U+2028")
        << u"[[Command\u2028palette]] and [[Command palette]]\n"_qs << QStringList{u"24+19 Command palette"_qs}
        << u"[[Command\u2028palette]] and [[Palette]]\n"_qs;
    QTest::newRow("an alias") << u"See [[Command palette|the palette]].\n"_qs
                              << QStringList{u"4+31 Command palette"_qs} << u"See [[Palette|the palette]].\n"_qs;
    QTest::newRow("an alias across a line")
        << u"[[Command palette|the\npalette]] [[Command palette|it]]\n"_qs
        << QStringList{u"32+22 Command palette"_qs} << u"[[Command palette|the\npalette]] [[Palette|it]]\n"_qs;
    QTest::newRow("a [[ in an alias") << u"[[Other|see [[Command palette]]\n"_qs
                                      << QStringList{u"12+19 Command palette"_qs}
                                      << u"[[Other|see [[Palette]]\n"_qs;
    QTest::newRow("a heading") << u"[[Command palette#Keys]] and [[Other#Top]]\n"_qs
                               << QStringList{u"0+24 Command palette#Keys"_qs, u"29+13 Other#Top"_qs}
                               << u"[[Palette#Keys]] and [[Other#Top]]\n"_qs;
    QTest::newRow("a path with an alias") << u"[[Guide/Command palette|there]]\n"_qs
                                          << QStringList{u"0+31 Guide/Command palette"_qs}
                                          << u"[[Guide/Palette|there]]\n"_qs;
    QTest::newRow("a third bracket on each side") << u"[[[Command palette]]]\n"_qs
                                                  << QStringList{u"1+19 Command palette"_qs}
                                                  << u"[[[Palette]]]\n"_qs;
    // "Command [palette" names the note by its link key, as "Command-Palette" would.
    QTest::newRow("a single bracket in the target")
        << u"[[Command [palette]] [[Other]]\n"_qs << QStringList{u"0+20 Command [palette"_qs, u"21+9 Other"_qs}
        << u"[[Palette]] [[Other]]\n"_qs;
    // A table row escapes the "|" before the alias: the target ends before the "\\",
    // which stays.
    QTest::newRow("a table row") << u"| [[Command palette\\|the palette]] | x |\n"_qs
                                 << QStringList{u"2+32 Command palette"_qs}
                                 << u"| [[Palette\\|the palette]] | x |\n"_qs;
    QTest::newRow("a table row, heading") << u"| [[Command palette#Keys\\|keys]] |\n"_qs
                                          << QStringList{u"2+30 Command palette#Keys"_qs}
                                          << u"| [[Palette#Keys\\|keys]] |\n"_qs;
    QTest::newRow("a link in a code span") << u"`[[Command palette]]`\n"_qs
                                           << QStringList{u"1+19 Command palette"_qs} << u"`[[Palette]]`\n"_qs;
}

void TestWikilinkClicks::everyReaderFindsTheSameLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QFETCH(QString, renamed);
    struct Link {
        qsizetype location;
        qsizetype length;
        QString target;
    };
    QList<Link> wanted;
    for (const QString& link : std::as_const(links)) {
        const qsizetype plus = link.indexOf(u'+');
        const qsizetype blank = link.indexOf(u' ');
        wanted.append({link.left(plus).toLongLong(), link.mid(plus + 1, blank - plus - 1).toLongLong(),
                       link.mid(blank + 1)});
    }
    const auto ranges = [](const QList<Link>& list) {
        QStringList out;
        for (const Link& link : list)
            out << u"%1+%2"_qs.arg(link.location).arg(link.length);
        return out;
    };

    // The styling, of the whole text and line by line as the editor restyles it.
    QList<Link> styled;
    for (const StyleSpan& span : MarkdownStyler::spans(text)) {
        if (span.role == StyleRole::Wikilink)
            styled.append({span.start, span.length, {}});
    }
    QCOMPARE(ranges(styled), ranges(wanted));
    styled.clear();
    const QList<StyleSpans> lines = MarkdownStyler::lineSpans(text);
    qsizetype lineStart = 0;
    for (const StyleSpans& line : lines) {
        for (const StyleSpan& span : line) {
            if (span.role == StyleRole::Wikilink)
                styled.append({lineStart + span.start, span.length, {}});
        }
        lineStart = text.indexOf(u'\n', lineStart) + 1;
    }
    QCOMPARE(ranges(styled), ranges(wanted));

    // The links list.
    QStringList listed;
    for (const DocumentLinkItem& item : DocumentLinks::collectLinks(text)) {
        if (item.kind == DocumentLinkItem::Kind::wikilink)
            listed << u"%1+%2 %3"_qs.arg(item.location).arg(item.length).arg(item.target);
    }
    QCOMPARE(listed, links);

    // The backlink index, which reads the note's bytes: the first link to each note.
    QStringList indexed;
    QStringList firstOfEach;
    QSet<QString> seen;
    for (const Link& link : std::as_const(wanted)) {
        const QString note = link.target.section(u'#', 0, 0);
        if (!seen.contains(note)) {
            seen.insert(note);
            firstOfEach << u"%1 %2"_qs.arg(link.location).arg(note);
        }
    }
    const BacklinkIndex::NoteLinks noteLinks = BacklinkIndex::NoteLinks::of(text.toUtf8());
    for (const BacklinkIndex::IndexedLink& link : noteLinks.links)
        indexed << u"%1 %2"_qs.arg(noteLinks.location(link)).arg(noteLinks.target(link));
    QCOMPARE(indexed, firstOfEach);

    const QString root = m_dir.filePath(u"readers-"_qs + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    QDir().mkpath(root + u"/Guide"_qs);
    QVERIFY(write(root + u"/Guide/Command palette.md"_qs, "# Command palette\n\n## Keys\nText\n"));
    QVERIFY(write(root + u"/Other.md"_qs, "# Other\n\n## Top\n"));
    QVERIFY(write(root + u"/Source.md"_qs, text.toUtf8()));
    Window w;
    w.model()->openVault(root, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 3);
    const auto noteAt = [&](const QString& path) {
        for (const VaultNoteRef& note : w.model()->vaultNotes()) {
            if (note.relativePath == path)
                return note;
        }
        return VaultNoteRef{};
    };

    // The click, at every character of the text but its line breaks.
    w.model()->openNote(noteAt(u"Source.md"_qs), true);
    EditorTextView* view = w.content()->editor()->textView();
    QTRY_COMPARE(view->documentText(), text);
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        if (TextRules::isLineBreak(text[offset].unicode()))
            continue;
        std::optional<QString> expected;
        for (const Link& link : std::as_const(wanted)) {
            if (link.location <= offset && offset < link.location + link.length)
                expected = link.target;
        }
        const std::optional<QString> clicked = view->wikilinkTarget(pointOfCharacter(view, offset));
        QVERIFY2(clicked == expected,
                 qPrintable(u"at %1: %2 instead of %3"_qs.arg(offset)
                                .arg(clicked.value_or(u"<none>"_qs), expected.value_or(u"<none>"_qs))));
    }

    // The backlinks of the renamed note: the source is one exactly when a link of it
    // names the note, which is when the rename rewrites it.
    const bool linksTheNote = renamed != text;
    w.model()->openNote(noteAt(u"Guide/Command palette.md"_qs), true);
    const auto sources = [&] {
        QStringList list;
        for (const BacklinkItem& item : w.model()->backlinks())
            list << item.source.relativePath;
        return list;
    };
    TestFiles::drain();
    QTRY_COMPARE(sources(), linksTheNote ? QStringList{u"Source.md"_qs} : QStringList{});

    // The rename, byte for byte.
    w.model()->renameNote(noteAt(u"Guide/Command palette.md"_qs), u"Palette"_qs);
    TestFiles::drain();
    QTRY_VERIFY(QFileInfo::exists(root + u"/Guide/Palette.md"_qs));
    QTRY_VERIFY(!w.model()->vaultFileOperations().isRewritingLinks());
    TestFiles::drain();
    QCOMPARE(readAll(root + u"/Source.md"_qs), renamed.toUtf8());
    QCOMPARE(readAll(root + u"/Other.md"_qs), QByteArray("# Other\n\n## Top\n"));
    QVERIFY2(w.asker.errors.isEmpty(), qPrintable(w.asker.errors.join(u'\n')));
}

void TestWikilinkClicks::renameKeepsTheCaretOfTheOpenNote_data()
{
    // The open note with "^" at the selection's anchor and "@" at the caret (the anchor
    // with it without "^"), and the file after alpha is renamed beta and "Q" typed, as
    // the same key typed into the note with its links changed by hand gives it.
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("saved");
    QTest::newRow("between the links, at the end of a line")
        << u"First [[alpha]] line\nsecond line@\nmiddle [[alpha|A]] text\nLast [[alpha]]."_qs
        << u"First [[beta]] line\nsecond lineQ\nmiddle [[beta|A]] text\nLast [[beta]]."_qs;
    QTest::newRow("before the links")
        << u"Fi@rst [[alpha]] line\nsecond line\nmiddle [[alpha|A]] text\nLast [[alpha]]."_qs
        << u"FiQrst [[beta]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta]]."_qs;
    QTest::newRow("inside a link")
        << u"First [[alpha]] line\nsecond line\nmiddle [[al@pha|A]] text\nLast [[alpha]]."_qs
        << u"First [[beta]] line\nsecond line\nmiddle [[betaQ|A]] text\nLast [[beta]]."_qs;
    QTest::newRow("after the links")
        << u"First [[alpha]] line\nsecond line\nmiddle [[alpha|A]] text\nLast [[alpha]].@"_qs
        << u"First [[beta]] line\nsecond line\nmiddle [[beta|A]] text\nLast [[beta]].Q"_qs;
    QTest::newRow("a selection across a link")
        << u"First [[alpha]] line\nsecond ^line\nmiddle [[alpha|A]] te@xt\nLast [[alpha]]."_qs
        << u"First [[beta]] line\nsecond Qxt\nLast [[beta]]."_qs;
    QTest::newRow("CR LF lines, between the links")
        << u"First [[alpha]] line\r\nsecond line@\r\nmiddle [[alpha|A]] text\r\nLast [[alpha]]."_qs
        << u"First [[beta]] line\r\nsecond lineQ\r\nmiddle [[beta|A]] text\r\nLast [[beta]]."_qs;
}

// A rename rewrites the links of an open note as edits of those links alone: the caret
// and the selection stay with the text they stood in, a key typed next lands there, and
// undo and redo walk that key alone.
void TestWikilinkClicks::renameKeepsTheCaretOfTheOpenNote()
{
    QFETCH(QString, marked);
    QFETCH(QString, saved);
    const qsizetype anchorMark = marked.indexOf(u'^');
    const qsizetype caretMark = marked.indexOf(u'@');
    const qsizetype caret = caretMark - (anchorMark >= 0 && anchorMark < caretMark ? 1 : 0);
    const qsizetype anchor = anchorMark < 0 ? caret : anchorMark - (caretMark < anchorMark ? 1 : 0);
    const QString text = QString(marked).remove(u'^').remove(u'@');

    const QString root = m_dir.filePath(u"rename-"_qs + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    QDir().mkpath(root);
    QVERIFY(write(root + u"/alpha.md"_qs, "# Alpha\n"));
    QVERIFY(write(root + u"/note.md"_qs, text.toUtf8()));
    Window w;
    w.model()->openVault(root, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
    const auto noteAt = [&](const QString& path) {
        for (const VaultNoteRef& note : w.model()->vaultNotes()) {
            if (note.relativePath == path)
                return note;
        }
        return VaultNoteRef{};
    };
    w.model()->openNote(noteAt(u"note.md"_qs), true);
    EditorTextView* view = w.content()->editor()->textView();
    QTRY_COMPARE(view->documentText(), text);
    view->setFocus();
    QTextCursor cursor(view->document());
    cursor.setPosition(view->toEditorPosition(anchor));
    cursor.setPosition(view->toEditorPosition(caret), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    TestFiles::drain();

    w.model()->renameNote(noteAt(u"alpha.md"_qs), u"beta"_qs);
    TestFiles::drain();
    QTRY_VERIFY(QFileInfo::exists(root + u"/beta.md"_qs));
    QTRY_VERIFY(!w.model()->vaultFileOperations().isRewritingLinks());
    QTRY_VERIFY(w.text().contains(u"[[beta]]"_qs));
    QVERIFY(!w.text().contains(u"alpha"_qs));
    QCOMPARE(view->documentText(), w.text());
    const QString withNewLinks = w.text();
    view->setFocus();
    QTest::keyClicks(view, u"Q"_qs);
    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QTRY_COMPARE(readAll(root + u"/note.md"_qs), saved.toUtf8());
    QVERIFY2(w.asker.errors.isEmpty(), qPrintable(w.asker.errors.join(u'\n')));
    // Undo takes back the key, never the links: they are no step of the history.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!w.text().contains(u'Q'));
    QCOMPARE(w.text(), withNewLinks);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.text(), withNewLinks);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.text(), saved);
}

QUILLMERE_TEST_MAIN(TestWikilinkClicks)
} // namespace tst_wikilinkclicks
#include "tst_wikilinkclicks.moc"
