/*
 * Drives the vault sidebar and its parts without a real account: a test builds the widgets, feeds
 * them state through setters, clicks their buttons and compares what is shown. State comes from
 * three places, the sidebar's own setters, a WorkspaceViewModel and a PlatformConnection, and
 * several tests pass null for the last two to see what remains. Expected texts mostly go through
 * L10n, so they follow the interface language. The settings, the language override and the search
 * index are shared by the whole process, so what a test changes there has to be put back before
 * the next one runs. Tests that open real folders build them in temporary directories and wait for
 * the index with a time limit.
 */
#include <QTest>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "foundation/isolatedtext.h"
#include "panels/busyspinner.h"
#include "panels/indexbuildprogressview.h"
#include "panels/vaultactionbar.h"
#include "panels/vaultindexprogressbar.h"
#include "panels/vaultmodetogglebutton.h"
#include "panels/vaultsidebarview.h"
#include "panels/vaulttreeview.h"
#include "platform/platformconnection.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_vaultsidebar {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

// The number only shapes the path and the name. The id is new on each call, so two entries made
// with the same number still differ, and the time of opening is the present, which the sidebar
// shows as "just now".
RecentVault recent(int n)
{
    RecentVault r;
    r.id = QUuid::createUuid();
    r.path = u"/vaults/v"_qs + QString::number(n);
    r.displayName = u"Vault "_qs + QString::number(n);
    r.lastOpened = Timestamp::now();
    return r;
}

VaultDescriptor descriptor(const QString& path, VaultEnumerationMode mode = VaultEnumerationMode::indexedVault)
{
    VaultDescriptor d = VaultDescriptor::from(path, mode);
    // Set again after from(), so the descriptor carries exactly the mode asked for, whatever
    // from() makes of its second argument.
    d.enumerationMode = mode;
    return d;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. A slot ending in _data fills the rows for the slot of the same name, which then
// runs once per row.
class TestVaultSidebar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once, ahead of the first test, and isolates before the first shared object is
        // touched. The search index stays off for the whole run, as nothing here turns it on
        // again.
        TestEnvironment::isolate();
        SearchIndex::shared().disable();
    }
    // Runs after each test and after each data row, also when a check has failed and left the test
    // early. It takes back the two settings that defaultVaultMark and modeToggle write; without it
    // a bookmark or a suppressed warning would change the outcome of later tests.
    void cleanup()
    {
        AppSettings::shared().setDefaultWorkspaceFolderBookmark(std::nullopt);
        AppSettings::shared().setHasSuppressedVaultModeDowngradeWarning(false);
        drain();
    }

    void emptyState()
    {
        WorkspaceViewModel model;
        PlatformConnection connection;
        VaultSidebarView sidebar(&model, &connection);
        int opened = 0;
        // Both the empty state's button and the header's folder button lead to this one callback,
        // so one click on each gives a count of 2.
        sidebar.onOpenVault = [&] { ++opened; };
        sidebar.setRecentVaults({recent(1)});
        sidebar.show();
        QCOMPARE(sidebar.titleLabel()->text(), L10n::f(u"workspace.sidebar.title"_qs));
        QCOMPARE(sidebar.folderLabel()->text(), L10n::f(u"workspace.sidebar.no_vault_open"_qs));
        QVERIFY(!sidebar.modeToggle()->isVisible());
        QVERIFY(!sidebar.actionBar()->isVisible());
        QVERIFY(!sidebar.tree()->isVisible());
        QVERIFY(!sidebar.progressBar()->isVisible());
        QVERIFY(sidebar.emptyState()->isVisible());
        QVERIFY(sidebar.recentBlock()->isVisible());
        QCOMPARE(sidebar.emptyStateButton()->text(), L10n::f(u"app.scrivletapp.open_folder_as_vault"_qs));
        sidebar.emptyStateButton()->click();
        sidebar.openFolderButton()->click();
        QCOMPARE(opened, 2);

        // A vault: the tree takes the empty state's place.
        const VaultDescriptor v = descriptor(u"/data/My Notes/"_qs);
        // The model and the sidebar are told separately, the model first. The path ends in a
        // separator, yet the folder label must read "My Notes" and not an empty last component.
        model.setActiveVault(v);
        sidebar.setActiveVault(v);
        QVERIFY(sidebar.modeToggle()->isVisible());
        QVERIFY(sidebar.actionBar()->isVisible());
        QVERIFY(sidebar.tree()->isVisible());
        QVERIFY(!sidebar.emptyState()->isVisible());
        // Isolated in the interface's direction (LRI ... PDI).
        QCOMPARE(sidebar.folderLabel()->text(), u"\u2066\u2068My Notes\u2069\u2069"_qs);
    }

    // Without a vault the tree is not made; made when a vault is shown, it carries the
    // colours set before and stands where it always stood, in the layout and in the focus
    // chain (after the divider, before the empty state's button).
    void treeMadeWhenAVaultIsShown()
    {
        WorkspaceViewModel model;
        PlatformConnection connection;
        VaultSidebarView sidebar(&model, &connection);
        TemplateColors colors;
        colors.background = u"#FFFFFF"_qs;
        colors.text = u"#123456"_qs;
        colors.accent = u"#0066CC"_qs;
        sidebar.setColors(colors);
        sidebar.show();
        // Asked through findChild because tree() can't prove absence: with a model it gives an
        // object even before there is a vault, as emptyState relies on when it calls isVisible()
        // on the result.
        QVERIFY(!sidebar.findChild<VaultTreeView*>());

        const VaultDescriptor v = descriptor(u"/data/Late/"_qs);
        model.setActiveVault(v);
        sidebar.setActiveVault(v);
        auto* tree = sidebar.findChild<VaultTreeView*>();
        QVERIFY(tree);
        QCOMPARE(sidebar.tree(), tree);
        QVERIFY(tree->isVisible());
        QVERIFY(!sidebar.emptyState()->isVisible());
        const auto* view = tree->findChild<QTreeView*>();
        QVERIFY(view);
        // The text colour #123456 is 18, 52, 86 in decimal (0x12, 0x34, 0x56). The searched text
        // stops before the alpha value, so the scroll bar may use any opacity.
        QVERIFY2(view->verticalScrollBar()->styleSheet().contains(u"rgba(18, 52, 86"_qs),
                 qPrintable(view->verticalScrollBar()->styleSheet()));

        auto* column = qobject_cast<QBoxLayout*>(sidebar.layout());
        QVERIFY(column);
        // indexOf() gives -1 for a widget that is not in the layout, so the stretch is checked at
        // this place too. The tree must stand directly before the empty state and be the one that
        // takes up spare height.
        const int at = column->indexOf(tree);
        QCOMPARE(column->indexOf(sidebar.emptyState()), at + 1);
        QCOMPARE(column->stretch(at), 1);
        // Tab goes from the last control above the tree (the action bar's) into the tree.
        const auto takesTab = [](const QWidget* w) {
            // The focus policy is a set of bits. Masking lets StrongFocus (0xb & 0x1 = 0x1) and
            // WheelFocus count as well as plain TabFocus, while ClickFocus (0x2 & 0x1 = 0) does
            // not.
            return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        };
        // Keeps overwriting, so what remains is the last child in findChildren's order that takes
        // Tab.
        QWidget* last = nullptr;
        for (QWidget* w : sidebar.actionBar()->findChildren<QWidget*>())
            if (takesTab(w))
                last = w;
        QVERIFY(last);
        QWidget* next = last->nextInFocusChain();
        // The focus chain is a ring. Stopping at the starting widget ends the search when nothing
        // else takes Tab; the comparison below then fails instead of the loop running forever.
        while (next && next != last && !takesTab(next))
            next = next->nextInFocusChain();
        QCOMPARE(next, view);
    }

    // Without a vault the action bar's buttons are not made; made when a vault is shown,
    // they show the sync state and colours set before and stand in the Tab order where
    // they always stood: after the header's controls, before the tree.
    void actionBarMadeWhenAVaultIsShown()
    {
        WorkspaceViewModel model;
        PlatformConnection connection;
        VaultSidebarView sidebar(&model, &connection);
        TemplateColors colors;
        colors.text = u"#123456"_qs;
        sidebar.setColors(colors);
        // Workspace, sync state and colours are given while the bar has no buttons yet. They have
        // to be remembered and applied when the vault arrives, which the checks after
        // setActiveVault show.
        sidebar.setActiveMirrorWorkspace(u"Team"_qs, u"ws-1"_qs);
        sidebar.setSyncState(MirrorSyncState::syncing);
        sidebar.show();
        // The bar object itself exists from the start and can be asked for safely; isBuilt() tells
        // only whether its buttons have been made.
        QVERIFY(!sidebar.actionBar()->isBuilt());
        QVERIFY(!sidebar.actionBar()->findChild<QToolButton*>());

        const VaultDescriptor v = descriptor(u"/data/Late/"_qs);
        model.setActiveVault(v);
        sidebar.setActiveVault(v);
        VaultActionBar* bar = sidebar.actionBar();
        QVERIFY(bar->isBuilt());
        QVERIFY(bar->isVisible());
        // The expected look is computed from the same three inputs the sidebar was given: bound,
        // syncing, no detail. This shows that the state reached the button; the texts behind
        // syncLook are pinned down in syncButtonLook.
        const auto look = VaultActionBar::syncLook(true, MirrorSyncState::syncing, std::nullopt);
        QCOMPARE(bar->syncButton()->toolTip(), look.tooltip);
        QVERIFY(!bar->syncButton()->isEnabled());
        QVERIFY(bar->syncSpinner()->isVisible());
        QCOMPARE(bar->input().colors.text, colors.text);
        QVERIFY(!bar->newNoteButton()->icon().isNull());
        QVERIFY(bar->newNoteButton()->width() > 0 && bar->newNoteButton()->isVisible());

        const auto takesTab = [](const QWidget* w) {
            return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        };
        // Gives the next widget in the ring that takes Tab, or the starting widget itself if there
        // is no other. Containers and labels in between are skipped.
        const auto nextTaking = [&](QWidget* from) {
            QWidget* next = from->nextInFocusChain();
            while (next && next != from && !takesTab(next))
                next = next->nextInFocusChain();
            return next;
        };
        // Each comparison starts where the one before ended, so together they prove an unbroken
        // run from the header to the tree. The sync button is disabled here while syncing, but
        // still counts, because only the focus policy is looked at and not whether the widget is
        // enabled.
        QCOMPARE(nextTaking(sidebar.openFolderButton()), bar->newNoteButton());
        QCOMPARE(nextTaking(bar->newNoteButton()), bar->newFolderButton());
        QCOMPARE(nextTaking(bar->newFolderButton()), bar->syncButton());
        QCOMPARE(nextTaking(bar->syncButton()), sidebar.tree()->findChild<QTreeView*>());
    }

    // With neither a model nor a connection the sidebar must still work. The mode toggle, the
    // progress bar and the tree need the model, so their accessors give null and callers have to
    // check. The action bar appears with the vault all the same, and the empty state stays since
    // no tree can replace it.
    void withoutViewModel()
    {
        VaultSidebarView sidebar(nullptr, nullptr);
        sidebar.setActiveVault(descriptor(u"/data/v"_qs));
        sidebar.show();
        QVERIFY(sidebar.actionBar()->isVisible());
        QVERIFY(!sidebar.modeToggle());
        QVERIFY(!sidebar.progressBar());
        QVERIFY(!sidebar.tree());
        QVERIFY(sidebar.emptyState()->isVisible());
    }

    void atMostFiveRecentVaults()
    {
        VaultSidebarView sidebar(nullptr, nullptr);
        QList<RecentVault> seven;
        for (int i = 0; i < 7; ++i)
            seven << recent(i);
        std::optional<RecentVault> chosen;
        sidebar.onOpenRecentVault = [&](const RecentVault& r) { chosen = r; };
        sidebar.setRecentVaults(seven);
        sidebar.show();
        // Seven entries go in and the first five are shown in the order given. The row at index 3
        // must hand back the whole fourth entry, not just its path.
        QCOMPARE(sidebar.recentRows().size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(sidebar.recentRows()[i]->text(), seven[i].displayName);
        sidebar.recentRows()[3]->click();
        QCOMPARE(chosen, std::optional<RecentVault>(seven[3]));

        // An empty list removes the rows and hides the block with its heading, so nothing stays
        // behind from the earlier list.
        sidebar.setRecentVaults({});
        QVERIFY(sidebar.recentRows().isEmpty());
        QVERIFY(!sidebar.recentBlock()->isVisible());
    }

    void recentVaultTimeReadsJustNow_data()
    {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // The rows stand on both sides of the limits. Anything below 60 seconds is "just now",
        // including a time 5 seconds in the future, as after a clock change. Larger values are cut
        // down to whole units: 7300 s is 2 h 1 min 40 s and reads "2 hr. ago". The texts are
        // literals, so these rows hold for English only.
        QTest::newRow("this moment") << 0.0 << u"just now"_qs;
        QTest::newRow("under a second") << 0.4 << u"just now"_qs;
        QTest::newRow("seemingly later than now") << -5.0 << u"just now"_qs;
        QTest::newRow("under a minute") << 59.0 << u"just now"_qs;
        QTest::newRow("a minute") << 60.0 << u"1 min. ago"_qs;
        QTest::newRow("hours") << 7300.0 << u"2 hr. ago"_qs;
    }
    void recentVaultTimeReadsJustNow()
    {
        QFETCH(double, secondsAgo);
        QFETCH(QString, expected);
        // One reading of the clock serves both as the base of the subtraction and as the present.
        // With two readings the 59 second row could slip over the minute.
        const Timestamp now = Timestamp::now();
        QCOMPARE(VaultSidebarView::openedWhen(now.addingSeconds(-secondsAgo), now), expected);
    }

    void recentVaultTimesStayCurrent()
    {
        VaultSidebarView sidebar(nullptr, nullptr);
        RecentVault entry = recent(1);
        // One second short of the limit: the first reading must still be "just now", and the wait
        // of 1.5 s below brings the age to at least 60.5 s, past the limit. The steps up to the
        // first check must therefore take less than a second.
        entry.lastOpened = Timestamp::now().addingSeconds(-59);
        sidebar.setRecentVaults({entry});
        sidebar.show();
        QCOMPARE(sidebar.recentRows().first()->accessibleDescription(), u"just now"_qs);
        // While the list is shown a clock brings the times up to date.
        auto* clock = sidebar.findChild<QTimer*>(u"recentClock"_qs);
        QVERIFY(clock);
        QVERIFY(clock->isActive());
        // The texts change by the minute at the finest, so a clock that ticks at least once a
        // minute keeps them no more than about a minute behind.
        QVERIFY(clock->interval() <= 60000);
        QTest::qWait(1500);
        // Fires the timer's signal by name through the meta-object, so the test needn't wait for a
        // full interval.
        QVERIFY(QMetaObject::invokeMethod(clock, "timeout"));
        QCOMPARE(sidebar.recentRows().first()->accessibleDescription(), u"1 min. ago"_qs);
        sidebar.setRecentVaults({});
        // With no rows there is nothing to bring up to date, so the clock must stop.
        QVERIFY(!clock->isActive());
    }

    void defaultVaultMark_data()
    {
        QTest::addColumn<QString>("vaultPath");
        QTest::addColumn<QByteArray>("bookmark"); // "-" for none
        QTest::addColumn<bool>("expected");
        // A bookmark here is the folder's path as UTF-8 bytes. A separator at the end makes no
        // difference, but a mere common beginning is no match: "/data/notes" against
        // "/data/notes2" is false. A missing, relative or empty bookmark marks no vault.
        QTest::newRow("same folder") << u"/data/notes"_qs << QByteArray("/data/notes") << true;
        QTest::newRow("trailing separator") << u"/data/notes/"_qs << QByteArray("/data/notes") << true;
        QTest::newRow("non-ASCII name") << u"/data/Notizen \u00e4"_qs << u"/data/Notizen \u00e4"_qs.toUtf8() << true;
        QTest::newRow("other folder") << u"/data/notes"_qs << QByteArray("/data/notes2") << false;
        QTest::newRow("no bookmark") << u"/data/notes"_qs << QByteArray("-") << false;
        QTest::newRow("unresolvable") << u"/data/notes"_qs << QByteArray("notes") << false;
        QTest::newRow("empty bookmark") << u"/data/notes"_qs << QByteArray() << false;
    }
    void defaultVaultMark()
    {
        QFETCH(QString, vaultPath);
        QFETCH(QByteArray, bookmark);
        QFETCH(bool, expected);
        // A column can't say "no bookmark" with an empty array, as that is a case of its own, so
        // "-" stands for nullopt.
        const std::optional<QByteArray> mark = bookmark == "-" ? std::nullopt : std::optional<QByteArray>(bookmark);
        VaultDescriptor v = descriptor(u"/x"_qs);
        // Written straight into the descriptor, so that the row's path, with its trailing
        // separator, reaches the comparison unchanged by VaultDescriptor::from.
        v.path = vaultPath;
        QCOMPARE(VaultSidebarView::isDefaultVault(v, mark), expected);
        // With no vault open the answer is false, whatever the bookmark.
        QCOMPARE(VaultSidebarView::isDefaultVault(std::nullopt, mark), false);

        // Stored before the sidebar is made, so the mark is right from the first showing.
        // cleanup() clears it after each row.
        AppSettings::shared().setDefaultWorkspaceFolderBookmark(mark);
        VaultSidebarView sidebar(nullptr, nullptr);
        sidebar.setActiveVault(v);
        sidebar.show();
        QCOMPARE(sidebar.defaultMark()->isVisible(), expected);
    }

    void actionBarTargetsTheRoot()
    {
        VaultSidebarView sidebar(nullptr, nullptr);
        sidebar.setActiveVault(descriptor(u"/data/v"_qs));
        QStringList calls;
        // The action bar works on the vault's root, which is passed as an empty path relative to
        // it: the recorded call is "note:" with nothing after the colon.
        sidebar.onNewNoteIn = [&](const QString& p) { calls << u"note:"_qs + p; };
        sidebar.onNewFolderIn = [&](const QString& p) { calls << u"folder:"_qs + p; };
        sidebar.onMirror = [&] { calls << u"mirror"_qs; };
        sidebar.actionBar()->newNoteButton()->click();
        sidebar.actionBar()->newFolderButton()->click();
        sidebar.actionBar()->syncButton()->click(); // unbound: still calls back
        QCOMPARE(calls, (QStringList{u"note:"_qs, u"folder:"_qs, u"mirror"_qs}));
        QCOMPARE(sidebar.actionBar()->newNoteButton()->toolTip(), L10n::f(u"workspace.sidebar.new_note"_qs));

        // An empty workspace id is no binding.
        sidebar.setActiveMirrorWorkspace(std::nullopt, QString());
        // What counts as a binding is the id alone. The name is absent in both calls; the empty id
        // leaves the mirror unbound and "ws-1" binds it.
        QVERIFY(!sidebar.isMirrorBound());
        QVERIFY(!sidebar.actionBar()->input().isMirrorBound);
        sidebar.setActiveMirrorWorkspace(std::nullopt, u"ws-1"_qs);
        QVERIFY(sidebar.actionBar()->input().isMirrorBound);
    }

    void syncButtonLook_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<MirrorSyncState>("state");
        QTest::addColumn<QString>("detail");
        // The tint travels as an int, and the test casts the look's tint the same way before
        // comparing.
        QTest::addColumn<int>("tint");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("enabled");
        using T = VaultActionBar::SyncLook::Tint;
        const QString pick = L10n::f(u"sidebar.tessaramind.workspace_pick"_qs);
        // Without a binding the sync state has no say: a failure with a detail and a running sync
        // both give the base tint, the invitation to pick a workspace and an enabled button.
        QTest::newRow("unbound") << false << MirrorSyncState::failure << u"boom"_qs << int(T::base) << pick << true;
        QTest::newRow("unbound syncing") << false << MirrorSyncState::syncing << QString() << int(T::base) << pick
                                         << true;
        QTest::newRow("idle") << true << MirrorSyncState::idle << QString() << int(T::base)
                              << L10n::f(u"workspace.sidebar.mirror"_qs) << true;
        QTest::newRow("syncing") << true << MirrorSyncState::syncing << QString() << int(T::blue)
                                 << L10n::f(u"workspace.sidebar.mirror_syncing"_qs) << false;
        QTest::newRow("success") << true << MirrorSyncState::success << QString() << int(T::green)
                                 << L10n::f(u"workspace.sidebar.mirror_success"_qs) << true;
        // A detail is added to the state's text after a spaced dash, giving the partial text
        // followed by "2 notes failed". Without a detail the state's text stands alone.
        QTest::newRow("partial with detail")
            << true << MirrorSyncState::partial << u"2 notes failed"_qs << int(T::orange)
            << L10n::f(u"workspace.sidebar.mirror_partial"_qs) + u" \u2014 2 notes failed"_qs << true;
        QTest::newRow("failure, empty detail") << true << MirrorSyncState::failure << QString() << int(T::red)
                                               << L10n::f(u"workspace.sidebar.mirror_failed"_qs) << true;
    }
    void syncButtonLook()
    {
        QFETCH(bool, bound);
        QFETCH(MirrorSyncState, state);
        QFETCH(QString, detail);
        QFETCH(int, tint);
        QFETCH(QString, tooltip);
        QFETCH(bool, enabled);
        VaultActionBar bar;
        int mirrors = 0;
        VaultActionBar::Input input;
        input.onMirror = [&] { ++mirrors; };
        input.isMirrorBound = bound;
        input.syncState = state;
        // Only a null string becomes "no detail". The rows that give QString() are null and so
        // pass nullopt; an empty but non-null string would be passed on as a detail.
        input.syncTooltipDetail = detail.isNull() ? std::nullopt : std::optional<QString>(detail);
        bar.setInput(input);
        bar.show();
        const auto look = VaultActionBar::syncLook(bound, state, input.syncTooltipDetail);
        QCOMPARE(int(look.tint), tint);
        QCOMPARE(bar.syncButton()->toolTip(), tooltip);
        QCOMPARE(bar.syncButton()->isEnabled(), enabled);
        // Spinner and button are opposites: the spinner shows exactly when the button is disabled,
        // which among these rows is the bound, syncing one.
        QCOMPARE(bar.syncSpinner()->isVisible(), !enabled);
        // click() does nothing on a disabled button, so a running sync can't be started a second
        // time and the count stays 0.
        bar.syncButton()->click();
        QCOMPARE(mirrors, enabled ? 1 : 0);
    }

    void footer()
    {
        PlatformConnection connection;
        VaultSidebarView sidebar(nullptr, &connection);
        int connects = 0, picks = 0;
        sidebar.onTessaramindConnect = [&] { ++connects; };
        sidebar.onPickMirrorWorkspace = [&] { ++picks; };
        // Wide enough for the chip's texts to be compared whole. The chip is given the sidebar's
        // width less 52, so 368 pixels here; in a narrow column its text would be shortened in the
        // middle.
        sidebar.resize(420, 700);
        sidebar.show();
        QVERIFY(sidebar.connectButton()->isVisible());
        QVERIFY(!sidebar.connectedAsLabel()->isVisible());
        QVERIFY(!sidebar.workspaceChip()->isVisible());
        sidebar.connectButton()->click();
        QCOMPARE(connects, 1);
        // The account button shows the account status, connected or not.
        int accounts = 0;
        sidebar.onOpenAccount = [&] { ++accounts; };
        QVERIFY(sidebar.accountButton()->isVisible());
        sidebar.accountButton()->click();
        QCOMPARE(accounts, 1);

        TessaramindUser user;
        user.username = u"kim"_qs;
        // The display name is left empty, so the label has to fall back to the username.
        user.displayName = QString();
        connection.setUser(user);
        // A quota warning still counts as connected: the connect button goes, the account label
        // appears and the dot has its solid colour.
        connection.setConnectionState(PlatformConnectionState::quotaWarning(0.1));
        QVERIFY(!sidebar.connectButton()->isVisible());
        // The sentence starts with a left-to-right mark (U+200E). The name sits in two nested
        // isolates: the outer one (U+2066) has the interface's direction, the inner one (U+2068)
        // takes its direction from the name, and two U+2069 close them.
        QCOMPARE(sidebar.connectedAsLabel()->text(),
                 u"\u200E"_qs
                     + L10n::f(u"sidebar.tessaramind.connected_as"_qs, {FormatArg(u"\u2066\u2068kim\u2069\u2069"_qs)}));
        QCOMPARE(sidebar.statusDotColour(), QColor(52, 199, 89));
        // Connected without a vault: no chip.
        QVERIFY(!sidebar.workspaceChip()->isVisible());
        // The chip needs both a connection and a vault. Its text then has three stages: no
        // workspace asks to pick one, an id without a name says that an unknown one is active, and
        // a name is shown as such.
        sidebar.setActiveVault(descriptor(u"/data/v"_qs));
        QVERIFY(sidebar.workspaceChip()->isVisible());
        QCOMPARE(sidebar.workspaceChip()->text(), L10n::f(u"sidebar.tessaramind.workspace_pick"_qs));
        sidebar.setActiveMirrorWorkspace(std::nullopt, u"ws"_qs);
        QCOMPARE(sidebar.workspaceChip()->text(), L10n::f(u"sidebar.tessaramind.workspace_active_unknown"_qs));
        sidebar.setActiveMirrorWorkspace(u"Team"_qs, u"ws"_qs);
        QCOMPARE(
            sidebar.workspaceChip()->text(),
            u"\u200E"_qs
                + L10n::f(u"sidebar.tessaramind.workspace_active"_qs, {FormatArg(u"\u2066\u2068Team\u2069\u2069"_qs)}));
        // A name in a right-to-left script stands isolated in its own direction, inside
        // a text that keeps the interface's.
        for (const QString& name : {u"استيراد من Notion"_qs, u"גיבוי Notion"_qs}) {
            sidebar.setActiveMirrorWorkspace(name, u"ws"_qs);
            QCOMPARE(sidebar.workspaceChip()->text(),
                     u"\u200E"_qs
                         + L10n::f(u"sidebar.tessaramind.workspace_active"_qs,
                                   {FormatArg(u"\u2066\u2068"_qs + name + u"\u2069\u2069"_qs)}));
        }
        sidebar.setActiveMirrorWorkspace(u"Team"_qs, u"ws"_qs);
        sidebar.workspaceChip()->click();
        QCOMPARE(picks, 1);

        // The vault and the workspace are still set, yet the chip goes when the connection fails
        // and the connect button returns. The dot becomes partly transparent.
        connection.setConnectionState(PlatformConnectionState::failed({}));
        QVERIFY(sidebar.connectButton()->isVisible());
        QVERIFY(!sidebar.workspaceChip()->isVisible());
        QCOMPARE(sidebar.statusDotColour().alphaF() < 1.0, true);

        // The order of choice is display name, then username (as with kim above), then a general
        // text when there is no user.
        QCOMPARE(VaultSidebarView::displayName(std::nullopt), L10n::f(u"sidebar.tessaramind.connected_user"_qs));
        TessaramindUser named;
        named.displayName = u"Kim Lee"_qs;
        named.username = u"kim"_qs;
        QCOMPARE(VaultSidebarView::displayName(named), u"Kim Lee"_qs);
    }

    // Every text of the sidebar follows a switch of the interface language at once, and
    // back again: the empty state, the recent vaults with their times, and the footer,
    // without a vault and connected, and with a vault and not connected.
    void textsFollowALanguageSwitch_data()
    {
        QTest::addColumn<bool>("withVault");
        QTest::newRow("no vault, connected") << false;
        QTest::newRow("vault, not connected") << true;
    }
    void textsFollowALanguageSwitch()
    {
        QFETCH(bool, withVault);
        PlatformConnection connection;
        VaultSidebarView sidebar(nullptr, &connection);
        sidebar.setRecentVaults({recent(1)});
        if (withVault) {
            sidebar.setActiveVault(descriptor(u"/data/v"_qs));
        } else {
            TessaramindUser user;
            user.username = u"kim"_qs;
            connection.setUser(user);
            connection.setConnectionState(PlatformConnectionState::quotaWarning(0.5));
        }
        sidebar.resize(320, 700);
        sidebar.show();
        const auto shownTexts = [&sidebar] {
            // isVisibleTo judges visibility relative to the sidebar, so widgets it hides itself
            // are left out and their texts aren't asked for. Tooltips and accessible descriptions
            // are gathered as well, since the account help, the action bar's names and the recent
            // times are found there.
            QStringList texts;
            for (QLabel* label : sidebar.findChildren<QLabel*>())
                if (label->isVisibleTo(&sidebar) && !label->text().isEmpty())
                    texts << label->text();
            for (QAbstractButton* button : sidebar.findChildren<QAbstractButton*>())
                if (button->isVisibleTo(&sidebar)) {
                    texts << button->text() << button->toolTip();
                    if (!button->accessibleDescription().isEmpty())
                        texts << button->accessibleDescription();
                }
            return texts;
        };
        // These keys are shown in both cases. The ones added below depend on the state: with a
        // vault the action bar's tooltips exist and the connect button is there, and the empty
        // state's button remains because there is no model to make a tree.
        QStringList keys{u"app.scrivletapp.open_recent_vault"_qs, u"workspace.sidebar.opened_just_now"_qs,
                         u"sidebar.tessaramind.account"_qs, u"sidebar.tessaramind.account_help"_qs};
        if (withVault)
            keys << u"sidebar.tessaramind.connect"_qs << u"workspace.sidebar.new_note"_qs
                 << u"app.scrivletapp.open_folder_as_vault"_qs;
        else
            keys << u"workspace.sidebar.title"_qs << u"workspace.sidebar.no_vault_open"_qs
                 << u"workspace.sidebar.empty_vault_title"_qs << u"workspace.sidebar.empty_vault_message"_qs;
        // A failed QVERIFY returns from the function at once. The guard gives the language back on
        // that path too, or the tests after it would run in the wrong one.
        const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::system); });
        // English comes twice, after German and after French, so the way back is tried from two
        // languages.
        for (const AppLanguage language : {AppLanguage::de, AppLanguage::en, AppLanguage::fr, AppLanguage::en}) {
            L10n::setOverrideLanguage(language);
            QCoreApplication::processEvents(); // rows made anew show on the next turn
            const QStringList texts = shownTexts();
            for (const QString& key : std::as_const(keys))
                QVERIFY2(texts.contains(L10n::f(key)),
                         qPrintable(rawValue(language) + u": "_qs + key + u" not shown as "_qs + L10n::f(key)));
            // Only the case without a vault has a connected user. The sentence is built with the
            // current language but the same name, so it must change around the name.
            if (!withVault)
                QVERIFY(texts.contains(IsolatedText::sentence(
                    L10n::f(u"sidebar.tessaramind.connected_as"_qs, {FormatArg(IsolatedText::name(u"kim"_qs))}))));
            // Nothing of the language before stays.
            if (language == AppLanguage::en)
                for (const QString& key : std::as_const(keys)) {
                    // Looks for German left over once English is on. A key whose German text
                    // equals the English one proves nothing and is skipped.
                    const QString german = L10n::resolve(key, L10n::table(u"de"_qs), L10n::table(u"en"_qs));
                    if (german != L10n::f(key))
                        QVERIFY2(!texts.contains(german), qPrintable(german));
                }
        }
    }

    // A fresh window's chip is hidden (no account, no vault) and is dressed only when it
    // shows: then with the colours, the workspace and the width of that moment.
    void chipDressedWhenItShowsTakesTheStateOfItsTime()
    {
        PlatformConnection connection;
        VaultSidebarView sidebar(nullptr, &connection);
        sidebar.resize(420, 700);
        sidebar.show();
        QVERIFY(!sidebar.workspaceChip()->isVisible());
        TemplateColors colors = AppSettings::shared().resolvedThemeColors();
        // A colour of its own, changed while the chip is hidden. It turns up in the style sheet as
        // #ff123456, with the full alpha value in front.
        colors.accent = u"#123456"_qs;
        sidebar.setColors(colors);
        const QString name = u"A workspace with a name far too long for a narrow column"_qs;
        // A name without an id: the chip's text goes by the name, although a mirror counts as
        // bound only through its id.
        sidebar.setActiveMirrorWorkspace(name, std::nullopt);
        sidebar.resize(140, 700);

        // The first of the two conditions for the chip; the vault on the next line completes them
        // and makes it show. By then colours, name and width have all changed since the window
        // appeared.
        connection.setConnectionState(PlatformConnectionState::quotaWarning(0.1));
        sidebar.setActiveVault(descriptor(u"/data/v"_qs));
        QToolButton* chip = sidebar.workspaceChip();
        QVERIFY(chip->isVisible());
        QVERIFY2(chip->styleSheet().contains(u"#ff123456"_qs), qPrintable(chip->styleSheet()));
        QCOMPARE(chip->toolTip(), L10n::f(u"sidebar.tessaramind.workspace_pick"_qs));
        QVERIFY(!chip->icon().isNull());
        const QString full = IsolatedText::sentence(
            L10n::f(u"sidebar.tessaramind.workspace_active"_qs, {FormatArg(IsolatedText::name(name))}));
        // Takes the sidebar's actual width, as a minimum size may keep it above the 140 asked for.
        // At 140 the text gets 88 pixels; below 132 the floor of 80 applies.
        QCOMPARE(chip->text(),
                 QFontMetrics(chip->font()).elidedText(full, Qt::ElideMiddle, qMax(80, sidebar.width() - 52)));
        // Makes sure that the name really was shortened, as otherwise the comparison above would
        // hold without any eliding.
        QVERIFY(chip->text() != full);
        // Widened while it shows, the chip's text follows.
        sidebar.resize(2000, 700);
        QCOMPARE(chip->text(), full);
    }

    void progressBand()
    {
        IndexBuildProgressView view;
        view.show();
        // While the total is 0 the amount of work is unknown, so there is a spinner and a running
        // count instead of a bar. A total of 12 switches to the bar and "3 / 12".
        view.setProgress({3, 0, false});
        QVERIFY(!view.showsBar());
        QVERIFY(view.spinner()->isVisible());
        QCOMPARE(view.label()->text(), L10n::f(u"vault.index.scanning_count"_qs, {FormatArg(qint64(3))}));
        view.setProgress({3, 12, true}); // a cancelled value that is published is shown
        QVERIFY(view.showsBar());
        QCOMPARE(view.label()->text(), u"3 / 12"_qs);
        int cancels = 0;
        view.setOnCancel([&] { ++cancels; });
        view.cancelButton()->click();
        QCOMPARE(cancels, 1);
    }

    void progressRedrawsAreThrottled()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 400; ++i)
            QVERIFY(writeFile(dir.filePath(u"n%1.md"_qs.arg(i)), "# note\n"));
        WorkspaceViewModel model;
        VaultIndexProgressBar bar(&model);
        bar.show();
        // Attached before the vault is opened, so that no published value is missed.
        QSignalSpy published(&model, &WorkspaceViewModel::indexBuildProgressChanged);
        model.openVault(dir.path(), VaultEnumerationMode::indexedVault);
        // Before the build starts there is no progress either, so that condition alone would be
        // true at once. Requiring a published value as well makes the wait last until a build has
        // run and ended.
        QTRY_VERIFY_WITH_TIMEOUT(!model.indexBuildProgress() && published.count() > 0, 20000);
        drain();
        QVERIFY(!bar.isVisible());
        // Allows two updates plus one for every four published values, in whole numbers: 400
        // values permit 102 updates, 3 values permit 2.
        QVERIFY2(bar.updateCount() <= 2 + published.count() / 4,
                 qPrintable(u"%1 updates for %2 values"_qs.arg(bar.updateCount()).arg(published.count())));
    }

    void modeToggle()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "a"));
        WorkspaceViewModel model;
        VaultModeToggleButton toggle(&model);
        model.openVault(dir.path(), VaultEnumerationMode::lazyTree);
        drain();
        QVERIFY(!toggle.isOn());
        QCOMPARE(toggle.toolTip(), L10n::f(u"vault.mode.toggle.off.tooltip"_qs));
        toggle.click();
        QTRY_VERIFY(toggle.isOn()); // lazy to indexed: no question
        // The tooltip names the number of indexed notes, so the build must be over before it is
        // read. The folder holds one file, hence the 1.
        QTRY_VERIFY_WITH_TIMEOUT(!model.indexBuildProgress(), 20000);
        drain();
        QCOMPARE(toggle.toolTip(), L10n::f(u"vault.mode.toggle.on.tooltip"_qs, {FormatArg(qint64(1))}));

        // Indexed to lazy asks first, unless the user suppressed the question.
        toggle.click();
        // The question is only a flag on the model. Until it is answered the vault stays indexed
        // and the toggle stays on.
        QTRY_VERIFY(model.showVaultModeDowngradeDialog());
        QVERIFY(toggle.isOn());
        // Puts the question away without agreeing to it, so the next click starts from an indexed
        // vault again. With the warning suppressed that click must switch at once and leave the
        // flag unset.
        model.setShowVaultModeDowngradeDialog(false);
        AppSettings::shared().setHasSuppressedVaultModeDowngradeWarning(true);
        toggle.click();
        QTRY_VERIFY(!toggle.isOn());
        QVERIFY(!model.showVaultModeDowngradeDialog());

        model.setShowCapReachedDialog(true);
        QCOMPARE(toggle.toolTip(), L10n::f(u"vault.mode.toggle.cap_reached.tooltip"_qs));
        // The toggle is never shown in this test, so isVisible() would be false for its badge in
        // any case. isHidden() looks at the badge's own state instead.
        QVERIFY(!toggle.badge()->isHidden());
        drain();
    }
};

QUILLMERE_TEST_MAIN(TestVaultSidebar)
} // namespace tst_vaultsidebar
#include "tst_vaultsidebar.moc"
