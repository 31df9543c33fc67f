#include "testregistry.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "templates/bundletemplatecatalog.h"
#include "templates/templategallerysheet.h"
#include "templates/templategallerysheets.h"
#include "testenvironment.h"
#include "window/inspectorwiring.h"
#include "window/toolbariconbutton.h"
#include "window/windowtoolbar.h"

namespace tst_undohistory {

// One undo history per document, driven by key presses as a user presses them: edits
// from the inspector's fields and from the template gallery are steps of the editor's
// history, Undo leaves the document exactly as it was (its template binding included),
// and the modified mark follows the history back to the saved text and forward again.
class TestUndoHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void undoneInsertLeavesTheDocumentAsItWas();
    void propertyFieldKeysWalkTheEditorsHistory();
    void typingInAFieldIsOneStep_data();
    void typingInAFieldIsOneStep();
    void modifiedMarkFollowsTheHistory();
    void newDocumentFromTemplateIsUnsaved();
    void pastedLongLineIsSavedAsPastedAndUndoneWhole();
};

namespace {

constexpr auto ctrl = Qt::ControlModifier;
const auto ctrlShift = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);

// A note on disk, opened in its own tab of the window and shown in its editor.
struct OpenNote {
    QTemporaryDir dir;
    QString path;

    OpenNote(Window& w, const QByteArray& bytes)
    {
        path = dir.filePath(u"note.md"_qs);
        write(path, bytes);
        w.model()->loadDocumentInNewTab(path);
    }
};

EditorTextView* editorOf(Window& w)
{
    return w.content()->editor()->textView();
}

bool tabShowsModified(Window& w)
{
    WorkspaceTabsView* strip = InspectorWiring::of(*w.content())->tabStrip();
    for (WorkspaceTabView* tab : strip->tabViews())
        if (tab->isHighlighted())
            return tab->showsModifiedDot();
    return false;
}

} // namespace

// Insert into Editor, then Ctrl+Z: the text and the binding are back as they were, the
// document is clean, and Ctrl+S writes exactly the text shown. Ctrl+Shift+Z brings the
// insert back with its binding.
void TestUndoHistory::undoneInsertLeavesTheDocumentAsItWas()
{
    const QByteArray original = "# Plans\n\nHello\n";
    Window w;
    OpenNote note(w, original);
    EditorTextView* editor = editorOf(w);
    QTRY_COMPARE(editor->documentText(), QString::fromUtf8(original));
    const auto document = w.model()->document();
    QVERIFY(!document->templateMetadata());
    editor->setFocus();
    editor->setSelectedRange({editor->documentLength(), 0});

    withSheet<TemplateGallerySheet>(w, CommandNames::newTemplate, [&](TemplateGallerySheet* gallery, QDialog*) {
        gallery->model().insertBundle(*BundleTemplateCatalog::byID(u"podcast-episode"_qs));
    });
    const QString inserted = w.text();
    QVERIFY(inserted.contains(u"# Episode 12: Working Title"_qs));
    QCOMPARE(document->templateMetadata()->templateID, u"podcast-episode"_qs);
    QVERIFY(document->isModified());
    QTRY_VERIFY(tabShowsModified(w));

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QCOMPARE(w.text(), QString::fromUtf8(original));
    QCOMPARE(editor->documentText(), QString::fromUtf8(original));
    QVERIFY(!document->templateMetadata());
    QVERIFY(!document->effectiveTemplateMetadata());
    QVERIFY(!document->isModified());
    QVERIFY(!w.model()->isDirty());
    QTRY_VERIFY(!tabShowsModified(w));

    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QTRY_COMPARE(readAll(note.path), original);
    QCOMPARE(w.text(), QString::fromUtf8(original));

    QTest::keyClick(editor, Qt::Key_Z, ctrlShift);
    QCOMPARE(w.text(), inserted);
    QCOMPARE(document->templateMetadata()->templateID, u"podcast-episode"_qs);
    QVERIFY(document->isModified());
    QTRY_VERIFY(tabShowsModified(w));
}

// Ctrl+Z and Ctrl+Shift+Z in a property's field act on the editor's history: the
// editor's Redo brings back what the field undid, never a text the user took back.
void TestUndoHistory::propertyFieldKeysWalkTheEditorsHistory()
{
    const QString original = u"---\ntitle: Plan # working title\nstatus: 'open'\n---\nBody\n"_qs;
    const auto withStatus = [&](const QString& line) {
        return QString(original).replace(u"status: 'open'"_qs, line);
    };
    Window w;
    OpenNote note(w, original.toUtf8());
    EditorTextView* editor = editorOf(w);
    QTRY_COMPARE(editor->documentText(), original);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    WorkspaceInspectorView* view = wiring->panel()->workspaceInspector();
    QLineEdit* status = view->valueField(u"status"_qs);
    QVERIFY(status);
    QCOMPARE(status->text(), u"open"_qs);
    QCOMPARE(view->valueField(u"title"_qs)->text(), u"Plan"_qs);

    status->setFocus();
    status->end(false);
    QTest::keyClicks(status, u"ed"_qs);
    QCOMPARE(w.text(), withStatus(u"status: 'opened'"_qs));
    QVERIFY(w.model()->document()->isModified());

    // What was typed into the field is one step, as typing in the editor is.
    QTest::keyClick(status, Qt::Key_Z, ctrl);
    QCOMPARE(w.text(), original);
    QTRY_COMPARE(status->text(), u"open"_qs);
    // Back at the saved text.
    QVERIFY(!w.model()->document()->isModified());

    QTest::keyClick(status, Qt::Key_Z, ctrlShift);
    QCOMPARE(w.text(), withStatus(u"status: 'opened'"_qs));
    QTRY_COMPARE(status->text(), u"opened"_qs);
    QVERIFY(w.model()->document()->isModified());

    // The same history in the editor: its Undo takes back the redone step, its Redo
    // brings it back.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QCOMPARE(w.text(), original);
    QTest::keyClick(editor, Qt::Key_Z, ctrlShift);
    QCOMPARE(w.text(), withStatus(u"status: 'opened'"_qs));
    // Typing in the field afterwards continues from what the document holds.
    QTRY_COMPARE(status->text(), u"opened"_qs);
}

void TestUndoHistory::typingInAFieldIsOneStep_data()
{
    // Keys typed into the fields, in order, each as "key=text" ("\b" for Backspace);
    // then the values of status and title after each Ctrl+Z in the last field.
    QTest::addColumn<QStringList>("typing");
    QTest::addColumn<QStringList>("statusAfterUndos");
    QTest::addColumn<QStringList>("titleAfterUndos");
    QTest::newRow("letters") << QStringList{u"status=ed"_qs} << QStringList{u"open"_qs} << QStringList{u"Plan"_qs};
    QTest::newRow("letters and backspaces")
        << QStringList{u"status=ed\b\b\bly"_qs} << QStringList{u"open"_qs} << QStringList{u"Plan"_qs};
    QTest::newRow("two fields, one after the other")
        << QStringList{u"status=ed"_qs, u"title=s"_qs} << QStringList{u"opened"_qs, u"open"_qs}
        << QStringList{u"Plan"_qs, u"Plan"_qs};
    QTest::newRow("the same field again after another")
        << QStringList{u"status=ed"_qs, u"title=s"_qs, u"status=!"_qs}
        << QStringList{u"opened"_qs, u"opened"_qs, u"open"_qs} << QStringList{u"Plans"_qs, u"Plan"_qs, u"Plan"_qs};
}

// Keys typed one after another into a property's field are one step of the editor's
// history: one Ctrl+Z takes them all back, and the document and the editor show the
// value from before. Typing into another field, or into the same one after another,
// is a step of its own.
void TestUndoHistory::typingInAFieldIsOneStep()
{
    QFETCH(QStringList, typing);
    QFETCH(QStringList, statusAfterUndos);
    QFETCH(QStringList, titleAfterUndos);
    const QString original = u"---\ntitle: Plan # working title\nstatus: 'open'\n---\nBody\n"_qs;
    const auto textWith = [](const QString& status, const QString& title) {
        return u"---\ntitle: "_qs + title + u" # working title\nstatus: '"_qs + status + u"'\n---\nBody\n"_qs;
    };
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    OpenNote note(w, original.toUtf8());
    EditorTextView* editor = editorOf(w);
    QTRY_COMPARE(editor->documentText(), original);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    WorkspaceInspectorView* view = wiring->panel()->workspaceInspector();

    QLineEdit* field = nullptr;
    for (const QString& entry : typing) {
        const QString key = entry.section(u'=', 0, 0);
        const QString keys = entry.section(u'=', 1);
        field = view->valueField(key);
        QVERIFY2(field, qPrintable(key));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->end(false);
        const QStringList pieces = keys.split(u'\b');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, pieces[i]);
        }
        QCOMPARE(editor->documentText(), w.text());
    }
    for (qsizetype undo = 0; undo < statusAfterUndos.size(); ++undo) {
        QTest::keyClick(field, Qt::Key_Z, ctrl);
        const QString expected = textWith(statusAfterUndos[undo], titleAfterUndos[undo]);
        QCOMPARE(w.text(), expected);
        QCOMPARE(editor->documentText(), expected);
        QTRY_COMPARE(view->valueField(u"status"_qs)->text(), statusAfterUndos[undo]);
    }
    // Back at the start: nothing more to undo.
    QCOMPARE(w.text(), original);
    QVERIFY(!editor->document()->isUndoAvailable());
}

// Typing marks the document modified; undoing back to the saved text clears the mark
// (tab dot, the question on closing) and redoing sets it again.
void TestUndoHistory::modifiedMarkFollowsTheHistory()
{
    Window w;
    OpenNote note(w, "Saved text\n");
    EditorTextView* editor = editorOf(w);
    QTRY_COMPARE(editor->documentText(), u"Saved text\n"_qs);
    const auto document = w.model()->document();
    editor->setFocus();
    editor->setSelectedRange({5, 0});
    QTest::keyClicks(editor, u"!"_qs);
    QVERIFY(document->isModified());
    QVERIFY(w.model()->isDirty());
    QTRY_VERIFY(tabShowsModified(w));

    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QCOMPARE(w.text(), u"Saved text\n"_qs);
    QVERIFY(!document->isModified());
    QVERIFY(!w.model()->isDirty());
    QTRY_VERIFY(!tabShowsModified(w));

    QTest::keyClick(editor, Qt::Key_Z, ctrlShift);
    QVERIFY(document->isModified());
    QTRY_VERIFY(tabShowsModified(w));
    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QVERIFY(!document->isModified());

    // After a save, the saved text is the new point of reference. The toolbar's Undo and
    // Redo follow the editor's history through the save (written in the background), as
    // Ctrl+Z and Ctrl+Shift+Z do.
    WindowToolbar* toolbar = w.content()->toolbar();
    QTest::keyClicks(editor, u"?"_qs);
    QVERIFY(!toolbar->redoButton()->isEnabled());
    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QTRY_VERIFY(!document->isModified());
    const QString saved = w.text();
    QVERIFY(saved.contains(u'?'));
    QVERIFY(toolbar->undoButton()->isEnabled());
    QVERIFY(!toolbar->redoButton()->isEnabled());
    toolbar->undoButton()->click();
    QCOMPARE(w.text(), u"Saved text\n"_qs);
    QVERIFY(document->isModified());
    QVERIFY(toolbar->redoButton()->isEnabled());
    toolbar->redoButton()->click();
    QCOMPARE(w.text(), saved);
    QVERIFY(!document->isModified());
    QVERIFY(!toolbar->redoButton()->isEnabled());
    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QCOMPARE(w.text(), u"Saved text\n"_qs);
    QVERIFY(document->isModified());
    QTest::keyClick(editor, Qt::Key_Z, ctrlShift);
    QVERIFY(!document->isModified());

    // Closed clean: no question.
    QVERIFY(w.content()->confirmCloseIfDirty(w.model()->openTabs().last()));
    QVERIFY(w.asker.questions.isEmpty());
}

// A document made by Use Template is unsaved until it is saved: closing it asks.
void TestUndoHistory::newDocumentFromTemplateIsUnsaved()
{
    Window w;
    withSheet<TemplateGallerySheet>(w, CommandNames::newTemplate, [&](TemplateGallerySheet* gallery, QDialog*) {
        gallery->model().useBundle(*BundleTemplateCatalog::byID(u"recipe-starter"_qs));
    });
    const auto document = w.model()->document();
    QVERIFY(document->templateMetadata());
    QVERIFY(document->isModified());
    QVERIFY(w.model()->isDirty());
    QTRY_VERIFY(tabShowsModified(w));

    // Typing and taking it back leaves it unsaved all the same.
    EditorTextView* editor = editorOf(w);
    QTRY_COMPARE(editor->documentText(), document->content());
    editor->setFocus();
    QTest::keyClicks(editor, u"x"_qs);
    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QVERIFY(document->isModified());

    w.asker.answers = {Asker::secondButton}; // Cancel
    QVERIFY(!w.content()->confirmCloseIfDirty(w.model()->openTabs().last()));
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.model()->document(), document);
}

// A line of 1 MB pasted with Ctrl+V into a note with a byte order mark and CR LF: the
// editor cuts it into blocks, Ctrl+S (given while the paste still goes in, over several
// turns) waits for it and writes exactly the pasted bytes (no cut becomes a line break),
// one Ctrl+Z takes the paste back whole, and the file saved then is the note as it was.
void TestUndoHistory::pastedLongLineIsSavedAsPastedAndUndoneWhole()
{
    const QByteArray original = "\xEF\xBB\xBF# Plans\r\n\r\nHello there\r\n";
    Window w;
    OpenNote note(w, original);
    EditorTextView* editor = editorOf(w);
    QTRY_VERIFY(editor->documentLength() > 0);
    QByteArray line(1 << 20, 'a');
    for (qsizetype i = 0; i < line.size(); i += 7)
        line[i] = char('a' + i % 26);
    QGuiApplication::clipboard()->setText(QString::fromLatin1(line));
    const qsizetype at = original.indexOf("there");
    editor->setSelectedRange(TextRange{at - 3 + 1, 0}); // after "Hello " (the mark is one unit)
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_V, ctrl);
    QVERIFY(editor->pasteUnderWay());
    QByteArray pasted = original;
    pasted.insert(at, line);

    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QTRY_COMPARE(readAll(note.path).size(), pasted.size());
    QVERIFY(readAll(note.path) == pasted);
    QVERIFY(!editor->pasteUnderWay());
    QVERIFY(editor->mapping().softBreakCount() >= line.size() / EditorTextMapping::softBreakWidth - 1);

    QTest::keyClick(editor, Qt::Key_Z, ctrl);
    QCOMPARE(editor->documentText().toUtf8(), original);
    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QTRY_COMPARE(readAll(note.path), original);
}

QUILLMERE_TEST_MAIN(TestUndoHistory)
} // namespace tst_undohistory
#include "tst_undohistory.moc"
