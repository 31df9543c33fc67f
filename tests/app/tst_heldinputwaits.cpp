#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/appdelegate.h"
#include "app/quillmereapp.h"
#include "app/scriptingwiring.h"
#include "automation/scriptingbusservice.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "panels/vaultsidebarview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "window/contentview.h"
#include "window/inspectorwiring.h"
#include "window/mainwindow.h"
#include "window/vaultsidebarwiring.h"
#include "workspace/asker.h"
#include "workspace/documentloads.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_heldinputwaits {

using namespace Qt::StringLiterals;

namespace {

// Answers the question about unsaved edits with one button and counts it; a folder's
// question before it goes to the trash is answered yes.
class ClosingAsker : public Asker {
public:
    explicit ClosingAsker(Answer answer)
        : answer(answer)
    {
    }
    Answer ask(const Question& question) override
    {
        if (question.messageText != L10n::f(u"window.unsaved_close_title"_s))
            return firstButton;
        ++asked;
        return answer;
    }
    Answer answer;
    int asked = 0;
};

MainWindow* showWindow(QuillmereApp& app)
{
    MainWindow* w = app.openMainWindow();
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        return nullptr;
    if (!QTest::qWaitFor([w] { return w->contentView()->hostWindowID().has_value(); }))
        return nullptr;
    return w;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash/files"_s;
}

// A script's call over the session bus, from a connection of its own, as another program
// makes it: the answer's first value as text, or the error's name.
class ScriptCaller {
public:
    ScriptCaller()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"script-caller"_s))
    {
    }
    ~ScriptCaller() { QDBusConnection::disconnectFromBus(u"script-caller"_s); }
    QDBusPendingCall send(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                           ScriptingBusService::interfaceName, method);
        call.setArguments(arguments);
        return m_bus.asyncCall(call, 120000);
    }
    static QString answerOf(const QDBusPendingCall& call)
    {
        const QDBusMessage reply = call.reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorName();
        return reply.arguments().value(0).toString();
    }

private:
    QDBusConnection m_bus;
};

} // namespace

// Closing a tab, quitting and moving a folder to the trash while the keys typed into a
// note wait for its text: the window waits for them as a state of its own, without a
// loop of its own, refuses meanwhile a script's call that would change its tabs, and
// then asks about the note as it asks about the same keys typed into the loaded note.
class TestHeldInputWaits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closingWithHeldKeysAsksAsOnALoadedNote_data();
    void closingWithHeldKeysAsksAsOnALoadedNote();

private:
    struct Run {
        QStringList outcome;
        QStringList scriptAnswers;
    };
    // How the long note stands when the keys are typed and the action is taken.
    enum class Note { loaded, read, comingIn };
    Run run(const QString& action, Asker::Answer answer, Note note);
    int m_runs = 0;
};

void TestHeldInputWaits::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    ScriptingWiring::start(this);
    QVERIFY(QDir().mkpath(trashFolder()));
}

void TestHeldInputWaits::closingWithHeldKeysAsksAsOnALoadedNote_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    for (const QString& action : {u"Ctrl+W"_s, u"the tab's close button"_s, u"the tab's close button, pressed"_s,
                                  u"the window's close button"_s, u"Ctrl+Q"_s, u"folder to the trash"_s}) {
        QTest::addRow("%s, Cancel", qPrintable(action)) << action << int(Asker::secondButton);
        QTest::addRow("%s, Save", qPrintable(action)) << action << int(Asker::firstButton);
    }
}

TestHeldInputWaits::Run TestHeldInputWaits::run(const QString& action, Asker::Answer answer, Note note)
{
    const bool whileRead = note == Note::read;
    Run result;
    const QString vault =
        QDir::temp().filePath(u"heldinputwaits-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++m_runs));
    QDir(vault).removeRecursively();
    const QString startPath = vault + u"/Start.md"_s;
    const QString longPath = vault + u"/Sub/Long.md"_s;
    const QString otherPath = vault + u"/Other.md"_s;
    const QByteArray longText = "# Long\r\n\r\n" + QByteArray("A line of the long note.\r\n").repeated(600);
    if (!QDir().mkpath(vault + u"/Sub"_s) || !TestFiles::writeFile(startPath, "# Start\n")
        || !TestFiles::writeFile(longPath, longText) || !TestFiles::writeFile(otherPath, "# Other\n"))
        return {};
    const auto trashEntries = [] { return QDir(trashFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList trashedBefore = trashEntries();

    QuillmereApp app;
    QPointer<MainWindow> w = showWindow(app);
    if (!w)
        return {};
    ContentView* content = w->contentView();
    WorkspaceViewModel* model = content->viewModel();
    ClosingAsker asker(answer);
    content->setAsker(&asker);
    model->openVault(vault, VaultEnumerationMode::indexedVault);
    if (!QTest::qWaitFor([&] { return model->vaultNotes().size() == 3 && !model->indexBuildProgress(); }, 20000))
        return {};
    const auto noteAt = [&](const QString& path) {
        for (const VaultNoteRef& note : model->vaultNotes())
            if (note.absolutePath == path)
                return note;
        return VaultNoteRef();
    };
    model->openNote(noteAt(startPath), true);
    EditorTextView* view = content->editor()->textView();
    // While it comes in, a line at a time: it is still coming in when the keys are typed.
    view->setPiecewiseLoadLengths(1000, 256, note == Note::comingIn ? 1 : 8);

    auto gate = std::make_shared<QSemaphore>();
    if (whileRead) {
        model->documentLoads().setBackgroundBytes(0);
        model->documentLoads().setBeforeReadForTesting([gate] { gate->acquire(); });
    }
    const auto letGo = qScopeGuard([gate, model = QPointer<WorkspaceViewModel>(model)] {
        gate->release(1000);
        if (model)
            model->documentLoads().setBeforeReadForTesting({});
    });
    model->openNote(noteAt(longPath), true);
    const auto showsLong = [&] {
        return model->document() && model->document()->fileURL() == std::optional<QString>(longPath)
            && !view->isLoadingText();
    };
    if (whileRead) {
        if (!QTest::qWaitFor([&] { return model->isLoading(); }))
            return {};
    } else if (note == Note::comingIn) {
        if (!QTest::qWaitFor([&] {
                return model->document() && model->document()->fileURL() == std::optional<QString>(longPath)
                    && view->isLoadingText();
            }))
            return {};
    } else if (!QTest::qWaitFor(showsLong, 20000)) {
        return {};
    }
    // The keys go where the keyboard is: the note's editor.
    view->setFocus(Qt::OtherFocusReason);
    if (QApplication::focusWidget() != view)
        return {};
    // For the pressed close button, the keys come while the button is down.
    const bool pressed = action == u"the tab's close button, pressed";
    if (!pressed)
        QTest::keyClicks(QApplication::focusWidget(), u"AAA "_s);

    const auto newDocumentInFront = [&] {
        const auto& document = model->document();
        return document && !document->fileURL() && document->content().isEmpty();
    };
    bool endedAtOnce = false;
    if (action == u"Ctrl+W")
        CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    else if (action == u"the tab's close button")
        InspectorWiring::of(*content)->tabStrip()->onClose(*model->activeTab());
    else if (pressed) {
        // Pressed as the user presses it, while the window updates its tabs: keys typed as
        // the button is down (on the loaded note they put a dot on its tab) have the strip
        // rebuilt before the button comes up.
        if (note == Note::comingIn && !view->isLoadingText())
            return {};
        InspectorWiring::of(*content)->refreshNow();
        QCoreApplication::processEvents();
        WorkspaceTabsView* strip = InspectorWiring::of(*content)->tabStrip();
        QWidget* close = strip->activeTabView() ? strip->activeTabView()->findChild<QWidget*>(u"close"_s) : nullptr;
        if (!close)
            return {};
        const QPoint at = close->mapTo(w.data(), close->rect().center());
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, at);
        QTest::keyClicks(QApplication::focusWidget(), u"AAA "_s);
        InspectorWiring::of(*content)->refreshNow();
        // The button is held a moment: the window goes on meanwhile.
        QTest::qWait(100);
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, at);
    }
    else if (action == u"the window's close button")
        endedAtOnce = w->close();
    else if (action == u"Ctrl+Q")
        endedAtOnce = app.delegate()->requestQuit();
    else
        vaultSidebarOf(*content)->onDeleteFolder(u"Sub"_s);

    ScriptCaller script;
    if (whileRead) {
        // The read is still held: the window waits for the keys' note, and a script's
        // OpenDocument of another note meanwhile is answered, refused.
        if (!content->holdsItsTabs() || asker.asked != 0 || endedAtOnce)
            return {};
        const QDBusPendingCall opening = script.send(u"OpenDocument"_s, {otherPath});
        if (!QTest::qWaitFor([&] { return opening.isFinished(); }, 60000))
            return {};
        result.scriptAnswers << ScriptCaller::answerOf(opening);
        // A command of the window meanwhile waits behind the action.
        const qsizetype tabsBefore = model->openTabs().size();
        CommandBus::shared().post(
            CommandNames::newDocument, nullptr,
            {{CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*content->hostWindowID())}});
        if (!content->holdsItsTabs() || model->openTabs().size() != tabsBefore)
            return {};
        gate->release(1000);
    }
    if (!QTest::qWaitFor([&] { return asker.asked > 0 && (!w || !content->holdsItsTabs()); }, 60000))
        return {};
    QTest::qWait(0);

    const auto tabOfLong = [&]() -> std::optional<WorkspaceTab> {
        if (!w)
            return std::nullopt;
        for (const WorkspaceTab& tab : model->openTabs())
            if (tab.document() && tab.document()->fileURL() == std::optional<QString>(longPath))
                return tab;
        return std::nullopt;
    };
    const std::optional<WorkspaceTab> tab = tabOfLong();
    QByteArray trashed;
    // The folder went to the trash whole, the note in it.
    for (const QString& name : trashEntries())
        if (!trashedBefore.contains(name))
            trashed = readAll(trashFolder() + u'/' + name + u"/Long.md"_s);
    result.outcome << u"questions: %1"_s.arg(asker.asked) << u"tab open: %1"_s.arg(tab.has_value())
                   << u"tab text: "_s + (tab ? tab->document()->content().left(40) : QString())
                   << u"tab modified: %1"_s.arg(tab && tab->document()->isModified())
                   << u"file: "_s + QString::fromUtf8(readAll(longPath).left(40))
                   << u"trashed: "_s + QString::fromUtf8(trashed.left(40))
                   << u"window open: %1"_s.arg(w && w->isVisible());
    // Once the window has let go, the command that waited has run, and a script's call is
    // taken again.
    if (whileRead && w && w->isVisible())
        result.scriptAnswers << u"new document in front: %1"_s.arg(newDocumentInFront());
    if (w && w->isVisible()) {
        const QDBusPendingCall opening = script.send(u"OpenDocument"_s, {otherPath});
        if (!QTest::qWaitFor([&] { return opening.isFinished(); }, 60000))
            return {};
        result.scriptAnswers << ScriptCaller::answerOf(opening);
        const std::optional<WorkspaceTab> kept = tabOfLong();
        result.outcome << u"kept after the script: "_s + (kept ? kept->document()->content().left(40) : QString());
    }
    if (w)
        w->closeAfterGuard();
    QDir(vault).removeRecursively();
    return result;
}

// The reference is the same action on the loaded note: the same question, the keys kept
// in the note on Cancel and written with it on Save. A script's OpenDocument that arrives
// while the window waits is refused, and taken once the window has let go.
void TestHeldInputWaits::closingWithHeldKeysAsksAsOnALoadedNote()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    const Run loaded = run(action, Asker::Answer(answer), Note::loaded);
    QVERIFY(!loaded.outcome.isEmpty());
    const Run held = run(action, Asker::Answer(answer), Note::read);
    QVERIFY(!held.outcome.isEmpty());
    QCOMPARE(held.outcome, loaded.outcome);
    // The same with the note's text still coming into the editor.
    const Run comingIn = run(action, Asker::Answer(answer), Note::comingIn);
    QVERIFY(!comingIn.outcome.isEmpty());
    QCOMPARE(comingIn.outcome, loaded.outcome);
    QCOMPARE(comingIn.scriptAnswers, loaded.scriptAnswers);
    QCOMPARE(loaded.outcome.first(), u"questions: 1"_s);
    // The keys are in what the question was about.
    QVERIFY2(loaded.outcome.join(u'\n').contains(u"AAA # Long"_s), qPrintable(loaded.outcome.join(u'\n')));
    QCOMPARE(held.scriptAnswers.first(), ScriptingBusService::busyErrorName);
    const bool windowStays = loaded.outcome.contains(u"window open: 1"_s);
    QCOMPARE(held.scriptAnswers.mid(1),
             windowStays ? QStringList{u"new document in front: 1"_s} + loaded.scriptAnswers : loaded.scriptAnswers);
}

QUILLMERE_TEST_MAIN(TestHeldInputWaits)
} // namespace tst_heldinputwaits
#include "tst_heldinputwaits.moc"
