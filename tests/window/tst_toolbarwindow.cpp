/*
 * Drives real windows from the shared fixture and checks what their toolbar, dictation banner,
 * status strip and rename sheet show afterwards. The tests act through buttons, keys or the
 * window's model, then read state back from the widgets and documents. Effects that arrive through
 * the event loop are polled with the QTRY macros, while plain QVERIFY and QCOMPARE mark what must
 * already hold at that point. Theme settings, the JSON linter and the command bus are shared by
 * the whole process, so the tests that touch them restore the old value or check which window was
 * addressed.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/autocompletefallbacktoast.h"
#include "window/dictationbanner.h"
#include "window/dictationcontroller.h"
#include "window/editorstatusstrip.h"
#include "window/renamesheetview.h"
#include "window/tabrename.h"
#include "window/toolbariconbutton.h"
#include "window/toolbarsecondtier.h"
#include "window/windowtoolbar.h"
#include "windowfixture.h"

namespace tst_toolbarwindow {

using namespace Qt::StringLiterals;

namespace {

// Accepts every start and keeps what it was given.
class AcceptingBackend : public DictationBackend {
public:
    // Gets an entry on every start, even for a null view, so its size counts the starts.
    QList<EditorTextView*> views;
    // Both ranges are read during the start call itself, so later caret moves do not alter them.
    // They stay empty until a start brings a view.
    std::optional<TextRange> anchor;
    std::optional<TextRange> selection;
    std::expected<void, QString> startDictation(EditorTextView* view) override
    {
        views << view;
        if (view) {
            anchor = view->dictationAnchor();
            selection = view->selectedRange();
        }
        // An empty `std::expected<void, QString>` is the success value; a refusal would carry a
        // QString instead.
        return {};
    }
};

} // namespace

// The toolbar and the status bar in a window: where they sit, dictation with a backend
// that refuses (this platform's) and one that accepts, the status bar's document and
// the upload scheduling of edits.
class TestToolbarWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void toolbarAndStatusBarTakeTheirPlaces();
    void refusedDictationShowsAToastAndNoBanner();
    void acceptedDictationShowsTheBannerWithItsHide();
    void bannerMadeLateTakesTheThemeOfItsTime();
    void statusBarFollowsTheWindowsDocument();
    void jsonJumpGoesToThisWindowsEditor();
    void renameActsOnTheDoubleClickedTab();
};

void TestToolbarWindow::toolbarAndStatusBarTakeTheirPlaces()
{
    Window w;
    WindowToolbar* toolbar = w.content()->toolbar();
    QVERIFY(toolbar);
    QCOMPARE(toolbar->parentWidget(), w.content()->toolbarSlot());
    QCOMPARE(w.content()->statusStrip()->parentWidget(), w.content()->statusBarSlot());
    DictationBanner* banner = w.content()->dictation()->banner();
    QCOMPARE(banner->parentWidget(), w.content()->editorColumn());
    // With this attribute mouse events pass through the banner to whatever lies beneath it.
    QVERIFY(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(!banner->isVisible());
    // The toolbar follows the window's width.
    w.window->resize(1280, 800);
    QTRY_VERIFY(!toolbar->useCompactToolbar());
    // A new document has no file: the warning shows.
    QVERIFY(toolbar->unsavedWarning()->isVisibleTo(toolbar));
}

void TestToolbarWindow::refusedDictationShowsAToastAndNoBanner()
{
    Window w;
    w.content()->toolbar()->secondTier()->dictationButton()->click();
    // The pointer is tested first, so polling copes with a toast that does not exist yet.
    QTRY_VERIFY(w.content()->autocompleteToast() && w.content()->autocompleteToast()->isVisible());
    QCOMPARE(w.content()->autocompleteToast()->text(), L10n::f(u"editor.dictation.not_available"_s));
    QVERIFY(!w.content()->dictation()->isDictating());
    QVERIFY(!w.content()->dictation()->banner()->isVisible());
    // The toast goes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!w.content()->autocompleteToast()->isVisible(), 5000);
}

void TestToolbarWindow::bannerMadeLateTakesTheThemeOfItsTime()
{
    // The banner is made when first shown; the theme may have changed before that.
    Window w;
    DictationController* dictation = w.content()->dictation();
    // Ask `hasBanner()` here, not `banner()`: the latter creates the banner on demand, which would
    // end the situation under test.
    QVERIFY(!dictation->hasBanner());
    const ColorScheme before = AppSettings::shared().colorScheme();
    // A failing QVERIFY returns from the function at once; the guard still puts the shared scheme
    // back for the tests that follow.
    const auto restore = qScopeGuard([before] { AppSettings::shared().setColorScheme(before); });
    // Going through both schemes guarantees at least one real change whatever the scheme was at
    // the start. The loop ends on light, so setting dark afterwards is a change too.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        AppSettings::shared().setColorScheme(scheme);
        QVERIFY(!dictation->hasBanner());
    }
    AppSettings::shared().setColorScheme(ColorScheme::dark);
    const QColor text = colorFromHex(AppSettings::shared().resolvedThemeColors().text);
    QLabel* textLabel = nullptr;
    // The label is found by its text, as the banner offers no accessor for it here. This first
    // `banner()` call is also what builds the banner, now under the dark scheme.
    for (QLabel* l : dictation->banner()->findChildren<QLabel*>())
        if (l->text() == dictation->banner()->text())
            textLabel = l;
    QVERIFY(textLabel);
    // Not the colour a label has anyway.
    QVERIFY(text != QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(textLabel->palette().color(QPalette::WindowText), text);
}

void TestToolbarWindow::acceptedDictationShowsTheBannerWithItsHide()
{
    Window w;
    auto backend = std::make_unique<AcceptingBackend>();
    // Ownership moves to the controller two lines down; this raw pointer is kept only to read the
    // records and must not outlive the backend.
    AcceptingBackend* seen = backend.get();
    DictationController* dictation = w.content()->dictation();
    dictation->setBackend(std::move(backend));
    w.model()->updateContent(u"hello world, more"_s);
    EditorTextView* view = w.content()->editor()->textView();
    QTRY_COMPARE(view->documentText(), u"hello world, more"_s);
    // Position 6, length 5 selects "world" in "hello world, more". The backend should then see
    // that selection, and an anchor of length 0 at its start, {6, 0}.
    view->setSelectedRange(TextRange{6, 5});

    w.content()->toolbar()->secondTier()->dictationButton()->click();
    QTRY_COMPARE(seen->views.size(), 1);
    QCOMPARE(seen->views.first(), view);
    QCOMPARE(seen->anchor, std::optional(TextRange{6, 0}));
    QCOMPARE(seen->selection, std::optional(TextRange{6, 5}));
    QVERIFY(dictation->isDictating());
    QVERIFY(dictation->banner()->isVisible());
    QVERIFY(dictation->isHidePending());
    QCOMPARE(dictation->banner()->y(), 12);

    // Esc hides it at once and is not swallowed.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!dictation->isDictating());
    QVERIFY(!dictation->banner()->isVisible());
    QVERIFY(!dictation->isHidePending());
    // Esc without a banner changes nothing.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!dictation->isDictating());

    // Without Esc the banner leaves by itself.
    dictation->start();
    QTRY_VERIFY(dictation->isDictating());
    // The limit is the banner's own display time plus three seconds of slack for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!dictation->isDictating(), DictationController::bannerMs + 3000);
    QVERIFY(!dictation->banner()->isVisible());
}

void TestToolbarWindow::statusBarFollowsTheWindowsDocument()
{
    QTemporaryDir dir;
    const QString json = dir.filePath(u"data.json"_s);
    QVERIFY(write(json, "{\"a\": 1}\n"));
    const QString words = dir.filePath(u"words.md"_s);
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "word ";
    QVERIFY(write(words, hundred));

    Window w;
    EditorStatusStrip* strip = w.content()->statusStrip();
    w.content()->performOpen(words);
    // The file holds "word " a hundred times, 500 characters, for which the strip is expected to
    // show 133. The same figure must come back when this tab is shown again.
    QTRY_COMPARE(strip->tokenButton()->text(), u"133"_s);
    QVERIFY(!strip->jsonButton()->isVisibleTo(strip));
    QVERIFY(!w.content()->toolbar()->unsavedWarning()->isVisibleTo(w.content()->toolbar()));

    w.content()->performOpen(json);
    QTRY_VERIFY(strip->jsonButton()->isVisibleTo(strip));
    QCOMPARE(strip->jsonDocumentID(), std::optional(w.model()->document()->id()));
    // Back to the Markdown tab: no JSON element, the same estimate.
    w.content()->performOpen(words);
    QTRY_VERIFY(!strip->jsonButton()->isVisibleTo(strip));
    QTRY_COMPARE(strip->tokenButton()->text(), u"133"_s);
}

void TestToolbarWindow::jsonJumpGoesToThisWindowsEditor()
{
    QTemporaryDir dir;
    const QString json = dir.filePath(u"broken.json"_s);
    // The value of "b" is missing on the third line. The test requires that some line is reported,
    // not which one.
    QVERIFY(write(json, "{\n  \"a\": 1,\n  \"b\": ,\n}\n"));
    Window first, second;
    first.content()->performOpen(json);
    EditorStatusStrip* strip = first.content()->statusStrip();
    QTRY_VERIFY(strip->jsonButton()->isVisibleTo(strip));
    // Lints directly, under the id of the first window's document, then waits for that window's
    // strip to report the result.
    JSONLinter::shared().check(first.model()->document()->content(), first.model()->document()->id());
    QTRY_COMPARE(strip->jsonStatus().kind, JSONLinter::Status::Kind::invalid);
    QVERIFY(strip->jsonStatus().line);
    // The other window's bar knows nothing of it.
    QCOMPARE(second.content()->statusStrip()->jsonStatus(), JSONLinter::Status::unknown());

    // QPointer turns null if a target is destroyed, so a stale address cannot pass the comparison.
    QList<QPointer<QObject>> targets;
    QObject guard;
    CommandBus::shared().observe(CommandNames::jumpToLine, &guard,
                                 [&targets](const CommandNotification& n) { targets << n.object; });
    strip->jsonButton()->click();
    // Checked without waiting: the click must post the command and reach the observer before it
    // returns.
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets.first().data(), first.content()->editor()->textView());
}

void TestToolbarWindow::renameActsOnTheDoubleClickedTab()
{
    Window w;
    w.model()->createNewDocument();
    QCOMPARE(w.model()->openTabs().size(), 2);
    // The tabs are copies, but they share their documents with the model: titles set or read
    // through them are the live ones.
    const WorkspaceTab first = w.model()->openTabs().at(0);
    const WorkspaceTab second = w.model()->openTabs().at(1);
    QCOMPARE(w.model()->activeTabID(), std::optional(second.id()));
    const QString secondTitle = second.document()->title();

    // The toolbar hands the double-clicked tab's id on to the window's rename sheet,
    // which is filled with that tab's title.
    first.document()->setTitle(u"First"_s);
    QSignalSpy asked(w.content()->toolbar(), &WindowToolbar::renameRequested);
    QString shownTitle;
    // Takes the place of showing the dialog: it fills in the sheet and returns the result code a
    // user's choice would give. Dialogs other than the rename sheet are rejected.
    w.content()->setSheetPresenter([&](QDialog& dialog) {
        auto* sheet = qobject_cast<RenameSheetView*>(&dialog);
        if (!sheet)
            return int(QDialog::Rejected);
        shownTitle = sheet->title();
        sheet->field()->setText(u"Renamed"_s);
        return int(QDialog::Accepted);
    });
    w.content()->toolbar()->requestRename(first.id());
    // The first argument of the first emission is the id that was asked for.
    QCOMPARE(asked.first().first().value<QUuid>(), first.id());
    QCOMPARE(shownTitle, u"First"_s);
    QCOMPARE(TabRename::titleOf(*w.model(), first.id()), std::optional(u"Renamed"_s));

    // The tab that is not active is the one renamed; the active tab stays.
    QCOMPARE(first.document()->title(), u"Renamed"_s);
    QCOMPARE(second.document()->title(), secondTitle);
    QCOMPARE(w.model()->activeTabID(), std::optional(second.id()));
    // An id that belongs to no open tab must make the rename report false.
    QVERIFY(!TabRename::rename(*w.model(), QUuid::createUuid(), u"Nothing"_s));
}

QUILLMERE_TEST_MAIN(TestToolbarWindow)
} // namespace tst_toolbarwindow
#include "tst_toolbarwindow.moc"
