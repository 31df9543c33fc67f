/*
 * Checks the path of a built-in template from the gallery into the window's documents. A command
 * or the toolbar button brings the gallery up; the tests then call its model directly, with
 * useBundle() for a new tab or insertBundle() for the current document, and look at whether the
 * dialog closed and what the document holds. Two checks skip the dialog and call the
 * TemplateGallerySheets functions themselves. The catalogue's search roots are shared state that
 * one test changes, so cleanup() restores them after each test.
 */
#include <QTest>

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/vaultenumerationmode.h"
#include "templates/bundletemplatecatalog.h"
#include "templates/templategallerysheet.h"
#include "templates/templategallerysheets.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/hostedsheet.h"

#include "windowfixture.h"

namespace tst_templategallerywindow {

using namespace Qt::StringLiterals;

// The template gallery as the window hosts it: the commands that present it, and what
// using and inserting a built-in template do to the window's documents.
class TestTemplateGalleryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // Needed after unreadableTemplateKeepsTheGalleryOpen(), which points the roots at an empty
    // folder. As cleanup() also runs after a failure, the tests that follow can read their
    // templates either way.
    void cleanup() { BundleTemplateCatalog::setSearchRoots({}); }

    void commandsPresentTheGallery_data();
    void commandsPresentTheGallery();
    void toolbarButtonPresentsTheGallery();
    void useOpensATabBoundToTheTemplate();
    void usedTemplatesTabTakesTheTyping();
    void unreadableTemplateKeepsTheGalleryOpen();
    void insertMergesIntoTheCurrentDocument();
    void insertWithoutEditorAppendsToTheDocument();
};

namespace {

// Dereferences the lookup unchecked, so the id must be one the catalogue knows. The entry is
// returned as a copy.
BundleTemplate row(const QString& id)
{
    return *BundleTemplateCatalog::byID(id);
}

} // namespace

void TestTemplateGalleryWindow::commandsPresentTheGallery_data()
{
    QTest::addColumn<QString>("command");
    // Both commands must lead to the same sheet type, so a single test body serves the two rows.
    QTest::newRow("New from Template") << CommandNames::newTemplate;
    QTest::newRow("Browse Templates") << CommandNames::openTemplateBrowser;
}

void TestTemplateGalleryWindow::commandsPresentTheGallery()
{
    QFETCH(QString, command);
    Window w;
    withSheet<TemplateGallerySheet>(w, command,
                                    [](TemplateGallerySheet* gallery, QDialog*) { QVERIFY(gallery->isVisible()); });
}

void TestTemplateGalleryWindow::toolbarButtonPresentsTheGallery()
{
    Window w;
    auto* button = w.content()->findChild<QAbstractButton*>(u"templatesButton"_s);
    QVERIFY(button);
    bool shown = false;
    // Set up before the click, so it is already waiting when the sheet appears.
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        auto* sheet = qobject_cast<HostedSheet*>(dialog);
        // The window shows the gallery inside a HostedSheet, so the dialog itself is not a
        // TemplateGallerySheet; its content has to be cast as well.
        shown = sheet && qobject_cast<TemplateGallerySheet*>(sheet->content());
        // Outside any condition: a dialog of another kind is closed too, and the test then fails
        // on shown instead of being left with an open sheet.
        dialog->reject();
    });
    button->click();
    QTRY_VERIFY(shown);
    QTRY_VERIFY(!w.content()->presentedSheet());
}

void TestTemplateGalleryWindow::useOpensATabBoundToTheTemplate()
{
    Window w;
    // Kept so that a new tab can be told from a template written into the document that was
    // already open.
    const auto before = w.model()->document();
    withSheet<TemplateGallerySheet>(w, CommandNames::newTemplate, [&](TemplateGallerySheet* gallery, QDialog* dialog) {
        gallery->model().useBundle(row(u"recipe-starter-de"_s));
        // Checked directly after the call, with no wait: a successful use closes the dialog before
        // useBundle() returns.
        QVERIFY(!dialog->isVisible());
    });
    const auto document = w.model()->document();
    QVERIFY(document && document != before);
    QCOMPARE(document->title(), u"Rezept"_s);
    // Nothing of it is on disk: it counts as unsaved.
    QVERIFY(document->isModified());
    QVERIFY(w.model()->isDirty());
    QVERIFY(!document->fileURL());
    QVERIFY(document->content().startsWith(u"---\ntitle: Rezept\n"_s));
    // The key that marks the source as a template must not reach the document made from it, while
    // the title above is kept.
    QVERIFY(!document->content().contains(u"type: template"_s));
    const auto binding = document->templateMetadata();
    QVERIFY(binding);
    QCOMPARE(binding->templateID, u"recipe-starter-de"_s);
    QCOMPARE(binding->templateVersion, u"1.0.0"_s);
    QCOMPARE(binding->templateSource, u"bundle"_s);
    QCOMPARE(binding->templateMode, TemplateDocumentMode::attached);
    QCOMPARE(binding->recommendedThemeID, u"diary"_s);

    // The English contract binds to the German contract family.
    QVERIFY(TemplateGallerySheets::useBundleTemplate(*w.content()->viewModel(), row(u"legal-contract"_s)));
    // Only the binding moves to the German id. The title in the next check is still the English
    // "Service Agreement", so the text comes from the template that was asked for.
    QCOMPARE(w.model()->document()->templateMetadata()->templateID, u"legal-contract-de"_s);
    QCOMPARE(w.model()->document()->title(), u"Service Agreement"_s);
}

void TestTemplateGalleryWindow::usedTemplatesTabTakesTheTyping()
{
    // The sidebar's tree has the keyboard before the gallery; the new tab has it after.
    QTemporaryDir vault;
    QVERIFY(write(vault.filePath(u"Note.md"_s), "# Note\n"));
    Window w;
    w.window->activateWindow();
    // A widget has keyboard focus only in an active window, so without this wait the focus check
    // on the tree could not succeed.
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->openVault(vault.path(), VaultEnumerationMode::indexedVault);
    // The vault's notes may be listed after openVault() has returned, so the count is polled.
    QTRY_COMPARE(w.model()->vaultNotes().size(), 1);
    auto* tree = w.content()->findChild<QTreeView*>();
    QVERIFY(tree);
    tree->setFocus();
    // The starting point has to be certain: if the tree never had the focus, typing into the
    // document would not show that the gallery moved it.
    QTRY_VERIFY(tree->hasFocus());
    withSheet<TemplateGallerySheet>(w, CommandNames::newTemplate, [&](TemplateGallerySheet* gallery, QDialog* dialog) {
        gallery->model().useBundle(row(u"recipe-starter-de"_s));
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(w.model()->document()->title(), u"Rezept"_s);
    typeIntoTheWindow(w, u"typed "_s);
    QVERIFY2(w.text().contains(u"typed "_s), qPrintable(w.text()));
}

void TestTemplateGalleryWindow::unreadableTemplateKeepsTheGalleryOpen()
{
    Window w;
    QTemporaryDir empty;
    const auto before = w.model()->document();
    withSheet<TemplateGallerySheet>(w, CommandNames::newTemplate, [&](TemplateGallerySheet* gallery, QDialog* dialog) {
        // Changed only once the gallery is up, so the sheet opens normally and the failure falls
        // on reading the template. The row on the next line is still found with these roots; only
        // its file is missing.
        BundleTemplateCatalog::setSearchRoots({empty.path()});
        gallery->model().useBundle(row(u"recipe-starter"_s));
        QVERIFY(dialog->isVisible());
    });
    // A failed use leaves no trace: no empty tab is opened and the old document stays current.
    QCOMPARE(w.model()->document(), before);
}

void TestTemplateGalleryWindow::insertMergesIntoTheCurrentDocument()
{
    Window w;
    w.model()->updateContent(u"---\ntitle: Mine\n---\nHello"_s);
    TextEditView* editor = w.content()->activeEditor();
    QVERIFY(editor);
    // The editor takes over the model's text with a delay. Setting the caret before both agree
    // would place it in the old text.
    QTRY_COMPARE(editor->textView()->documentText(), w.text());
    // Location 2 with length 0 is a bare caret within the opening "---". The checks below expect
    // the body after the front matter all the same, since text inserted at the caret itself would
    // break the block.
    editor->textView()->setSelectedRange({2, 0}); // inside the front matter
    withSheet<TemplateGallerySheet>(w, CommandNames::newTemplate, [&](TemplateGallerySheet* gallery, QDialog* dialog) {
        gallery->model().insertBundle(row(u"podcast-episode"_s));
        QVERIFY(!dialog->isVisible());
    });
    const QString text = w.text();
    // The document keeps its title; the template adds its other keys, never its type.
    QVERIFY(text.startsWith(u"---\ntitle: Mine\ndescription: "_s));
    QVERIFY(!text.contains(u"type: template"_s));
    QVERIFY(!text.contains(u"title: Podcast Episode"_s));
    QVERIFY(text.contains(u"# Episode 12: Working Title"_s));
    QVERIFY(text.endsWith(u"\n\nHello"_s));
    // Editor and model must hold the same text after the insert, or the next edit would start from
    // different contents.
    QCOMPARE(editor->textView()->documentText(), text);
    const auto document = w.model()->document();
    QVERIFY(document->isModified());
    QCOMPARE(document->templateMetadata()->templateID, u"podcast-episode"_s);
    // The caret stands after the inserted body and its line breaks, at the old text.
    QCOMPARE(editor->textView()->selectedRange().location, text.size() - u"Hello"_s.size());
}

void TestTemplateGalleryWindow::insertWithoutEditorAppendsToTheDocument()
{
    Window w;
    w.model()->updateContent(u"Notes"_s);
    // No editor found: the text goes to the end of the document's content.
    w.content()->activeEditor()->setDocument({});
    TemplateGallerySheets::insertBundleTemplateIntoEditor(*w.content()->viewModel(), w.content()->activeEditor(),
                                                          row(u"research-paper"_s));
    const QString text = w.text();
    // "Notes" has no front matter, so the template's block is put on top and its title is taken
    // over, unlike in the merge test, where the document's own title wins.
    QVERIFY(text.startsWith(u"---\ntitle: Research Paper\n"_s));
    // The old text stays ahead of the template's body, with one blank line between them.
    QVERIFY(text.contains(u"Notes\n\n# Title of the Paper"_s));
    QCOMPARE(w.model()->document()->templateMetadata()->templateID, u"research-paper"_s);
}

QUILLMERE_TEST_MAIN(TestTemplateGalleryWindow)
} // namespace tst_templategallerywindow
#include "tst_templategallerywindow.moc"
