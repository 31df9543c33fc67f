/*
 * Pins down how WorkspaceViewModel maps files and notes to tabs: when opening something reuses,
 * replaces, activates or adds a tab, what closing and selecting do to the current document, and
 * which window is the scripting target. The tests drive the model through calls such as
 * loadDocument, openNote and ensureTab, then compare tab ids and document pointers: an equal id
 * shows that the tab was kept, an equal pointer that its document was. Notes supplies real files
 * with matching refs, and consistent() checks that active tab and current document agree. The
 * recent documents are shared settings, cleared before each test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "interfacelanguage.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_workspacetabs {

namespace {

using TestFiles::writeFile;

// A file that cannot be opened reads as empty, so an absent file and an empty one look alike.
// Callers that need the difference check for existence as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the ref by position, so the order has to follow the fields of VaultNoteRef. For root "/t"
// and name "A" the values are "path:A.md", "A", "A.md" and "/t/A.md". Equal arguments give equal
// refs, which lets tests build a ref again and compare it.
VaultNoteRef noteRef(const QString& root, const QString& name)
{
    return VaultNoteRef{u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, root + u'/' + name + u".md"_qs};
}

// A folder with the notes A, B and C, each holding a line of its own.
struct Notes {
    // Removes the folder when Notes is destroyed. The tests declare Notes before the model, so the
    // files outlive the window that shows them.
    QTemporaryDir dir;
    VaultNoteRef a, b, c;

    Notes()
    {
        // Each note holds its name as a heading, for example "# B\n" in B.md, and the tests
        // compare loaded content with exactly that.
        for (const QString& name : {u"A"_qs, u"B"_qs, u"C"_qs})
            writeFile(dir.filePath(name + u".md"_qs), "# " + name.toUtf8() + "\n");
        a = noteRef(dir.path(), u"A"_qs);
        b = noteRef(dir.path(), u"B"_qs);
        c = noteRef(dir.path(), u"C"_qs);
    }
    // The order A, B, C matters: nextUnopenedNote() is expected to follow it.
    QList<VaultNoteRef> all() const { return {a, b, c}; }
};

// Looks a tab up by id, since its position shifts when others close. The result -1 means the tab
// is gone, which closeTab() uses as its proof.
qsizetype indexOfTab(const WorkspaceViewModel& model, const QUuid& id)
{
    for (qsizetype i = 0; i < model.openTabs().size(); ++i) {
        if (model.openTabs()[i].id() == id)
            return i;
    }
    return -1;
}

// The document of the active tab is the current document, and the active tab exists.
bool consistent(const WorkspaceViewModel& model)
{
    const auto tab = model.activeTab();
    return tab && tab->document() == model.document();
}

} // namespace

class TestWorkspaceTabs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // Lets a test take the first recent document as the one it has just loaded.
    void init() { AppSettings::shared().setRecentDocuments({}); }

    void newWindowHasOnePinnedUntitledTab();

    void loadReusesTheEmptyUntitledTab_data();
    void loadReusesTheEmptyUntitledTab();
    void newDocumentAlwaysAddsATab();
    void loadOfAnOpenFileActivatesItsTab_data();
    void loadOfAnOpenFileActivatesItsTab();
    void loadOfAnUnchangedFileKeepsItsLineBreak();
    void loadInNewTabAddsASecondTab();
    void oneTabPerFileByAnySpelling_data();
    void oneTabPerFileByAnySpelling();
    void appendOrActivateFindsTheTab_data();
    void appendOrActivateFindsTheTab();

    void previewTab_data();
    void previewTab();
    void firstEditPinsThePreview();
    void openingAShownNoteKeepsItsEdits_data();
    void openingAShownNoteKeepsItsEdits();
    void unreadableNoteChangesNoTab();
    void previewBesideTheFirstTab();

    void closeTab_data();
    void closeTab();
    void selectTabShowsItsDocument();
    void selectTabOfAClosedTabDoesNothing();
    void setActiveTabKeepsTheDocument();

    void ensureTab();
    void ensureTabOfAnUnreadableNote_data();
    void ensureTabOfAnUnreadableNote();
    void nextUnopenedNote_data();
    void nextUnopenedNote();

    void scriptingTarget();
    void editingAnnouncesAChange();
};

void TestWorkspaceTabs::newWindowHasOnePinnedUntitledTab()
{
    WorkspaceViewModel model;
    QCOMPARE(model.openTabs().size(), 1);
    const WorkspaceTab tab = model.openTabs().first();
    QVERIFY(tab.isPinned());
    QVERIFY(!tab.noteRef());
    QCOMPARE(model.activeTabID(), std::optional<QUuid>(tab.id()));
    QCOMPARE(model.document(), tab.document());
    // Looked up by key instead of written out, so the check holds in whatever language is active.
    QCOMPARE(model.document()->title(), L10n::f(u"workspace.untitled_document"_qs));
    QVERIFY(model.document()->content().isEmpty());
    QVERIFY(!model.document()->fileURL());
    QVERIFY(!model.document()->isModified());
    QVERIFY(!model.isDirty());
    QVERIFY(!model.isLoading());
    QVERIFY(!model.errorMessage());
    QVERIFY(!model.externalChangeConflict());
    QVERIFY(model.documentProperties().isEmpty());
    QVERIFY(model.backlinks().isEmpty());
}

// A tab is taken over when its text is blank and it was never edited. Typing "x" and deleting it
// again leaves empty text but still counts as edited, so that row expects a second tab.
void TestWorkspaceTabs::loadReusesTheEmptyUntitledTab_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("reused");
    QTest::newRow("empty") << QString() << false << true;
    QTest::newRow("blank lines and tabs") << u" \n\t\r\n"_qs << false << true;
    QTest::newRow("text") << u"draft"_qs << false << false;
    QTest::newRow("edited back to empty") << QString() << true << false;
}

void TestWorkspaceTabs::loadReusesTheEmptyUntitledTab()
{
    QFETCH(QString, text);
    QFETCH(bool, edited);
    QFETCH(bool, reused);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"file.md"_qs);
    QVERIFY(writeFile(path, "# File\n"));
    WorkspaceViewModel model;
    const QUuid firstID = model.openTabs().first().id();
    // An edit goes through the model, as typing does. The other rows put their text straight into
    // the document, so that the text alone decides.
    if (edited) {
        model.updateContent(u"x"_qs);
        model.updateContent(text);
    } else {
        model.document()->setContent(text);
    }

    model.loadDocument(path);
    QVERIFY(!model.errorMessage());
    QCOMPARE(model.openTabs().size(), reused ? 1 : 2);
    // A reused tab keeps its id and merely shows another document; otherwise the loaded file is in
    // the last tab.
    QCOMPARE(*model.activeTabID(), reused ? firstID : model.openTabs().last().id());
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(path));
    QCOMPARE(model.document()->content(), u"# File\n"_qs);
    QVERIFY(model.activeTab()->isPinned());
    QVERIFY(consistent(model));
    QCOMPARE(AppSettings::shared().recentDocuments().value(0).path, path);
}

void TestWorkspaceTabs::newDocumentAlwaysAddsATab()
{
    WorkspaceViewModel model;
    model.updateContent(u"x"_qs);
    QVERIFY(model.isDirty());
    model.createNewDocument();
    // isDirty() speaks for the current document, so it turns false here although the first tab
    // still holds its unsaved "x".
    QVERIFY(!model.isDirty());
    // The active tab is now empty and untitled, just what loadDocument() would reuse, yet a third
    // tab is added.
    model.createNewDocument();
    QCOMPARE(model.openTabs().size(), 3);
    QCOMPARE(*model.activeTabID(), model.openTabs().last().id());
    QVERIFY(model.activeTab()->isPinned());
    QCOMPARE(model.document()->title(), L10n::f(u"workspace.untitled_document"_qs));
    QVERIFY(model.document()->content().isEmpty());
    QVERIFY(consistent(model));
}

void TestWorkspaceTabs::loadOfAnOpenFileActivatesItsTab_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("unmodified: the new text is shown") << false;
    QTest::newRow("modified: the edits stay") << true;
}

void TestWorkspaceTabs::loadOfAnOpenFileActivatesItsTab()
{
    QFETCH(bool, modified);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"file.md"_qs);
    QVERIFY(writeFile(path, "on disk\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    const QUuid fileTab = *model.activeTabID();
    const std::shared_ptr<MarkdownDocument> first = model.document();
    if (modified)
        model.updateContent(u"unsaved edit\n"_qs);
    // Changes the file behind the open tab, so its document and the disk differ when the path is
    // loaded again.
    QVERIFY(writeFile(path, "changed on disk\n"));
    model.createNewDocument();
    // The file took over the window's first tab, so the new document makes two tabs, not three.
    QCOMPARE(model.openTabs().size(), 2);

    model.loadDocument(path);
    QVERIFY(!model.errorMessage());
    QCOMPARE(model.openTabs().size(), 2);
    QCOMPARE(*model.activeTabID(), fileTab);
    QVERIFY(consistent(model));
    if (modified) {
        // With edits the document object itself stays. Without them the tab keeps its id but
        // receives a newly read document, so pointers taken before the load no longer match.
        QCOMPARE(model.document(), first);
        QCOMPARE(model.document()->content(), u"unsaved edit\n"_qs);
        QVERIFY(model.document()->isModified());
        // The disk copy changed meanwhile: saving the edits asks first.
        model.saveDocument();
        QVERIFY(model.externalChangeConflict());
        // While the conflict is open the save must not have written anything.
        QCOMPARE(readFile(path), QByteArray("changed on disk\n"));
    } else {
        QVERIFY(model.document() != first);
        QCOMPARE(model.document()->content(), u"changed on disk\n"_qs);
    }
}

// The line break a note was taken with stays when its unmodified tab takes the same
// text read again; a text changed on disk decides its own.
void TestWorkspaceTabs::loadOfAnUnchangedFileKeepsItsLineBreak()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"file.md"_qs);
    QVERIFY(writeFile(path, "no line break left"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    // The text contains no line break, so this value cannot be found again by reading the file and
    // has to be carried over from the old document.
    model.document()->setTypedLineBreak(u"\r"_qs);
    const std::shared_ptr<MarkdownDocument> first = model.document();
    model.createNewDocument();

    model.loadDocument(path);
    // The document is replaced even though the text is the same; otherwise the next check would
    // prove nothing.
    QVERIFY(model.document() != first);
    QCOMPARE(model.document()->typedLineBreak(), std::optional<QString>(u"\r"_qs));

    // Different text without a line break: the old "\r" must not be carried over, and nothing in
    // the new text supplies another.
    QVERIFY(writeFile(path, "written elsewhere"));
    model.createNewDocument();
    model.loadDocument(path);
    QCOMPARE(model.document()->content(), u"written elsewhere"_qs);
    QCOMPARE(model.document()->typedLineBreak(), std::nullopt);
}

void TestWorkspaceTabs::oneTabPerFileByAnySpelling_data()
{
    // How a file is opened: "file:" as from the command line, a second launch, the recent
    // documents or a link; "note:" as from the vault tree or the quick switcher; "ensure:"
    // as the split view and the scripting bridge do. Paths below a folder holding v (the
    // vault, with A.md), v-link (a link to v), alias.md (a link to v/A.md) and w/A.md.
    QTest::addColumn<QString>("first");
    // The number of tabs that show a file after both steps: 1 when the two spellings lead to the
    // same file, 2 when they do not.
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("fileTabs");
    QTest::newRow("file, then the note of a vault opened through a link")
        << u"file:v/A.md"_qs << u"note:v-link/A.md"_qs << 1;
    QTest::newRow("file through the link, then the note") << u"file:v-link/A.md"_qs << u"note:v/A.md"_qs << 1;
    QTest::newRow("note, then the file through the link") << u"note:v-link/A.md"_qs << u"file:v/A.md"_qs << 1;
    QTest::newRow("file, then the file through the link") << u"file:v/A.md"_qs << u"file:v-link/A.md"_qs << 1;
    QTest::newRow("file, then a link to the file") << u"file:v/A.md"_qs << u"file:alias.md"_qs << 1;
    QTest::newRow("file, then its note's tab ensured") << u"file:v/A.md"_qs << u"ensure:v-link/A.md"_qs << 1;
    // Guards against matching by file name alone: both paths end in A.md but are different files.
    QTest::newRow("another file of the same name") << u"file:v/A.md"_qs << u"note:w/A.md"_qs << 2;
}

void TestWorkspaceTabs::oneTabPerFileByAnySpelling()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, fileTabs);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"v"_qs) && QDir(dir.path()).mkpath(u"w"_qs));
    QVERIFY(writeFile(dir.filePath(u"v/A.md"_qs), "# A\n"));
    QVERIFY(writeFile(dir.filePath(u"w/A.md"_qs), "# other A\n"));
    // The second argument is the name of the link, the first is what it points to.
    QVERIFY(QFile::link(dir.filePath(u"v"_qs), dir.filePath(u"v-link"_qs)));
    QVERIFY(QFile::link(dir.filePath(u"v/A.md"_qs), dir.filePath(u"alias.md"_qs)));

    WorkspaceViewModel model;
    const auto open = [&](const QString& how) {
        // Splits at the first colon: "note:v-link/A.md" gives the kind "note" and the path
        // "v-link/A.md" below the temporary folder.
        const qsizetype colon = how.indexOf(u':');
        const QString path = dir.filePath(how.mid(colon + 1));
        const QString kind = how.left(colon);
        // The path is passed on as spelled, with links unresolved, so recognising the file is left
        // to the model.
        const VaultNoteRef ref{u"path:A.md"_qs, u"A"_qs, u"A.md"_qs, path};
        if (kind == u"file")
            model.loadDocument(path);
        else if (kind == u"note")
            model.openNote(ref, true);
        else
            QVERIFY(model.ensureTab(ref));
    };
    open(first);
    QVERIFY(!model.errorMessage());
    // No row starts with "ensure:", which would leave another tab active, so this is the tab of
    // the file just opened.
    const QUuid firstTab = *model.activeTabID();
    const std::shared_ptr<MarkdownDocument> firstDocument = model.document();
    // Unsaved edits of the first tab are never beside a second copy of the file.
    model.updateContent(u"# A, edited\n"_qs);
    open(second);
    QVERIFY(!model.errorMessage());

    // Counts only tabs with a file, because openNote() leaves the window's untitled tab standing.
    // Starting with a note gives two tabs, of which one counts.
    int withFile = 0;
    for (const WorkspaceTab& tab : model.openTabs())
        withFile += tab.document()->fileURL() ? 1 : 0;
    QCOMPARE(withFile, fileTabs);
    // Whichever way the file was opened again, its tab has to be active with the same document and
    // the unsaved text. When the second step is "ensure:", that tab was active already.
    if (fileTabs == 1) {
        QCOMPARE(*model.activeTabID(), firstTab);
        QCOMPARE(model.document(), firstDocument);
        QCOMPARE(model.document()->content(), u"# A, edited\n"_qs);
        QVERIFY(consistent(model));
    }
}

void TestWorkspaceTabs::loadInNewTabAddsASecondTab()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"file.md"_qs);
    QVERIFY(writeFile(path, "text"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    QCOMPARE(model.openTabs().size(), 1);
    // Unlike loadDocument(), this adds a tab even for a file that is already open, and the two
    // tabs have separate documents.
    model.loadDocumentInNewTab(path);
    QCOMPARE(model.openTabs().size(), 2);
    QCOMPARE(*model.activeTabID(), model.openTabs().last().id());
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(path));
    QVERIFY(model.openTabs().first().document() != model.document());
    QVERIFY(consistent(model));

    // A named local, so it lives until the end of the function and covers the message checked
    // below.
    const InterfaceLanguage german(AppLanguage::de);
    model.loadDocumentInNewTab(dir.filePath(u"gone.md"_qs));
    // A failed load adds no tab, reports the error and ends the loading state.
    QCOMPARE(model.openTabs().size(), 2);
    QVERIFY(model.errorMessage()->contains(u"existiert nicht mehr unter"_qs));
    QVERIFY(!model.isLoading());
}

void TestWorkspaceTabs::appendOrActivateFindsTheTab_data()
{
    QTest::addColumn<bool>("byNote");
    QTest::newRow("by note id") << true;
    QTest::newRow("by file") << false;
}

void TestWorkspaceTabs::appendOrActivateFindsTheTab()
{
    QFETCH(bool, byNote);
    Notes notes;
    WorkspaceViewModel model;
    model.openNote(notes.a, true);
    const QUuid noteTab = *model.activeTabID();
    model.openNote(notes.b, true);
    // The untitled tab, A and B. B is active, so the call below has to switch back to A's tab.
    QCOMPARE(model.openTabs().size(), 3);

    // A second document object for the same file, as a caller that reads the file itself would
    // hold.
    auto read = MarkdownDocument::load(notes.a.absolutePath);
    QVERIFY(read.has_value());
    // Without a ref, the document's file is all that can lead to A's tab.
    model.appendOrActivateTab(*read, byNote ? std::optional<VaultNoteRef>(notes.a) : std::nullopt);
    QCOMPARE(model.openTabs().size(), 3);
    QCOMPARE(*model.activeTabID(), noteTab);
    // The tab takes over the document passed in. Its own one had no edits to lose.
    QCOMPARE(model.document(), *read);
    // Found by its file, the tab still shows its note.
    QCOMPARE(model.activeTab()->noteRef(), std::optional<VaultNoteRef>(notes.a));
    QVERIFY(consistent(model));
}

// Replacing needs all three conditions at once: the shown tab is a preview, it is unmodified, and
// the new note is opened by a single click. The first row meets them all, and each further row
// breaks exactly one.
void TestWorkspaceTabs::previewTab_data()
{
    QTest::addColumn<bool>("firstPinned");
    QTest::addColumn<bool>("firstModified");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("preview, clean, single click") << false << false << false << true;
    QTest::newRow("preview, modified, single click") << false << true << false << false;
    QTest::newRow("pinned, clean, single click") << true << false << false << false;
    QTest::newRow("preview, clean, double click") << false << false << true << false;
}

void TestWorkspaceTabs::previewTab()
{
    QFETCH(bool, firstPinned);
    QFETCH(bool, firstModified);
    QFETCH(bool, pinned);
    QFETCH(bool, replaced);
    Notes notes;
    WorkspaceViewModel model;
    model.openNote(notes.a, firstPinned);
    QCOMPARE(model.openTabs().size(), 2);
    const QUuid first = *model.activeTabID();
    QCOMPARE(model.activeTab()->isPinned(), firstPinned);
    const std::shared_ptr<MarkdownDocument> firstDocument = model.document();
    if (firstModified)
        model.updateTitle(u"Renamed"_qs); // modified without a text edit, so still a preview

    model.openNote(notes.b, pinned);
    QVERIFY(!model.errorMessage());
    // The untitled tab and A make two. Replacing A's preview keeps that number, and a tab of its
    // own for B makes three.
    QCOMPARE(model.openTabs().size(), replaced ? 2 : 3);
    QCOMPARE(model.activeTab()->noteRef(), std::optional<VaultNoteRef>(notes.b));
    QCOMPARE(model.document()->content(), u"# B\n"_qs);
    QCOMPARE(model.activeTab()->isPinned(), pinned);
    // A replaced preview keeps its tab id while note and document change, so an id alone does not
    // tell which note a tab shows.
    QCOMPARE(*model.activeTabID() == first, replaced);
    QVERIFY(consistent(model));
    if (!replaced) {
        const WorkspaceTab kept = model.openTabs()[indexOfTab(model, first)];
        QCOMPARE(kept.document(), firstDocument);
        QCOMPARE(kept.noteRef(), std::optional<VaultNoteRef>(notes.a));
    }
}

void TestWorkspaceTabs::firstEditPinsThePreview()
{
    Notes notes;
    WorkspaceViewModel model;
    model.openNote(notes.a, false);
    QVERIFY(!model.activeTab()->isPinned());
    // Pinning on the first edit is what keeps the next single click from replacing this tab. The
    // new front matter has to show up in the properties at once.
    model.updateContent(u"---\nstatus: draft\n---\n# A\n"_qs);
    QVERIFY(model.activeTab()->isPinned());
    QCOMPARE(model.documentProperties().size(), 1);
    QCOMPARE(model.documentProperties().first().key(), u"status"_qs);

    // The next single click opens a tab of its own.
    model.openNote(notes.b, false);
    // The untitled tab, the pinned A and the new preview of B.
    QCOMPARE(model.openTabs().size(), 3);
    QVERIFY(!model.activeTab()->isPinned());

    // A double click on the note shown in the preview pins it in place.
    const QUuid preview = *model.activeTabID();
    model.openNote(notes.b, true);
    QCOMPARE(model.openTabs().size(), 3);
    QCOMPARE(*model.activeTabID(), preview);
    QVERIFY(model.activeTab()->isPinned());
}

// A tab can gain its pin by being opened again but never loses it: the expected value is true when
// either of the two openings asked for a pin.
void TestWorkspaceTabs::openingAShownNoteKeepsItsEdits_data()
{
    QTest::addColumn<bool>("pinnedAtFirst");
    QTest::addColumn<bool>("pinnedAgain");
    QTest::addColumn<bool>("expectPinned");
    QTest::newRow("preview, single click") << false << false << false;
    QTest::newRow("preview, double click") << false << true << true;
    QTest::newRow("pinned, single click") << true << false << true;
}

void TestWorkspaceTabs::openingAShownNoteKeepsItsEdits()
{
    QFETCH(bool, pinnedAtFirst);
    QFETCH(bool, pinnedAgain);
    QFETCH(bool, expectPinned);
    Notes notes;
    WorkspaceViewModel model;
    model.openNote(notes.a, pinnedAtFirst);
    const QUuid tabA = *model.activeTabID();
    const std::shared_ptr<MarkdownDocument> documentA = model.document();
    model.updateTitle(u"Edited title"_qs); // an edit that leaves the pin as it is
    // Makes another tab active. A is modified, so it keeps its tab even in the rows where it is a
    // preview.
    model.openNote(notes.b, true);

    model.openNote(notes.a, pinnedAgain);
    QCOMPARE(*model.activeTabID(), tabA);
    // The same object, not a fresh read of the file, otherwise the edited title would be lost.
    QCOMPARE(model.document(), documentA);
    QCOMPARE(model.document()->title(), u"Edited title"_qs);
    QVERIFY(model.document()->isModified());
    QCOMPARE(model.activeTab()->isPinned(), expectPinned);
    QVERIFY(consistent(model));
}

void TestWorkspaceTabs::unreadableNoteChangesNoTab()
{
    Notes notes;
    WorkspaceViewModel model;
    model.openNote(notes.a, true);
    model.updateContent(u"edit"_qs);
    model.openNote(notes.b, true);
    const QUuid active = *model.activeTabID();
    // A copy of the list whose tabs share their documents with the model. It can reveal a changed
    // tab but not a changed text, so the text of A is checked separately below.
    const QList<WorkspaceTab> before = model.openTabs();
    // A's tab stays open with its unsaved edit while the file disappears. Opening the note again
    // then has to fail without touching that tab or the active one.
    QVERIFY(QFile::remove(notes.a.absolutePath));

    model.openNote(notes.a, true);
    QVERIFY(model.errorMessage());
    QVERIFY(model.errorMessage()->startsWith(u"Failed to open note: "_qs));
    QCOMPARE(*model.activeTabID(), active);
    QCOMPARE(model.openTabs(), before);
    QCOMPARE(model.openTabs()[1].document()->content(), u"edit"_qs);
}

void TestWorkspaceTabs::previewBesideTheFirstTab()
{
    Notes notes;
    WorkspaceViewModel model;
    const QUuid first = *model.activeTabID();
    // openNote() does not take over the empty untitled tab, whereas loadDocument() does.
    model.openNote(notes.a, false);
    QCOMPARE(model.openTabs().size(), 2);
    QCOMPARE(model.openTabs().first().id(), first);
    QVERIFY(!model.activeTab()->isPinned());
}

// When the active tab closes, the first of the remaining tabs becomes active: closing index 2 or 1
// leads to index 0, and closing index 0 leads to the former index 1. Closing an inactive tab
// leaves the active one as it is. The replacement flag matters only when no tab would remain, so
// the second row sets it and still expects two tabs.
void TestWorkspaceTabs::closeTab_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<bool>("replacement");
    QTest::addColumn<int>("expectTabs");
    QTest::addColumn<int>("expectActive"); // index in the tabs before closing; -1 none, -2 a new tab
    QTest::newRow("active third of three") << 3 << 2 << 2 << false << 2 << 0;
    QTest::newRow("active second of three") << 3 << 1 << 1 << true << 2 << 0;
    QTest::newRow("active first of three") << 3 << 0 << 0 << false << 2 << 1;
    QTest::newRow("inactive tab") << 3 << 2 << 0 << false << 2 << 2;
    QTest::newRow("only tab, replaced") << 1 << 0 << 0 << true << 1 << -2;
    QTest::newRow("only tab, not replaced") << 1 << 0 << 0 << false << 0 << -1;
}

void TestWorkspaceTabs::closeTab()
{
    QFETCH(int, tabs);
    QFETCH(int, active);
    QFETCH(int, closed);
    QFETCH(bool, replacement);
    QFETCH(int, expectTabs);
    QFETCH(int, expectActive);
    WorkspaceViewModel model;
    // Starts at 1 because the window already has its first tab.
    for (int i = 1; i < tabs; ++i)
        model.createNewDocument();
    // Taken before closing, so the indices of the data rows keep their meaning after tabs have
    // moved up.
    const QList<WorkspaceTab> before = model.openTabs();
    model.selectTab(before[active]);
    const std::shared_ptr<MarkdownDocument> closedDocument = before[closed].document();

    model.closeTab(before[closed], replacement);
    QCOMPARE(model.openTabs().size(), expectTabs);
    QCOMPARE(indexOfTab(model, before[closed].id()), -1);
    if (expectActive >= 0) {
        QCOMPARE(*model.activeTabID(), before[expectActive].id());
        QVERIFY(consistent(model));
    } else if (expectActive == -1) {
        QVERIFY(!model.activeTabID());
        // Without tabs there is no active id, yet document() still returns the closed document and
        // not null. consistent() would be false here, so it is not asked.
        QCOMPARE(model.document(), closedDocument);
    } else {
        QCOMPARE(model.openTabs().size(), 1);
        QCOMPARE(*model.activeTabID(), model.openTabs().first().id());
        QVERIFY(model.activeTab()->isPinned());
        QVERIFY(model.activeTab()->isEmptyUntitled());
        // The replacement has to be a fresh document, not the closed one in a new tab.
        QVERIFY(model.document() != closedDocument);
        QVERIFY(consistent(model));
    }
}

void TestWorkspaceTabs::selectTabShowsItsDocument()
{
    Notes notes;
    // Written before the note is first opened, so its front matter gives B one property while A
    // has none.
    QVERIFY(writeFile(notes.b.absolutePath, "---\ntags: x\n---\n# B\n"));
    WorkspaceViewModel model;
    model.openNote(notes.a, true);
    model.openNote(notes.b, false); // a preview
    // A copy of the tab, used below to select it again after another tab was active.
    const WorkspaceTab preview = *model.activeTab();
    model.selectTab(model.openTabs()[1]);
    QVERIFY(model.documentProperties().isEmpty());

    model.selectTab(preview);
    QCOMPARE(*model.activeTabID(), preview.id());
    QVERIFY(consistent(model));
    QCOMPARE(model.documentProperties().size(), 1);
    // Selecting a preview does not pin it; the edit that follows does.
    QVERIFY(!model.activeTab()->isPinned());
    model.updateContent(u"---\ntags: x\n---\n# B!\n"_qs);
    QVERIFY(model.activeTab()->isPinned());
    // The edit went to the document of the selected tab only.
    QCOMPARE(model.openTabs()[1].document()->content(), u"# A\n"_qs);
}

void TestWorkspaceTabs::selectTabOfAClosedTabDoesNothing()
{
    WorkspaceViewModel model;
    model.createNewDocument();
    // This copy stays usable after the tab is closed, but its id no longer belongs to any open
    // tab.
    const WorkspaceTab first = model.openTabs().first();
    model.closeTab(first, false);
    const QUuid active = *model.activeTabID();
    model.selectTab(first);
    QCOMPARE(*model.activeTabID(), active);
    QVERIFY(consistent(model));
}

void TestWorkspaceTabs::setActiveTabKeepsTheDocument()
{
    Notes notes;
    WorkspaceViewModel model;
    model.openNote(notes.a, false);
    // Keeps A's document under the id of the preview tab. Once B replaces the note in place, the
    // copy has the right id but an outdated document.
    const WorkspaceTab stale = *model.activeTab();
    model.openNote(notes.b, false); // replaces the preview's document in place
    model.updateContent(u"edit of B"_qs);

    WorkspaceTab changed = stale;
    changed.setScrollY(42);
    changed.setSelectedRange(TextRange{1, 2});
    // Takes scroll position and selection from the copy but not its document. Taking that too
    // would bring A back and drop the edit of B.
    model.setActiveTab(changed);
    QCOMPARE(model.activeTab()->scrollY(), 42.0);
    QVERIFY(model.activeTab()->selectedRange());
    QCOMPARE(model.activeTab()->document(), model.document());
    QCOMPARE(model.activeTab()->document()->content(), u"edit of B"_qs);

    const QList<WorkspaceTab> before = model.openTabs();
    // A tab with an unknown id and no tab at all are both ignored: nothing is added, and the list
    // stays equal.
    model.setActiveTab(WorkspaceTab(QUuid::createUuid(), std::nullopt, model.document()));
    model.setActiveTab(std::nullopt);
    QCOMPARE(model.openTabs(), before);
    QCOMPARE(model.openTabs().size(), 2);
}

void TestWorkspaceTabs::ensureTab()
{
    Notes notes;
    WorkspaceViewModel model;
    const QUuid active = *model.activeTabID();
    // Adds the note in a pinned tab behind the others and returns its id, while the user's active
    // tab stays in front.
    const std::optional<QUuid> id = model.ensureTab(notes.b);
    QVERIFY(id);
    QCOMPARE(model.openTabs().size(), 2);
    QCOMPARE(*model.activeTabID(), active);
    const WorkspaceTab tab = model.openTabs().last();
    QCOMPARE(tab.id(), *id);
    QVERIFY(tab.isPinned());
    QCOMPARE(tab.noteRef(), std::optional<VaultNoteRef>(notes.b));
    QCOMPARE(tab.document()->content(), u"# B\n"_qs);
    QCOMPARE(tab.document()->title(), notes.b.title);
    QCOMPARE(tab.document()->fileURL(), std::optional<QString>(notes.b.absolutePath));
    // Read with its checksum, so that a later change on disk is noticed before a save.
    QCOMPARE(tab.document()->lastKnownDiskChecksum(), std::optional<QString>(MarkdownDocument::checksum(u"# B\n"_qs)));
    // Asking again returns the existing tab's id, so callers may repeat the call freely.
    QCOMPARE(model.ensureTab(notes.b), id);
    QCOMPARE(model.openTabs().size(), 2);
}

void TestWorkspaceTabs::ensureTabOfAnUnreadableNote_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is removed
    // The bytes 0xFF and 0xFE never occur in UTF-8. Decoding them with replacement characters and
    // saving the result would destroy the original, so the note must not be opened at all.
    QTest::newRow("not UTF-8") << QByteArray("keep \xff\xfe these bytes");
    QTest::newRow("missing") << QByteArray();
}

void TestWorkspaceTabs::ensureTabOfAnUnreadableNote()
{
    QFETCH(QByteArray, bytes);
    Notes notes;
    if (bytes.isEmpty())
        QVERIFY(QFile::remove(notes.c.absolutePath));
    else
        QVERIFY(writeFile(notes.c.absolutePath, bytes));
    WorkspaceViewModel model;

    // Failure shows in two ways: no id is returned and errorMessage() is set. The window keeps
    // just its untitled tab.
    QVERIFY(!model.ensureTab(notes.c));
    QVERIFY(model.errorMessage());
    QVERIFY(model.errorMessage()->startsWith(u"Failed to open note: "_qs));
    QCOMPARE(model.openTabs().size(), 1);
    for (const WorkspaceTab& tab : model.openTabs())
        QVERIFY(tab.document()->fileURL() != std::optional<QString>(notes.c.absolutePath));
    // No save of this window can reach the file.
    model.saveDocument();
    // Also holds for the removed file, which reads as empty. The existence check on the next line
    // then shows that saving did not create it.
    QCOMPARE(readFile(notes.c.absolutePath), bytes);
    QCOMPARE(QFileInfo::exists(notes.c.absolutePath), !bytes.isEmpty());
}

// Notes without a tab come first, in the order of the vault's notes. When all are open, the first
// note whose tab is not excluded is returned: with tabs C, A, B that is A, not C, and with A
// excluded it is B. With every tab excluded there is none.
void TestWorkspaceTabs::nextUnopenedNote_data()
{
    QTest::addColumn<QStringList>("open"); // notes with a tab, in tab order
    QTest::addColumn<QStringList>("excluded"); // the notes whose tabs are excluded
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("none open") << QStringList() << QStringList() << u"A"_qs;
    QTest::newRow("first open") << QStringList{u"A"_qs} << QStringList() << u"B"_qs;
    QTest::newRow("all open") << QStringList{u"C"_qs, u"A"_qs, u"B"_qs} << QStringList() << u"A"_qs;
    QTest::newRow("all open, A excluded") << QStringList{u"C"_qs, u"A"_qs, u"B"_qs} << QStringList{u"A"_qs} << u"B"_qs;
    QTest::newRow("all open, all excluded")
        << QStringList{u"A"_qs, u"B"_qs, u"C"_qs} << QStringList{u"A"_qs, u"B"_qs, u"C"_qs} << QString();
}

void TestWorkspaceTabs::nextUnopenedNote()
{
    QFETCH(QStringList, open);
    QFETCH(QStringList, excluded);
    QFETCH(QString, expected);
    Notes notes;
    WorkspaceViewModel model;
    // Before setVaultNotes() the model has no notes to offer.
    QVERIFY(!model.nextUnopenedNote({}));
    model.setVaultNotes(notes.all());
    QSet<QUuid> excludedTabs;
    for (const QString& name : open) {
        // Exclusion works by tab id, not by note, so the ids returned here are collected for the
        // excluded names.
        const auto id = model.ensureTab(noteRef(notes.dir.path(), name));
        QVERIFY(id);
        if (excluded.contains(name))
            excludedTabs.insert(*id);
    }
    const std::optional<VaultNoteRef> next = model.nextUnopenedNote(excludedTabs);
    if (expected.isEmpty())
        QVERIFY(!next);
    else
        QCOMPARE(next, std::optional<VaultNoteRef>(noteRef(notes.dir.path(), expected)));
}

void TestWorkspaceTabs::scriptingTarget()
{
    Notes notes;
    WorkspaceViewModel first;
    // Being created makes a window the target. Afterwards createNewDocument() and loadDocument()
    // on a window move the target to it.
    QCOMPARE(WorkspaceViewModel::scriptingTarget(), &first);
    {
        WorkspaceViewModel second;
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), &second);
        first.createNewDocument();
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), &first);
        // Opening a note, a file in a new tab, selecting and closing tabs leave it.
        second.openNote(notes.a, false);
        second.loadDocumentInNewTab(notes.b.absolutePath);
        second.selectTab(second.openTabs().first());
        // This closes the active preview or file tab at the end of the list, or whichever tab
        // stands there; the target is expected to stay either way.
        second.closeTab(second.openTabs().last(), true);
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), &first);
        second.loadDocument(notes.c.absolutePath);
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), &second);
    }
    // The target was destroyed with its scope. The result is null and does not fall back to the
    // first window, which is still alive.
    QCOMPARE(WorkspaceViewModel::scriptingTarget(), nullptr);
}

void TestWorkspaceTabs::editingAnnouncesAChange()
{
    WorkspaceViewModel model;
    QSignalSpy spy(&model, &WorkspaceViewModel::documentStateChanged);
    model.updateContent(u"x"_qs);
    QVERIFY(spy.count() > 0);

    // Only the current document is followed.
    const std::shared_ptr<MarkdownDocument> old = model.document();
    model.createNewDocument();
    // Drops the signals sent so far, including those from creating the document, so the count
    // below belongs to the background edit alone.
    spy.clear();
    old->setContent(u"elsewhere"_qs);
    QCOMPARE(spy.count(), 0);
}

QUILLMERE_TEST_GUILESS_MAIN(TestWorkspaceTabs)
} // namespace tst_workspacetabs
#include "tst_workspacetabs.moc"
