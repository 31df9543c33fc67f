/*
 * Drives the scripting bridge and the built-in actions on a vault in a temporary folder, and
 * checks the document in the window as well as the files on disk. The tests share one view model
 * and one vault, so notes made by one test are still there for the next, and withoutWindow, which
 * drops the model, has to stay last. The text tests put a note into the window with showText,
 * change it through the bridge and compare frontDocumentContent. For such edits
 * wholeMappingReplacing works out the expected text by mapping the whole note, and a randomized
 * test holds ScriptedTextEdit against it.
 */
#include <QTest>

#include "automation/actionrunner.h"
#include "automation/builtinactions.h"
#include "automation/scriptingbridge.h"
#include "automationtesting.h"
#include "automation/scriptedtextedit.h"
#include "documents/documentanalyzer.h"
#include "documents/textedit.h"
#include "editor/editortextmapping.h"
#include "settings/l10n.h"
#include "scriptingvaulttest.h"
#include "settings/appsettings.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

namespace tst_scriptingbridge {

using Existing = ScriptingBridge::ExistingNote;

namespace {

// The note's text after a script replaced `range` with `sent`, by way of the editor's
// mapping of the whole note: the script's text in the editor's form, its separators
// keeping the breaks of the lines it replaces when it sends as many, else taking the
// note's most common one, and CR and LF brought together mended as the editor mends them.
QString wholeMappingReplacing(const QString& document, TextRange range, const QString& sent)
{
    using Break = EditorTextMapping::Break;
    EditorTextMapping mapping(document);
    // A range outside the text is clamped, not refused: in a note of 3 characters, location 2 and
    // length 50 become 2 to 3, and a location past the end becomes an insertion at the end.
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, document.size());
    const qsizetype to = std::clamp<qsizetype>(range.location + range.length, from, document.size());
    // Without a line break in the note there is no kind to follow, so the sent text goes in
    // unchanged.
    if (mapping.style() == EditorTextMapping::Style::none) {
        // Editor offset 0 lies after a byte order mark. For a mark followed by "title" and an
        // insertion at 0, start becomes 1 and the mark stays first; the max in the length then
        // gives 1 - 1 = 0 where `to` lies before start.
        const qsizetype start = std::max(from, mapping.toDocumentOffset(0));
        return QString(document).replace(start, std::max(to, start) - start, sent);
    }
    const qsizetype start = mapping.toEditorOffset(from);
    const qsizetype end = std::max(start, mapping.toEditorOffset(to));
    // The sent text as the editor holds it: a separator for each line break, no soft
    // breaks, a byte order mark it begins with kept as a character.
    const bool sentMark = sent.startsWith(QChar::ByteOrderMark);
    QString form = sentMark ? QString(QChar::ByteOrderMark) : QString();
    // Starts at 1 after a mark, which is in the form already. The second value found is the length
    // of the break, so CR LF is stepped over whole and adds one separator: "a\r\nb" becomes three
    // characters.
    for (qsizetype i = sentMark ? 1 : 0; i < sent.size();) {
        if (const auto found = EditorTextMapping::breakAt(sent, i)) {
            form += EditorTextMapping::blockSeparator;
            i += found->second;
        } else {
            form += sent[i++];
        }
    }
    // The kinds of the breaks in the replaced stretch, in order. The separators counted before its
    // two ends are the indexes into breaks(). Soft breaks are left out because the sent form has
    // none, and counting them would upset the comparison below.
    QList<Break> kept;
    for (qsizetype i = mapping.separatorCountBefore(start); i < mapping.separatorCountBefore(end); ++i)
        if (mapping.breaks().at(i) != Break::soft)
            kept.append(mapping.breaks().at(i));
    // Kinds can be handed on one for one only when the numbers agree. "a\r\nb" replaced by "c\nd"
    // has one break on either side and keeps its CR LF; "x\ny\nz" would bring two, so the list is
    // emptied and the note's common kind is used.
    if (kept.size() != form.count(EditorTextMapping::blockSeparator))
        kept.clear();
    mapping.replaceEditorText(start, end - start, form, kept);
    // A CR that now stands directly before an LF would read as a single break. Turning one of the
    // two into CR LF keeps them apart: "a\rb\nc" without its "b" becomes "a\r\r\nc", still two
    // breaks. Each step swaps one separator for one, so the remaining offsets stay valid.
    for (const qsizetype at : mapping.crLfPairsToMend(start, start + form.size()))
        mapping.replaceEditorText(at, 1, QString(EditorTextMapping::blockSeparator), {Break::crlf});
    return mapping.documentText();
}

} // namespace

// The bridge's operations and the built-in actions, on a small vault in one window.
class TestScriptingBridge : public ScriptingVaultTest {
    Q_OBJECT

    ScriptingBridge& bridge() { return ScriptingBridge::shared(); }

private slots:
    // The outside folder lies beside the vault, so a note made through the link would leave it.
    // "C#" has to exist beforehand for the row in which an existing folder holds a character that
    // new names may not have.
    void initTestCase()
    {
        TestEnvironment::isolate();
        m_vault = m_root.filePath("Vault");
        QVERIFY(QDir().mkpath(m_vault + "/sub"));
        QVERIFY(QDir().mkpath(m_vault + "/C#"));
        QVERIFY(QDir().mkpath(m_root.filePath("outside")));
        QVERIFY(QFile::link(m_root.filePath("outside"), m_vault + "/link"));
        openVault();
        QVERIFY(m_model->activeVault());
    }

    void makeNewNote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("created"); // relative to the vault; empty: refused
        // The key of the message a refused name gets from the rule every new name follows;
        // empty: none, or another.
        QTest::addColumn<QString>("messageKey");
        const QString invalid = u"workspace.vault.invalid_name"_qs;
        const QString link = u"workspace.vault.link_character_name"_qs;
        QTest::newRow("extension added") << "Idea" << "Idea.md" << QString();
        QTest::newRow("markdown kept") << "Idea.markdown" << "Idea.markdown" << QString();
        QTest::newRow("capital MD kept") << "Other.MD" << "Other.MD" << QString();
        // Another extension is not replaced but taken as part of the name.
        QTest::newRow("txt gets md") << "Idea.txt" << "Idea.txt.md" << QString();
        QTest::newRow("existing sub-folder") << "sub/Inner" << "sub/Inner.md" << QString();
        // The folder is not created on the way, and the call is refused.
        QTest::newRow("missing sub-folder") << "nosuch/Inner" << "" << QString();
        QTest::newRow("parent") << "../x" << "" << invalid;
        // Begins in a folder that exists and still ends one level above the vault.
        QTest::newRow("parent inside") << "sub/../../x" << "" << invalid;
        QTest::newRow("absolute") << m_root.filePath("abs") << "" << invalid;
        // The name itself has no ".." in it; only following the link shows that it leads outside.
        QTest::newRow("link out of the vault") << "link/x" << "" << QString();
        // Names no new note may have, whoever makes it (the quick switcher, the sidebar
        // or a script): one rule refuses them, with one message.
        QTest::newRow("empty") << "" << "" << invalid;
        QTest::newRow("line break") << "two\nlines" << "" << invalid;
        QTest::newRow("tab") << "a\tb" << "" << invalid;
        // U+202E shows the text after it from right to left, so this name would look like
        // "invoiceexe.pdf" while ending in ".exe".
        QTest::newRow("right-to-left override") << QString("invoice") + QChar(0x202E) + "fdp.exe" << "" << invalid;
        QTest::newRow("dot") << "." << "" << invalid;
        QTest::newRow("dot dot") << ".." << "" << invalid;
        QTest::newRow("folder only") << "sub/" << "" << invalid;
        QTest::newRow("hidden") << ".hidden" << "" << invalid;
        QTest::newRow("hidden in a sub-folder") << "sub/.x" << "" << invalid;
        // A name a link cannot hold ("[[Idea #2]]" links to a heading of "Idea").
        QTest::newRow("number sign") << "Idea #2" << "" << link;
        QTest::newRow("vertical bar") << "a|b" << "" << link;
        QTest::newRow("brackets") << "[a]" << "" << link;
        QTest::newRow("caret") << "a^b" << "" << link;
        QTest::newRow("number sign in a sub-folder") << "sub/Idea #2" << "" << link;
        // An existing folder's name is no new name.
        QTest::newRow("existing folder with a number sign") << "C#/Inner" << "C#/Inner.md" << QString();
    }
    void makeNewNote()
    {
        QFETCH(QString, name);
        QFETCH(QString, created);
        QFETCH(QString, messageKey);
        // Hidden entries are listed too, so a refused name that leaves any file behind in the
        // vault's top folder or in "sub" shows up as a difference.
        const auto entries = [this] {
            return QDir(m_vault).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                + QDir(m_vault + "/sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = entries();
        const QString path = bridge().makeNewNote(m_vault, name, "content");
        if (created.isEmpty()) {
            QCOMPARE(path, QString());
            QCOMPARE(entries(), before);
            if (!messageKey.isEmpty())
                QCOMPARE(bridge().lastFailure(), std::optional<QString>(L10n::f(messageKey, {name})));
        } else {
            QCOMPARE(path, m_vault + '/' + created);
            QCOMPARE(readAll(path), QByteArray("content"));
            QCOMPARE(m_model->document()->fileURL(), path);
        }
        // These are the places where the "..", link and absolute rows would have put their notes.
        // "../x" seen from the vault is x.md in m_root.
        QVERIFY(!QFileInfo::exists(m_root.filePath("x.md")));
        QVERIFY(!QFileInfo::exists(m_root.filePath("outside/x.md")));
        QVERIFY(!QFileInfo::exists(m_root.filePath("abs.md")));
    }

    void existingNote()
    {
        QVERIFY(TestFiles::writeFile(m_vault + "/Kept.md", "old"));
        // A note that brings content never discards it: it takes the next free name.
        QCOMPARE(bridge().makeNewNote(m_vault, "Kept", "new"), m_vault + "/Kept 2.md");
        // The free name is sought anew for each call: "Kept 2" is taken by now, so the number goes
        // on to 3.
        QCOMPARE(bridge().makeNewNote(m_vault, "Kept", "newer"), m_vault + "/Kept 3.md");
        QCOMPARE(readAll(m_vault + "/Kept.md"), QByteArray("old"));
        QCOMPARE(readAll(m_vault + "/Kept 2.md"), QByteArray("new"));
        // A note of the day is opened as it stands.
        QCOMPARE(bridge().makeNewNote(m_vault, "Kept", "other", Existing::open), m_vault + "/Kept.md");
        QCOMPARE(readAll(m_vault + "/Kept.md"), QByteArray("old"));
        // The note also comes to the front with its stored text; the "other" that was passed in is
        // dropped.
        QCOMPARE(m_model->document()->content(), QStringLiteral("old"));
    }

    void vaultIdentifiers()
    {
        const QString second = m_root.filePath("Second");
        AppSettings::shared().addRecentVault(second, "Notizen", std::nullopt, VaultEnumerationMode::lazyTree);
        // A vault can be given by its name as well as by its path, and case does not matter. An
        // unknown or empty name gives an empty path and does not fall back to the open vault.
        QCOMPARE(bridge().makeNewNote("NOTIZEN", "A", "x"), second + "/A.md");
        QCOMPARE(bridge().makeNewNote("Notes", "A", "x"), QString());
        QCOMPARE(bridge().makeNewNote("", "A", "x"), QString());
        QCOMPARE(bridge().vaultNames().count("Vault"), 1);
        QVERIFY(bridge().vaultNames().contains("Notizen"));
    }

    // A name written in decomposed form (as some systems store "é") is found by the
    // same name typed composed, and the other way round.
    void findNoteByCanonicalName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("query");
        // The composed é is one character, U+00E9; the decomposed one is an e followed by U+0301.
        // The same word is therefore 4 or 5 characters long, and a plain comparison finds the two
        // unequal.
        const QString composed = u"Caf\u00E9"_qs;
        const QString decomposed = u"Cafe\u0301"_qs;
        QTest::newRow("decomposed name, composed query") << decomposed << composed;
        QTest::newRow("composed name, decomposed query") << composed << decomposed;
        QTest::newRow("other case") << decomposed << u"CAF\u00C9"_qs;
    }
    void findNoteByCanonicalName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, query);
        const QList<VaultNoteRef> before = m_model->vaultNotes();
        const QString path = m_vault + "/sub/" + stored + " Menu.md";
        // The list is made up, with no files behind it. "Other" stands first, so returning just
        // the first note would fail, and the query is only the beginning of the wanted name,
        // without " Menu".
        m_model->setVaultNotes({VaultNoteRef{"path:sub/Other.md", "Other", "sub/Other.md", m_vault + "/sub/Other.md"},
                                VaultNoteRef{"path:sub/" + stored + " Menu.md", stored + " Menu",
                                             "sub/" + stored + " Menu.md", path}});
        const QString found = bridge().findNote(query);
        // Put back before the comparison, because QCOMPARE returns on failure and later tests
        // would then work on the made-up list.
        m_model->setVaultNotes(before);
        QCOMPARE(found, path);
    }

    void replaceSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::newRow("selected word") << "Hello world!" << 6 << 5 << "there"
                                       << "Hello there!";
        QTest::newRow("caret inserts") << "Hello world!" << 5 << 0 << ","
                                       << "Hello, world!";
        QTest::newRow("all") << "abc" << 0 << 3 << ""
                             << "";
        QTest::newRow("past the end clamped") << "abc" << 2 << 50 << "Z"
                                              << "abZ";
    }
    void replaceSelection()
    {
        QFETCH(QString, text);
        QFETCH(int, location);
        QFETCH(int, length);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        showText(text);
        // This is a copy of the tab. Setting the selection on it changes nothing in the window
        // until setActiveTab hands it back.
        WorkspaceTab tab = *m_model->activeTab();
        tab.setSelectedRange(TextRange{location, length});
        m_model->setActiveTab(tab);
        QVERIFY(bridge().replaceSelection(replacement));
        QCOMPARE(bridge().frontDocumentContent(), result);
        QVERIFY(bridge().frontDocumentModified());
    }

    // The text and word count a script reads include the edits the document has noted
    // and not yet laid onto its text; the text is put together away from the window,
    // and the document takes it (nothing is left to lay on). Figures the document
    // already holds for its text answer at once.
    void contentAndWordCountWithNotedEdits()
    {
        showText("first second third");
        MarkdownDocument& document = *m_model->document();
        // Offsets count in the text as edited so far. "second" stands at 6 with 6 characters; the
        // second edit then puts three characters in front of everything.
        document.updateContent(6, 6, u"2nd");
        document.updateContent(0, 0, u">> ");
        // Makes sure the edits are still waiting. If they were already laid on, the calls below
        // would prove nothing about noted edits.
        QVERIFY(!document.contentSnapshot().edits.isEmpty());
        QCOMPARE(awaitResult(bridge().frontDocumentContentLater()), QStringLiteral(">> first 2nd third"));
        QVERIFY(document.contentSnapshot().edits.isEmpty());
        // Four, because ">>" counts as a word beside "first", "2nd" and "third".
        QCOMPARE(awaitResult(bridge().frontDocumentWordCountLater()), 4);

        // The text is 18 characters long by now, so this appends at its end.
        document.updateContent(18, 0, u" fourth");
        QCOMPARE(awaitResult(bridge().frontDocumentWordCountLater()), 5);
        DocumentAnalyzer& analyzer = DocumentAnalyzer::of(document);
        // The spy is connected before the request, so the signal cannot be missed however soon it
        // comes.
        QSignalSpy analysed(&analyzer, &DocumentAnalyzer::analysed);
        analyzer.request();
        QTRY_VERIFY(!analysed.isEmpty());
        const QFuture<qint64> known = bridge().frontDocumentWordCountLater();
        // Checked without waiting: the analysis has just counted this text, so the future must
        // come back already finished.
        QVERIFY(known.isFinished());
        QCOMPARE(known.result(), 5);
        QCOMPARE(document.content(), QStringLiteral(">> first 2nd third fourth"));
    }

    // The caret is recorded as row and column; the insertion goes there, not to an
    // offset made of row * 10000 + column.
    void insertAtCaret()
    {
        showText("first line\nsecond line\nthird");
        // Rows and columns count from 1. Column 8 of row 2 is the place after the seven characters
        // of "second ".
        m_model->document()->setCursorRow(2);
        m_model->document()->setCursorColumn(8);
        m_model->document()->updateCursorPosition(2, 8);
        QVERIFY(bridge().insertAtCursor("[x]"));
        QCOMPARE(bridge().frontDocumentContent(), QStringLiteral("first line\nsecond [x]line\nthird"));
        // In contrast to the insertion, this replaces the whole text wherever the caret stands.
        QVERIFY(bridge().writeContent("whole"));
        QCOMPARE(bridge().frontDocumentContent(), QStringLiteral("whole"));
    }

    // The byte order mark a note begins with takes no column: the caret at row 1,
    // column 1 stands after it, and text inserted there leaves the mark first.
    void insertAtCaretAfterByteOrderMark_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("result");
        QTest::newRow("start of the first line") << 1 << 1 << u"\uFEFF[x]# T\r\nline\r\n"_qs;
        // Column 3 is the place after "# ". If the mark took a column, the text would land between
        // the number sign and the space.
        QTest::newRow("within the first line") << 1 << 3 << u"\uFEFF# [x]T\r\nline\r\n"_qs;
        // The line has three characters besides the mark, so column 4 is its end, before the CR
        // LF.
        QTest::newRow("end of the first line") << 1 << 4 << u"\uFEFF# T[x]\r\nline\r\n"_qs;
        QTest::newRow("second line") << 2 << 1 << u"\uFEFF# T\r\n[x]line\r\n"_qs;
    }
    void insertAtCaretAfterByteOrderMark()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, result);
        showText(u"\uFEFF# T\r\nline\r\n"_qs);
        m_model->document()->setCursorRow(row);
        m_model->document()->setCursorColumn(column);
        m_model->document()->updateCursorPosition(row, column);
        QVERIFY(bridge().insertAtCursor("[x]"));
        QCOMPARE(bridge().frontDocumentContent(), result);
    }

    // A script's text goes into the front document as the same change in the editor
    // would: the note's byte order mark stays first and once, line breaks of the text it
    // left keep their kinds, and those it puts in take the note's own; a note without a
    // line break takes the script's.
    void scriptTextKeepsMarkAndLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("location"); // of the selection replaced; -1: the whole text written
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("result");
        // The mark is neither doubled nor lost, and the LF that was sent stands for the CR LF
        // already there.
        QTest::newRow("mark sent with the text") << u"\uFEFFa\r\nb"_qs << -1 << 0 << u"\uFEFFa\nc"_qs
                                                 << u"\uFEFFa\r\nc"_qs;
        QTest::newRow("mark into a new document") << "" << -1 << 0 << u"\uFEFFa\r\nb\rc"_qs << u"\uFEFFa\r\nb\rc"_qs;
        QTest::newRow("one line keeps its mark") << u"\uFEFFtitle"_qs << -1 << 0 << "a\r\nb\rc"
                                                 << u"\uFEFFa\r\nb\rc"_qs;
        // Just the stretch that differs is replaced. Here that is the line "b" with its LF, so the
        // CR LF before it and the CR after it survive. Replacing everything would set two new
        // breaks against three old ones and lose their kinds.
        QTest::newRow("line removed") << "a\r\nb\nc\rd" << -1 << 0 << "a\nc\nd"
                                      << "a\r\nc\rd";
        QTest::newRow("line added") << "a\r\nb\r\n" << -1 << 0 << "a\nnew\nb\n"
                                    << "a\r\nnew\r\nb\r\n";
        // Next line (U+0085) and line separator (U+2028) are line breaks to the editor as well.
        // The sent text has a break in the same places, so nothing changes.
        QTest::newRow("next line and line separator kept") << u"a\u0085b\u2028c\r\n"_qs << -1 << 0 << "a\nb\nc\n"
                                                           << u"a\u0085b\u2028c\r\n"_qs;
        // The two emoji share their first surrogate, D83D, and differ in the second, DE00 and
        // DE03. A stretch cut at the first different code unit would begin inside the character.
        QTest::newRow("emoji changed") << u"x\U0001F600y\r\nz"_qs << -1 << 0 << u"x\U0001F603y\nz"_qs
                                       << u"x\U0001F603y\r\nz"_qs;
        // Kept apart, CR and LF would read back as one line break.
        QTest::newRow("line emptied between CR and LF") << "a\rb\nc" << -1 << 0 << "a\n\nc"
                                                        << "a\r\r\nc";
        // Offset 0 lies before the mark, but the text goes in after it, and its LF becomes the
        // note's CR LF.
        QTest::newRow("insert before the mark") << u"\uFEFFa\r\nb"_qs << 0 << 0 << "x\ny"
                                                << u"\uFEFFx\r\nya\r\nb"_qs;
        // The five code units are the mark, "a", CR, LF and "b". The mark stays although the
        // selection covers it.
        QTest::newRow("all selected") << u"\uFEFFa\r\nb"_qs << 0 << 5 << "c\nd"
                                      << u"\uFEFFc\r\nd"_qs;
        QTest::newRow("insert into one line") << u"\uFEFFtitle"_qs << 0 << 0 << "x\r\n"
                                              << u"\uFEFFx\r\ntitle"_qs;
        // LF is the most common break here, two of three, but a new LF right after the kept CR
        // would join with it. The new break therefore becomes CR LF.
        QTest::newRow("LF inserted after a CR") << "a\rb\nc\nd" << 2 << 0 << "\nx" << "a\r\r\nxb\nc\nd";
        // The mirrored case: the note's common break is CR, and the new one would stand right
        // before the kept LF. Again the inserted break becomes CR LF, and the LF after it is left
        // alone.
        QTest::newRow("CR inserted before an LF") << "a\nb\rc\rd" << 1 << 0 << "x\r" << "ax\r\n\nb\rc\rd";
        QTest::newRow("line emptied by a selection") << "a\rb\nc" << 2 << 1 << "" << "a\r\r\nc";
        // Offset 2 lies between CR and LF. A break is not split, so it goes as a whole together
        // with the "b", and the "x" follows directly on the "a".
        QTest::newRow("selection within a CR LF") << "a\r\nb\nc" << 2 << 2 << "x" << "ax\nc";
        // Two CR and two LF: the tie goes to the CR because it comes first in the note.
        QTest::newRow("equally common, first seen wins") << "a\rb\nc\rd\ne" << 0 << 0 << "x\ny"
                                                         << "x\rya\rb\nc\rd\ne";
        // One break replaced by one break, so the U+2028 keeps its place although an LF was sent.
        QTest::newRow("line separator kept in place") << u"a\u2028b"_qs << 1 << 1 << "\n" << u"a\u2028b"_qs;
        // U+FDD0 does not get into the note as a character; it is taken as a line break and
        // written in the note's kind, LF.
        QTest::newRow("frame marker sent") << "a\nb" << 1 << 0 << u"\uFDD0"_qs << "a\n\nb";
    }
    void scriptTextKeepsMarkAndLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(int, location);
        QFETCH(int, length);
        QFETCH(QString, sent);
        QFETCH(QString, result);
        showText(text);
        if (location < 0) {
            QVERIFY(bridge().writeContent(sent));
        } else {
            WorkspaceTab tab = *m_model->activeTab();
            tab.setSelectedRange(TextRange{location, length});
            m_model->setActiveTab(tab);
            QVERIFY(bridge().replaceSelection(sent));
        }
        QCOMPARE(bridge().frontDocumentContent(), result);
    }

    // A script's edit of a stretch is found from the text around it alone: the same text
    // as the editor's mapping of the whole note gives, on notes of every kind of line
    // break, a byte order mark, frame markers and long lines, for edits anywhere.
    void scriptedEditMatchesTheWholeTextMapping()
    {
        // CR and LF are also separate pieces, so they can meet by chance, within a text or at the
        // edge of an edit, where the mending is needed.
        const QStringList pieces{u"a"_qs,  u"bc "_qs, u"\n"_qs,     u"\r"_qs,      u"\r\n"_qs,
                                 u"\u0085"_qs, u"\u2028"_qs, u"\u2029"_qs, u"\uFDD0"_qs, u"\U0001F600"_qs};
        // The seed is fixed, so every run goes through the same 4000 cases and a failure can be
        // repeated.
        std::mt19937 random(117u);
        const auto randomText = [&](int count) {
            QString text;
            for (int i = 0; i < count; ++i)
                text += pieces.at(int(random() % pieces.size()));
            return text;
        };
        for (int round = 0; round < 4000; ++round) {
            QString document = randomText(int(random() % 14));
            if (random() % 5 == 0)
                document.prepend(QChar::ByteOrderMark);
            // One note in twenty gets a run of letters longer than softBreakWidth, so that the
            // mapping has soft breaks to deal with.
            if (random() % 20 == 0)
                document.insert(document.size() / 2, QString(EditorTextMapping::softBreakWidth + 7, u'w'));
            QString sent = randomText(int(random() % 5));
            if (random() % 10 == 0)
                sent.prepend(QChar::ByteOrderMark);
            // Gives 0 up to size + 1, one place past the end, so that the clamping is tried too.
            // The + 2 also keeps the divisor above zero for an empty note.
            const qsizetype location = qsizetype(random() % (document.size() + 2));
            const qsizetype length = qsizetype(random() % 4);
            const TextRange range{location, length};
            const QString expected = wholeMappingReplacing(document, range, sent);
            // No edit means that the text stays as it is, so the note itself is then the result to
            // compare.
            const std::optional<TextEdit> edit = ScriptedTextEdit::replacing(document, range, sent);
            const QString result = edit ? TextEdits::applied(document, {*edit}) : document;
            // The inputs are random and the comparison prints just the two texts, so the case is
            // written out before QCOMPARE leaves the test.
            if (result != expected)
                qWarning() << "note" << document << "range" << location << length << "sent" << sent;
            QCOMPARE(result, expected);
            // An edit that changes nothing counts as a mistake too: there must be one exactly when
            // the text differs.
            QCOMPARE(edit.has_value(), expected != document);
        }
    }

    void exports_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("start");
        // The format is taken in any case, as "PDF" and "Docx" show. The last column holds the
        // first bytes of the file: a docx is a zip archive and begins with "PK". The html row
        // leaves it empty and is checked by its text.
        QTest::newRow("pdf") << "PDF" << m_root.filePath("out.pdf") << true << QByteArray("%PDF");
        QTest::newRow("html") << "html" << m_root.filePath("out.html") << true << QByteArray();
        QTest::newRow("docx") << "Docx" << m_root.filePath("out.docx") << true << QByteArray("PK");
        QTest::newRow("relative path") << "pdf"
                                       << "relative.pdf" << false << QByteArray();
        QTest::newRow("other format") << "md" << m_root.filePath("out.md") << false << QByteArray();
    }
    void exports()
    {
        QFETCH(QString, format);
        QFETCH(QString, path);
        QFETCH(bool, written);
        QFETCH(QByteArray, start);
        showText("# Exported\n\nUnique words here.");
        // The answer and the disk must agree: a refused export may not leave a file, and a
        // reported one must be there.
        QCOMPARE(awaitResult(bridge().exportFrontDocument(format, path)), written);
        QCOMPARE(QFileInfo::exists(path), written);
        if (written) {
            const QByteArray bytes = readAll(path);
            QVERIFY(bytes.startsWith(start));
            if (format == "html")
                QVERIFY(bytes.contains("Unique words here."));
        }
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("relative.pdf")));
    }

    void dailyNote()
    {
        const ActionResult first = awaitResult(ActionRunner::run("daily-note", {}));
        QVERIFY2(first.success, qPrintable(first.message));
        QCOMPARE(first.message, QStringLiteral("Tagesnotiz angelegt"));
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(first.detail, m_vault + '/' + date + ".md");
        const QByteArray text = readAll(*first.detail);
        // The value after "date: " is left open; the check picks up again at the type line.
        QVERIFY(text.startsWith("---\ntitle: Daily Note " + date.toUtf8() + "\ndate: "));
        QVERIFY(text.contains("\ntype: daily\n---\n\n# " + date.toUtf8() + " \u2014 "));
        // The file is changed between the two runs. The second run has to find today's note and
        // open it, with the same result as the first, and leave the edited text alone.
        QVERIFY(TestFiles::writeFile(*first.detail, "edited"));
        const ActionResult second = awaitResult(ActionRunner::run("daily-note", {}));
        QCOMPARE(second, first);
        QCOMPARE(readAll(*first.detail), QByteArray("edited"));
    }

    void meetingNote()
    {
        // A title of nothing but blanks counts as missing, and no note is made.
        const ActionResult missing = awaitResult(ActionRunner::run("meeting-note", {{"title", " \t "}}));
        QCOMPARE(missing, ActionResult::failure("Titel fehlt"));
        const ActionResult made =
            awaitResult(ActionRunner::run("meeting-note", {{"title", "Review: Q3"}, {"attendees", "Anna, Ben"}}));
        QVERIFY(made.success);
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        // The title goes into the file name in lower case, with a hyphen for the colon and space:
        // "Review: Q3" becomes "review-q3".
        QCOMPARE(made.detail, m_vault + '/' + date + "-review-q3.md");
        QCOMPARE(m_model->document()->fileURL(), made.detail);
        const QString text = QString::fromUtf8(readAll(*made.detail));
        // The title is quoted because a colon followed by a space would otherwise start a new
        // value in YAML. The attendees, one string with commas, become a list.
        QVERIFY2(text.startsWith("---\ntitle: \"Review: Q3\"\ndate: " + date
                                 + "\ntype: meeting\nattendees: [Anna, Ben]\n---\n"),
                 qPrintable(text));
    }

    void voiceNote()
    {
        QGuiApplication::clipboard()->setText(QString());
        QCOMPARE(awaitResult(ActionRunner::run("voice-to-note", {})),
                 ActionResult::failure("Kein Transkript im Clipboard"));
        QGuiApplication::clipboard()->setText("Einkaufsliste für Samstag: Brot und Käse");
        // Whether there is a clipboard shows only when text set on it is read back. The empty case
        // above needs none, so it has already been checked by then.
        if (QGuiApplication::clipboard()->text().isEmpty())
            QSKIP("This platform has no clipboard");
        const ActionResult made = awaitResult(ActionRunner::run("voice-to-note", {}));
        QVERIFY(made.success);
        // The name is made of the first five words, in lower case and joined by hyphens; the colon
        // goes, the ü stays. The whole transcript still goes into the note, as the next check
        // shows.
        QCOMPARE(made.detail, m_vault + "/einkaufsliste-für-samstag-brot-und.md");
        QVERIFY(readAll(*made.detail).endsWith("---\n\nEinkaufsliste für Samstag: Brot und Käse"));
    }

    void frontmatterValidator()
    {
        // Two lines that must not pass for a title: "subtitle:", which merely ends in the word,
        // and a "title:" that stands in the body after the closing dashes.
        showText("---\nsubtitle: x\n---\ntitle: in the body\n");
        m_model->updateTitle("Plan.md");
        const ActionResult result = awaitResult(ActionRunner::run("frontmatter-validator", {}));
        QCOMPARE(result.message, QStringLiteral("Frontmatter ergänzt"));
        QCOMPARE(result.detail, QStringLiteral("title, created, tags"));
        // The field that was there keeps its place, and the missing ones follow it.
        QVERIFY(bridge().frontDocumentContent().startsWith("---\nsubtitle: x\ntitle: Plan\ncreated: "));
        // A second run on the repaired note finds nothing missing, so the check does not add its
        // fields again.
        QCOMPARE(awaitResult(ActionRunner::run("frontmatter-validator", {})).message,
                 QStringLiteral("Frontmatter ist vollständig"));
    }

    // The title the check adds is the note's file name without its extension, dots
    // within the name kept (a hierarchy of "project.plan" notes, a version number).
    void frontmatterTitleOfNoteWithDots_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("hierarchy") << "project.plan.md" << "project.plan";
        // Cutting at the first dot would give "Release 2"; just the last extension goes.
        QTest::newRow("version") << "Release 2.5 notes.markdown" << "Release 2.5 notes";
        QTest::newRow("no dot") << "Plain.md" << "Plain";
    }
    void frontmatterTitleOfNoteWithDots()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        const QString path = m_vault + "/sub/" + file;
        QVERIFY(TestFiles::writeFile(path, "body"));
        QVERIFY(bridge().openDocument(path));
        const ActionResult result = awaitResult(ActionRunner::run("frontmatter-validator", {}));
        QCOMPARE(result.message, QStringLiteral("Frontmatter ergänzt"));
        const QString content = bridge().frontDocumentContent();
        // This note has no frontmatter at all, so a new block is put in front of its text.
        QVERIFY2(content.startsWith("---\ntitle: " + title + "\ncreated: "), qPrintable(content));
    }

    void currentPdf()
    {
        showText("# PDF\n\ntext");
        const QString target = m_root.filePath("current.pdf");
        const ActionResult made = awaitResult(ActionRunner::run("current-pdf", {{"targetPath", target}}));
        QCOMPARE(made, ActionResult::ok("PDF exportiert", target));
        QVERIFY(readAll(target).startsWith("%PDF"));
        // A relative target is refused, and the detail returns the path as it was given.
        const ActionResult relative = awaitResult(ActionRunner::run("current-pdf", {{"targetPath", "rel.pdf"}}));
        QCOMPARE(relative, ActionResult::failure("PDF-Export fehlgeschlagen", "rel.pdf"));
    }

    // Without a target the PDF goes to the desktop folder the user dirs name, and where
    // there is none (many Linux desktops have no ~/Desktop), to the home folder.
    void currentPdfWithoutTarget_data()
    {
        QTest::addColumn<QString>("userDirs"); // user-dirs.dirs' line; empty: no file
        QTest::addColumn<QString>("makeFolder"); // relative to the home folder
        QTest::addColumn<QString>("expectedFolder"); // relative to the home folder
        QTest::newRow("no user dirs, no Desktop") << "" << "" << "";
        QTest::newRow("no user dirs, Desktop") << "" << "Desktop" << "Desktop";
        QTest::newRow("named and there") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"" << "Schreibtisch"
                                         << "Schreibtisch";
        // The file names a folder that does not exist, while ~/Desktop does. The named folder
        // still counts, so the PDF goes to the home folder and not to ~/Desktop.
        QTest::newRow("named but missing") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"" << "Desktop" << "";
    }
    void currentPdfWithoutTarget()
    {
        QFETCH(QString, userDirs);
        QFETCH(QString, makeFolder);
        QFETCH(QString, expectedFolder);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Set up before the first change, so the variables are also put back when a check below
        // fails and returns early.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        qputenv("HOME", home.path().toLocal8Bit());
        // Has to move along with HOME: where XDG_CONFIG_HOME is set, it decides which
        // user-dirs.dirs is read.
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
        if (!userDirs.isEmpty())
            QVERIFY(TestFiles::writeFile(home.path() + "/.config/user-dirs.dirs", userDirs.toUtf8() + "\n"));
        if (!makeFolder.isEmpty())
            QVERIFY(QDir().mkpath(home.path() + '/' + makeFolder));

        showText("# PDF\n\ntext");
        const QString folder = expectedFolder.isEmpty() ? home.path() : home.path() + '/' + expectedFolder;
        QCOMPARE(BuiltinActions::defaultPdfFolder(), folder);
        const ActionResult made = awaitResult(ActionRunner::run("current-pdf", {}));
        QCOMPARE(made.message, QStringLiteral("PDF exportiert"));
        // A missing detail becomes an empty path, so the next check fails with its message and an
        // empty optional is not read.
        const QString written = made.detail.value_or(QString());
        QVERIFY2(written.startsWith(folder + '/') && written.endsWith(".pdf"), qPrintable(written));
        QVERIFY(readAll(written).startsWith("%PDF"));
    }

    // Each file is rendered from its own text, whatever the window shows; a file that
    // cannot be read counts as failed.
    void batchPdf()
    {
        const QString source = m_root.filePath("batch");
        // Neither of the two levels exists yet; the action has to make them.
        const QString target = m_root.filePath("batch-out/deeper");
        QVERIFY(TestFiles::writeFile(source + "/one.md", "# One\n\nalpha"));
        QVERIFY(TestFiles::writeFile(source + "/two.markdown", "# Two\n\nbeta"));
        // The bytes FF and FE cannot occur in UTF-8, so this is the one file that fails.
        QVERIFY(TestFiles::writeFile(source + "/bad.md", "\xff\xfe not utf-8"));
        // The batch takes lower-case extensions, so this file is passed over and not counted as an
        // error.
        QVERIFY(TestFiles::writeFile(source + "/skip.MD", "# caps"));
        QVERIFY(TestFiles::writeFile(source + "/skip.txt", "x"));
        showText("front text that is not in any file");
        const ActionResult result =
            awaitResult(ActionRunner::run("batch-pdf", {{"sourceFolder", source}, {"targetFolder", target}}));
        // One bad file turns the whole result into a failure, although the other two PDFs are
        // written.
        QCOMPARE(result, ActionResult::failure("Batch-Export: 2 ok, 1 Fehler", target));
        QVERIFY(readAll(target + "/one.pdf").startsWith("%PDF"));
        QVERIFY(readAll(target + "/two.pdf").startsWith("%PDF"));
        QVERIFY(readAll(target + "/one.pdf") != readAll(target + "/two.pdf"));
        QVERIFY(!QFileInfo::exists(target + "/bad.pdf"));
        QVERIFY(!QFileInfo::exists(target + "/skip.pdf"));

        QCOMPARE(awaitResult(ActionRunner::run("batch-pdf", {{"sourceFolder", m_root.filePath("none")}})),
                 ActionResult::failure("Quell-Ordner existiert nicht", m_root.filePath("none")));
        QVERIFY(TestFiles::writeFile(m_root.filePath("caps/Only.MD"), "x"));
        // With a capital extension as the sole candidate, the folder counts as having no Markdown
        // files.
        QCOMPARE(awaitResult(ActionRunner::run("batch-pdf", {{"sourceFolder", m_root.filePath("caps")}})),
                 ActionResult::failure("Keine Markdown-Dateien gefunden", m_root.filePath("caps")));
    }

    // "Plan.md" and "Plan.markdown" both make "Plan.pdf": the second would replace the
    // first's export while the batch counts both as done.
    void batchPdfWritesEachPdfOnce()
    {
        const QString source = m_root.filePath("twice");
        const QString target = m_root.filePath("twice-out");
        QVERIFY(TestFiles::writeFile(source + "/Plan.markdown", "# From markdown"));
        QVERIFY(TestFiles::writeFile(source + "/Plan.md", "# From md"));
        QVERIFY(TestFiles::writeFile(source + "/Other.md", "# Other"));
        const ActionResult result =
            awaitResult(ActionRunner::run("batch-pdf", {{"sourceFolder", source}, {"targetFolder", target}}));
        // Three sources make two names. One of the two "Plan" files is counted as an error, so the
        // figures still add up to three.
        QCOMPARE(result, ActionResult::failure("Batch-Export: 2 ok, 1 Fehler", target));
        QCOMPARE(QDir(target).entryList(QDir::Files, QDir::Name), QStringList({"Other.pdf", "Plan.pdf"}));
    }

    void weeklyStats()
    {
        QTemporaryDir vault;
        QVERIFY(TestFiles::writeFile(vault.filePath("b.md"), "drei kleine Wörter"));
        // Unlike the batch export, the report takes extensions in capitals. This file has 4 words
        // and b.md has 3, which gives 7 in 2 files; the average of 3.5 is written as 3.
        QVERIFY(TestFiles::writeFile(vault.filePath("A.MARKDOWN"), "eins zwei\nvier fünf"));
        QVERIFY(TestFiles::writeFile(vault.filePath("old.md"), "alt alt"));
        QVERIFY(TestFiles::writeFile(vault.filePath(".hidden.md"), "versteckt"));
        QVERIFY(TestFiles::writeFile(vault.filePath("c.md"), "\xff nicht utf-8"));
        QFile old(vault.filePath("old.md"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        // Eight days back puts the file outside the week. The file has to be open for its time to
        // be set.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime));
        old.close();
        // The report is about the open vault, so this test switches to its own and has to switch
        // back at the end, before the temporary folder goes and the next tests look for m_vault.
        m_model->openVault(vault.path(), VaultEnumerationMode::lazyTree);
        const ActionResult result = awaitResult(ActionRunner::run("weekly-stats", {}));
        QCOMPARE(result.message, QStringLiteral("Wort-Report: 2 Dateien, 7 Wörter"));
        const QString text = QString::fromUtf8(readAll(*result.detail));
        QVERIFY2(
            text.contains(
                "**Durchschnitt/Datei:** 3\n\n## Pro Datei\n\n- **A.MARKDOWN** — 4 Woerter\n- **b.md** — 3 Woerter\n"),
            qPrintable(text));
        QVERIFY(QFileInfo(*result.detail).fileName().startsWith("Weekly-Stats-"));
        m_model->openVault(m_vault, VaultEnumerationMode::lazyTree);
    }

    // A vault that is not bound to a cloud workspace is not mirrored, and the action
    // says so instead of reporting success.
    void mirrorSyncFailsWhenNothingSynced()
    {
        const ActionResult run = awaitResult(ActionRunner::run("tessaramind-sync", {}));
        QVERIFY(!run.success);
        QCOMPARE(awaitResult(bridge().syncVault()), false);
    }

    void unknownAndSkills()
    {
        // Action names are matched with their case, so this is not "daily-note". The detail
        // returns the name that was asked for.
        QCOMPARE(awaitResult(ActionRunner::run("Daily-Note", {})),
                 ActionResult::failure("Unbekannte Aktion", "Daily-Note"));
        // The prefix alone already leads to the search for a skill, so the message differs from
        // that for an unknown action.
        QCOMPARE(awaitResult(ActionRunner::run("skill:", {})), ActionResult::failure("Skill nicht gefunden"));
        // An empty detail is left out together with its dash.
        QCOMPARE(ActionRunner::replyText(ActionResult::ok("Fertig", QString())), QStringLiteral("ok: Fertig"));
        QCOMPARE(ActionRunner::replyText(ActionResult::failure("Nein", "/x")), QStringLiteral("fail: Nein — /x"));
    }

    // Last: with the window gone there is no document to act on.
    void withoutWindow()
    {
        // Qt Test runs the slots in the order they are declared, so a test placed after this one
        // would find no model. The bridge has to notice that the window is gone: its active view
        // model must be null, not a dangling pointer.
        m_model.reset();
        QCOMPARE(bridge().activeViewModel(), nullptr);
        QCOMPARE(bridge().frontDocumentContent(), QString());
        QVERIFY(!bridge().writeContent("x"));
        QVERIFY(!bridge().replaceSelection("x"));
        QVERIFY(!bridge().insertAtCursor("x"));
        QVERIFY(!awaitResult(bridge().saveFrontDocument()));
        // The calls that answer later must still finish without a document, with 0, an empty text
        // or false, or a waiting script would get no reply.
        QCOMPARE(awaitResult(bridge().frontDocumentWordCountLater()), 0);
        QCOMPARE(awaitResult(bridge().frontDocumentContentLater()), QString());
        QVERIFY(!awaitResult(bridge().exportFrontDocument("pdf", m_root.filePath("none.pdf"))));
        // The checks that need a document fail instead of reporting success.
        QCOMPARE(awaitResult(ActionRunner::run("frontmatter-validator", {})),
                 ActionResult::failure("Kein Dokument geöffnet"));
        QCOMPARE(awaitResult(ActionRunner::run("current-pdf", {})), ActionResult::failure("Kein Dokument geöffnet"));
        QCOMPARE(awaitResult(ActionRunner::run("tessaramind-sync", {})).success, false);
    }
};

QUILLMERE_TEST_MAIN(TestScriptingBridge)
} // namespace tst_scriptingbridge
#include "tst_scriptingbridge.moc"
