/*
 * Drives a sync conflict from the upload that reports it to the answer that settles it, and checks
 * what becomes of the text, the uploads and the modified flag. A test records a conflict on the
 * shared CloudSyncManager; the window then hands its dialog to the presenter, where the test has
 * set one, and that clicks buttons by object name. Manager, connection and upload function outlive
 * a single test, so init() sets up the account and the upload stub anew and cleanup() clears a
 * leftover conflict. Presenters are set before the conflict is recorded, and the tests poll for
 * the outcome.
 */
#include <QTest>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "cloud/cloudsyncmanager.h"
#include "cloud/conflictresolutionview.h"
#include "cloud/syncconflictsheet.h"
#include "documents/markdowndocument.h"
#include "platform/platformconnection.h"
#include "platform/platformfutures.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/editorwindows.h"
#include "window/platformconnector.h"
#include "windowfixture.h"

namespace tst_syncconflicts {

using namespace Qt::StringLiterals;

namespace {

// Its content differs from every local text used below ("mine\n", "merged", "first\n",
// "second\n"), so a comparison of the text alone tells which side won.
const CloudDocument serverVersion{u"remote-1"_s, u"Plan"_s, u"server text\n"_s, u"2026-03-01T10:00:00Z"_s,
                                  u"0123456789abcdef"_s};

// Builds what an upload returns when the server holds another version. The argument is taken by
// value and moved into the result, so serverVersion itself stays unchanged for the next test.
SyncResult conflictResult(std::optional<CloudDocument> server = serverVersion)
{
    SyncResult result;
    result.conflict = true;
    result.serverVersion = std::move(server);
    return result;
}

// Looks the button up as QAbstractButton, so push buttons and tool buttons are both found. A
// failed check returns from this helper only; the presenter that called it goes on with its next
// step.
void click(QDialog& sheet, const QString& name)
{
    QAbstractButton* button = sheet.findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    // Asks whether the button would show if the sheet does, so the check also holds while the
    // sheet itself is not on screen. It catches a click on a button that belongs to a hidden page,
    // such as "applyMerge" before "manualMerge".
    QVERIFY2(button->isVisibleTo(&sheet), qPrintable(name));
    button->click();
}

} // namespace

class TestSyncConflicts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        // The account is the test's: windows do not connect the platform client.
        PlatformConnector::setConnect([] {});
    }

    // Passes an empty function, so the do-nothing one from initTestCase() does not stay in place
    // after this class.
    void cleanupTestCase() { PlatformConnector::setConnect({}); }

    void init()
    {
        // Runs before each test and before each data row, so m_uploaded holds the uploads of one
        // row only.
        m_uploaded.clear();
        // An account that is online: the manager's uploads start.
        PlatformConnection::shared().setUser(TessaramindUser{});
        PlatformConnection::shared().setConnectionState(PlatformConnectionState::connected());
        // Stands in for the network: it notes the text at the moment of the upload and answers at
        // once with a finished future that reports success. An upload started by an answer
        // therefore does not bring up a second conflict.
        CloudSyncManager::shared().setUpload(
            [this](const MarkdownDocument& document) -> std::optional<QFuture<PlatformResult<SyncResult>>> {
                m_uploaded << document.content();
                SyncResult synced;
                synced.synced = true;
                return PlatformFutures::finished(PlatformResult<SyncResult>(synced));
            });
    }

    // Runs after failed rows too. Without it, a conflict left on the shared manager would still be
    // pending when the next test opens its window.
    void cleanup() { CloudSyncManager::shared().dismissConflict(); }

    // Each answer of the sheet reaches the manager and the window's document.
    void sheetAnswers_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("uploaded");
        QTest::addColumn<bool>("modified");
        // The server's text replaces "mine\n" without an upload. The flag was cleared beforehand,
        // so true here means that taking over the server's text marks the document as modified.
        QTest::newRow("keep server") << QStringList{u"keepServer"_s} << serverVersion.content << QStringList() << true;
        // The only row that uploads the unchanged local text. Nothing is written into the
        // document, so the flag stays false.
        QTest::newRow("keep mine") << QStringList{u"keepMine"_s} << u"mine\n"_s << QStringList{u"mine\n"_s} << false;
        QTest::newRow("cancel") << QStringList{u"cancel"_s} << u"mine\n"_s << QStringList() << false;
        QTest::newRow("close button") << QStringList{u"dismiss"_s} << u"mine\n"_s << QStringList() << false;
        // Left unanswered: closed as the window system closes it.
        QTest::newRow("closed") << QStringList() << u"mine\n"_s << QStringList() << false;
        // "edit" is not a button but a step of the presenter, which types "merged" into the merge
        // editor. Applying changes the document and uploads the same text, and the document still
        // counts as modified after the upload.
        QTest::newRow("manual merge") << QStringList{u"manualMerge"_s, u"edit"_s, u"applyMerge"_s} << u"merged"_s
                                      << QStringList{u"merged"_s} << true;
        // Back keeps the edited buffer; applying it then sends the edit.
        QTest::newRow("merge, back, merge")
            << QStringList{u"manualMerge"_s, u"edit"_s, u"back"_s, u"manualMerge"_s, u"applyMerge"_s} << u"merged"_s
            << QStringList{u"merged"_s} << true;
    }

    void sheetAnswers()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QString, text);
        QFETCH(QStringList, uploaded);
        QFETCH(bool, modified);
        Window w;
        w.model()->updateContent(u"mine\n"_s);
        const auto document = w.model()->document();
        // updateContent() comes first and the flag is cleared after it, so the value checked at
        // the end comes from the answer alone. Swapped, the rows that expect false could not tell
        // the setup from the answer.
        document->setIsModified(false);
        int presented = 0;
        QString shownTitle;
        w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            auto* sheet = qobject_cast<SyncConflictSheet*>(&dialog);
            // Another dialog is turned away uncounted, so presented counts conflict sheets only.
            if (!sheet)
                return int(QDialog::Rejected);
            ++presented;
            shownTitle = sheet->findChild<QLabel*>(u"documentTitle"_s)->text();
            for (const QString& name : buttons) {
                if (name == u"edit") {
                    sheet->findChild<QPlainTextEdit*>(u"mergeEditor"_s)->setPlainText(u"merged"_s);
                    continue;
                }
                click(dialog, name);
            }
            // Every row returns Accepted, even "cancel" and "closed", which expect no upload and
            // an unchanged text. The outcome thus has to come from the buttons clicked, not from
            // this code.
            return int(QDialog::Accepted);
        });
        CloudSyncManager::shared().recordUploadResult(document, conflictResult());
        QTRY_COMPARE(presented, 1);
        QCOMPARE(shownTitle, document->title());
        // Waits until the window has let go of its sheet before the manager and the document are
        // read, as both are settled only once the answer has been carried out.
        QTRY_VERIFY(!w.content()->syncConflictSheet());
        CloudSyncManager& manager = CloudSyncManager::shared();
        QVERIFY(!manager.conflictDetected() && !manager.conflictDocument() && !manager.pendingConflict());
        QCOMPARE(w.text(), text);
        QCOMPARE(m_uploaded, uploaded);
        QCOMPARE(document->isModified(), modified);
        QVERIFY(!w.content()->presentedSheet());
        // Cleared for good: the sheet does not come back.
        QTest::qWait(50);
        QCOMPARE(presented, 1);
    }

    void escapeInMergeEditorGoesBack()
    {
        Window w;
        bool shown = false;
        // Starts as true, the failing value, so the check below cannot pass unless the presenter
        // got as far as reading the view model.
        bool mergingAfterEscape = true;
        w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            auto* sheet = qobject_cast<SyncConflictSheet*>(&dialog);
            if (!sheet)
                return int(QDialog::Rejected);
            shown = true;
            click(dialog, u"manualMerge"_s);
            // reject() is what QDialog calls for the Escape key. While merging, the first call
            // only leaves the merge page; the second one ends the sheet and drops the conflict
            // without an upload.
            dialog.reject(); // Escape
            mergingAfterEscape = sheet->viewModel()->isMerging();
            dialog.reject(); // Escape again: Cancel
            return int(QDialog::Rejected);
        });
        CloudSyncManager::shared().recordUploadResult(w.model()->document(), conflictResult());
        QTRY_VERIFY(shown);
        QVERIFY(!mergingAfterEscape);
        QTRY_VERIFY(!CloudSyncManager::shared().conflictDetected());
        QVERIFY(m_uploaded.isEmpty());
    }

    // The sheet is up until the conflict clears, also when another part clears it.
    void sheetClosesWhenTheConflictClears()
    {
        Window w;
        // No presenter is set here, so the real sheet comes up and stays open while the test goes
        // on. That lets the conflict be cleared through the manager, with no button clicked.
        CloudSyncManager::shared().recordUploadResult(w.model()->document(), conflictResult());
        QTRY_VERIFY(w.content()->syncConflictSheet());
        QVERIFY(w.content()->syncConflictSheet()->isVisible());
        QCOMPARE(w.content()->presentedSheet(), w.content()->syncConflictSheet());
        CloudSyncManager::shared().dismissConflict();
        QTRY_VERIFY(!w.content()->syncConflictSheet());
        QVERIFY(!w.content()->presentedSheet());
    }

    // A conflict that arrives while another sheet is up waits until that sheet closes.
    void waitsForTheSheetThatIsUp()
    {
        Window w;
        QStringList order;
        w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            if (qobject_cast<SyncConflictSheet*>(&dialog)) {
                order << u"conflict"_s;
                click(dialog, u"cancel"_s);
                return int(QDialog::Rejected);
            }
            order << u"jump"_s;
            // Recorded from inside the presenter, while the first sheet is still up. The wait lets
            // the event loop run, so a window that did not hold the conflict back would log
            // "jump", "conflict", "jump closes" instead of the order expected below.
            CloudSyncManager::shared().recordUploadResult(w.model()->document(), conflictResult());
            QTest::qWait(20);
            order << u"jump closes"_s;
            dialog.done(QDialog::Rejected);
            return int(QDialog::Rejected);
        });
        w.content()->showJumpToLine();
        QTRY_COMPARE(order, (QStringList{u"jump"_s, u"jump closes"_s, u"conflict"_s}));
        QTRY_VERIFY(!CloudSyncManager::shared().conflictDetected());
    }

    // Without a conflict record the smaller view is shown for the current document.
    void fallbackView_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("uploaded");
        // Only this answer uploads. The conflict names no document, so "mine\n" in the list shows
        // that the view took the window's current one.
        QTest::newRow("keep local") << u"keepLocal"_s << u"mine\n"_s << QStringList{u"mine\n"_s};
        QTest::newRow("keep server") << u"keepServer"_s << serverVersion.content << QStringList();
        QTest::newRow("merge later") << u"mergeLater"_s << u"mine\n"_s << QStringList();
    }

    void fallbackView()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QStringList, uploaded);
        Window w;
        w.model()->updateContent(u"mine\n"_s);
        QString message;
        w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            if (!qobject_cast<ConflictResolutionView*>(&dialog))
                return int(QDialog::Rejected);
            message = dialog.findChild<QLabel*>(u"message"_s)->text();
            click(dialog, button);
            return int(QDialog::Accepted);
        });
        // A conflict with the server's version but no record of the local side.
        CloudSyncManager::shared().recordUploadResult(nullptr, conflictResult());
        // This is what selects the smaller view: a conflict is detected, yet there is no record of
        // it. In sheetAnswers() a document is passed and SyncConflictSheet appears instead.
        QVERIFY(!CloudSyncManager::shared().pendingConflict());
        QTRY_VERIFY(!message.isEmpty());
        // In the interface's direction, the name isolated in its own.
        QCOMPARE(message, u"\u200E'\u2066\u2068%1\u2069\u2069' has been modified both locally and in the cloud."_s.arg(
                              w.model()->document()->title()));
        QTRY_VERIFY(!CloudSyncManager::shared().conflictDetected());
        QVERIFY(!CloudSyncManager::shared().conflictDocument());
        QCOMPARE(w.text(), text);
        QCOMPARE(m_uploaded, uploaded);
    }

    // Of two windows, the one whose current document is the conflict's shows it, and
    // the answer goes to that document, not to the key window's.
    void theConflictsWindowShowsIt()
    {
        Window first;
        first.model()->updateContent(u"first\n"_s);
        Window second;
        second.model()->updateContent(u"second\n"_s);
        // Makes the window without the conflict the active one, so a choice by activation would
        // pick the wrong window and be noticed.
        second.window->activateWindow();
        int firstShown = 0;
        int secondShown = 0;
        first.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            ++firstShown;
            click(dialog, u"keepServer"_s);
            return int(QDialog::Accepted);
        });
        second.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            ++secondShown;
            click(dialog, u"cancel"_s);
            return int(QDialog::Rejected);
        });
        CloudSyncManager::shared().recordUploadResult(first.model()->document(), conflictResult());
        // Asked straight after recording, before the event loop runs: which window is to present
        // is already settled by then.
        QVERIFY(first.content()->presentsSyncConflict());
        QVERIFY(!second.content()->presentsSyncConflict());
        QTRY_COMPARE(firstShown, 1);
        QTRY_VERIFY(!CloudSyncManager::shared().conflictDetected());
        QCOMPARE(secondShown, 0);
        QCOMPARE(first.text(), serverVersion.content);
        QCOMPARE(second.text(), u"second\n"_s);
    }

    // A conflict of a document in a background tab selects that tab for the answer.
    void conflictInABackgroundTab()
    {
        Window w;
        w.model()->updateContent(u"mine\n"_s);
        const auto conflicted = w.model()->document();
        w.model()->createNewDocument();
        // Makes sure the conflicted document has really left the foreground; otherwise the tab
        // check at the end would pass without any switch.
        QVERIFY(w.model()->document() != conflicted);
        w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            click(dialog, u"keepServer"_s);
            return int(QDialog::Accepted);
        });
        CloudSyncManager::shared().recordUploadResult(conflicted, conflictResult());
        QTRY_VERIFY(!CloudSyncManager::shared().conflictDetected());
        QCOMPARE(w.model()->document(), conflicted);
        QCOMPARE(conflicted->content(), serverVersion.content);
    }

private:
    // Texts passed to the upload stub, in order of upload.
    QStringList m_uploaded;
};

QUILLMERE_TEST_MAIN(TestSyncConflicts)
} // namespace tst_syncconflicts
#include "tst_syncconflicts.moc"
