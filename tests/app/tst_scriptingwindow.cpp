#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/quillmereapp.h"
#include "automation/scriptingbridge.h"
#include "automation/scriptingbusservice.h"
#include "documents/markdowndocument.h"
#include "documents/pendinginput.h"
#include "documents/vaultnoteref.h"
#include "editor/editortextview.h"
#include "editor/heldinput.h"
#include "foundation/futures.h"
#include "editor/texteditview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QInputMethodEvent>

namespace tst_scriptingwindow {

using namespace Qt::StringLiterals;

// Scripts act on what the user sees: ReplaceSelection and InsertText take the editor's
// own selection and caret in the front window, and the front document is the note the
// keys go to, the split editor's right column's too.
class TestScriptingWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolateSystemDirs(); }
    void editsFollowTheEditorSelection();
    void frontDocumentIsTheNoteTypedIn_data();
    void frontDocumentIsTheNoteTypedIn();
    void aBurstLandsAsTheSameCallsOneAtATime_data();
    void aBurstLandsAsTheSameCallsOneAtATime();
    void aBurstOverTheBusAnswersEachCall();
};

void TestScriptingWindow::editsFollowTheEditorSelection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.md"_qs);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# Title\n\nfirst line\nsecond line");
    }
    QuillmereApp app;
    app.launch({path});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ScriptingBridge& bridge = ScriptingBridge::shared();
    QVERIFY(bridge.windowAccess());
    QCOMPARE(bridge.activeViewModel(), window->contentView()->viewModel());
    EditorTextView* view = window->findChild<EditorTextView*>();
    QVERIFY(view);

    view->setSelectedRange(TextRange{2, 5});
    QVERIFY(bridge.replaceSelection(u"Heading"_qs));
    QCOMPARE(bridge.frontDocumentContent(), u"# Heading\n\nfirst line\nsecond line"_qs);
    QTRY_COMPARE(view->documentText(), bridge.frontDocumentContent());

    const qsizetype caret = bridge.frontDocumentContent().indexOf(u"line\nsecond"_qs);
    view->setSelectedRange(TextRange{caret, 0});
    QVERIFY(bridge.insertAtCursor(u"new "_qs));
    QCOMPARE(bridge.frontDocumentContent(), u"# Heading\n\nfirst new line\nsecond line"_qs);
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Types the keys into the widget; a character beyond ASCII comes as an input method
// commits it.
void typeInto(QWidget* widget, const QString& keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        QString text(c);
        if (c.isHighSurrogate())
            text += keys.at(++i);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(widget, &commit);
    }
}

} // namespace

void TestScriptingWindow::frontDocumentIsTheNoteTypedIn_data()
{
    QTest::addColumn<QString>("column");
    QTest::newRow("single editor") << u"single"_qs;
    QTest::newRow("split editor, left column") << u"left"_qs;
    QTest::newRow("split editor, right column") << u"right"_qs;
}

// After keys typed into a column, the note that Ctrl+S writes is the one the scripting
// bridge names (the bus's ReadPath), reads, writes into at its caret and saves, as in
// the single editor.
void TestScriptingWindow::frontDocumentIsTheNoteTypedIn()
{
    QFETCH(QString, column);
    AppSettings::shared().setSplitViewActive(false);
    QTemporaryDir dir;
    QList<VaultNoteRef> notes;
    for (const QString& name : {u"Left"_qs, u"Right"_qs}) {
        const QString path = dir.filePath(name + u".md"_qs);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# " + name.toUtf8() + "\n");
        notes << VaultNoteRef{u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, path};
    }
    QuillmereApp app;
    app.launch({});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
    model->setVaultNotes(notes);
    const WorkspaceTab untitled = *model->activeTab();
    model->openNote(notes[0], true);
    model->closeTab(untitled, false);
    if (column == u"single") {
        model->openNote(notes[1], true);
    } else {
        content->toggleSplitView();
        QVERIFY(content->splitViewEffective());
    }
    model->selectTab(model->openTabs().first());
    ScriptingBridge& bridge = ScriptingBridge::shared();
    QCOMPARE(bridge.activeViewModel(), model);

    TextEditView* typedIn = column == u"right" ? content->secondaryEditor() : content->editor();
    QTest::mouseClick(typedIn->textView()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY(typedIn->textView()->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"ok"_qs);
    QInputMethodEvent commit; // é, as an input method gives it
    commit.setCommitString(u"\u00E9"_qs);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
    // The file Ctrl+S writes is the front document's.
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!model->isSaving());
    model->finishPendingSaves();
    QString saved;
    for (const VaultNoteRef& note : notes)
        if (readAll(note.absolutePath).endsWith("ok\xC3\xA9"))
            saved = note.absolutePath;
    QCOMPARE(saved, typedIn->document()->fileURL().value_or(QString()));
    QCOMPARE(bridge.frontDocumentPath(), saved);
    // The bus's ReadPath, asked by another program, names it too. (The program's own
    // service goes with the first application object of this test program; a later one
    // is served by a service of its own.)
    ScriptingBusService service;
    if (!QDBusConnection::sessionBus().objectRegisteredAt(ScriptingBusService::objectPath))
        QVERIFY(service.boot());
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"other-program"_qs);
    QVERIFY(other.isConnected());
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                       ScriptingBusService::interfaceName, u"ReadPath"_qs);
    QDBusPendingCall pending = other.asyncCall(call, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 30000);
    QVERIFY2(pending.reply().type() == QDBusMessage::ReplyMessage, qPrintable(pending.reply().errorMessage()));
    QCOMPARE(pending.reply().arguments().value(0).toString(), saved);
    QDBusConnection::disconnectFromBus(u"other-program"_qs);
    QCOMPARE(bridge.frontDocumentName(), typedIn->document()->title());
    QCOMPARE(bridge.frontDocumentContent(), typedIn->document()->content());

    // A script's text lands at that editor's caret, and its Save writes that note.
    QVERIFY(bridge.insertAtCursor(u"!"_qs));
    QCOMPARE(typedIn->textView()->documentText(), u"# "_qs + typedIn->document()->title() + u"\nok\u00E9!"_qs);
    QVERIFY(bridge.frontDocumentModified());
    QFuture<bool> save = bridge.saveFrontDocument();
    QTRY_VERIFY(save.isFinished());
    QVERIFY(save.result());
    QCOMPARE(readAll(saved), "# " + typedIn->document()->title().toUtf8() + "\nok\xC3\xA9!");
    // The other note is as it was.
    for (const VaultNoteRef& note : notes)
        if (note.absolutePath != saved)
            QCOMPARE(readAll(note.absolutePath), "# " + note.title.toUtf8() + "\n");
}

void TestScriptingWindow::aBurstLandsAsTheSameCallsOneAtATime_data()
{
    // Steps given one after another: "keys:" types real keys into the editor, "insert:",
    // "replace:" and "write:" are a script's InsertText, ReplaceSelection and
    // WriteContent, "select:" selects from the caret to the given offset, "save" and
    // "read" a script's Save and ReadContent (their answers are compared, the Save's with
    // what the file held when it came).
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("InsertText between keys")
        << QStringList{u"insert:pz0 "_s, u"keys:a1 "_s, u"insert:pz1 "_s, u"insert:pz2 "_s, u"keys:a2 "_s,
                       u"insert:pz3 "_s, u"save"_s, u"keys:a3"_s};
    QTest::newRow("lines, a selection replaced, a read")
        << QStringList{u"insert:one\ntwo\n"_s, u"keys:b1"_s, u"select:4"_s, u"replace:[R\u00E9]"_s,
                       u"read"_s, u"keys:b2 \U0001F600"_s, u"insert:\u200D"_s, u"save"_s};
    QTest::newRow("WriteContent within the burst")
        << QStringList{u"insert:w1 "_s, u"keys:c1 "_s, u"write:# Whole\n\ntext\n"_s, u"insert:w2 "_s,
                       u"keys:c2"_s, u"read"_s, u"save"_s};
}

// Script calls read from the bus in one go land over several turns of the event loop
// once a turn has spent its time on them (here each turn lands one): keys typed between
// them, selections, reads and saves land as when the same calls come one at a time, each
// call one step of the undo history. A Save answers once the file holds what came before
// it.
void TestScriptingWindow::aBurstLandsAsTheSameCallsOneAtATime()
{
    QFETCH(QStringList, steps);
    struct Outcome {
        QString text;
        int caret = 0;
        QStringList answers;
        QStringList undone;
        QStringList redone;
    };
    const auto run = [&](bool burst) -> std::optional<Outcome> {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"note.md"_s);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return std::nullopt;
            f.write("# Title\n\nfirst line\nsecond line\n");
        }
        QuillmereApp app;
        app.launch({path});
        MainWindow* window = app.mainWindows().first();
        if (!QTest::qWaitForWindowActive(window))
            return std::nullopt;
        WorkspaceViewModel* model = window->contentView()->viewModel();
        EditorTextView* view = window->findChild<EditorTextView*>();
        if (!view || !QTest::qWaitFor([&] { return model->document() && model->document()->fileURL() == path; }))
            return std::nullopt;
        view->setFocus();
        view->setSelectedRange(TextRange{10, 0});
        ScriptingBridge& bridge = ScriptingBridge::shared();
        const std::shared_ptr<MarkdownDocument> note = model->document();
        const auto settled = [&] {
            return !HeldInput::holds(note.get()) && !view->editsUnderWay() && !model->isSaving();
        };
        if (burst)
            PendingInput::setTurnBudgetMs(0);
        const auto budget = qScopeGuard([] { PendingInput::setTurnBudgetMs(-1); });
        QStringList answers;
        int pending = 0;
        for (const QString& step : steps) {
            const QString text = step.section(u':', 1);
            if (step.startsWith(u"keys:")) {
                typeInto(view, text);
            } else if (step.startsWith(u"insert:")) {
                if (!bridge.insertAtCursor(text))
                    return std::nullopt;
            } else if (step.startsWith(u"replace:")) {
                if (!bridge.replaceSelection(text))
                    return std::nullopt;
            } else if (step.startsWith(u"write:")) {
                if (!bridge.writeContent(text))
                    return std::nullopt;
            } else if (step.startsWith(u"select:")) {
                // Shift+Right up to the offset, in its turn as keys are.
                for (int i = 0; i < text.toInt(); ++i)
                    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
            } else if (step == u"save") {
                ++pending;
                Futures::then(bridge.saveFrontDocument(), view, [&, path](bool saved) {
                    answers << u"saved %1: "_s.arg(saved) + QString::fromUtf8(readAll(path));
                    --pending;
                });
            } else if (step == u"read") {
                ++pending;
                Futures::then(bridge.frontDocumentContentLater(), view, [&](const QString& read) {
                    answers << u"read: "_s + read;
                    --pending;
                });
            }
            // One at a time: each call in a turn of its own, once the one before has landed.
            if (!burst && !QTest::qWaitFor([&] { return settled() && pending == 0; }))
                return std::nullopt;
        }
        // The burst: everything after the first call waited for later turns.
        if (burst && !HeldInput::holds(note.get()))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return settled() && pending == 0; }))
            return std::nullopt;
        Outcome outcome{note->content(), view->textCursor().position(), answers, {}, {}};
        if (view->documentText() != outcome.text)
            return std::nullopt;
        // Step by step back, and forward again.
        for (int i = 0; i < steps.size() + 1; ++i) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            if (!QTest::qWaitFor(settled))
                return std::nullopt;
            outcome.undone << view->documentText();
        }
        for (int i = 0; i < steps.size() + 1; ++i) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            if (!QTest::qWaitFor(settled))
                return std::nullopt;
            outcome.redone << view->documentText();
        }
        return outcome;
    };
    const std::optional<Outcome> oneAtATime = run(false);
    QVERIFY(oneAtATime);
    const std::optional<Outcome> burst = run(true);
    QVERIFY(burst);
    QCOMPARE(burst->text, oneAtATime->text);
    QCOMPARE(burst->caret, oneAtATime->caret);
    // Answers given off the window's thread (a Save's write, a read of a long text) may
    // come in another order.
    QStringList answers = burst->answers;
    QStringList expectedAnswers = oneAtATime->answers;
    answers.sort();
    expectedAnswers.sort();
    QCOMPARE(answers, expectedAnswers);
    QCOMPARE(burst->undone, oneAtATime->undone);
    QCOMPARE(burst->redone, oneAtATime->redone);
    // The undo went back to the file's text, the redo to the end.
    QCOMPARE(oneAtATime->undone.last(), u"# Title\n\nfirst line\nsecond line\n"_s);
    QCOMPARE(oneAtATime->redone.last(), oneAtATime->text);
    // A Save answers true once the file holds what was sent before it.
    for (const QString& answer : oneAtATime->answers)
        if (answer.startsWith(u"saved"_s))
            QVERIFY2(answer.startsWith(u"saved 1: "_s), qPrintable(answer));
}

// Script calls sent over the bus without waiting for their answers, read in one go: each
// is answered, a ReadContent and a Save after them answer for all of them (the file
// holds them when the Save answers true), and each InsertText is one step of the undo
// history.
void TestScriptingWindow::aBurstOverTheBusAnswersEachCall()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.md"_s);
    const QByteArray before = "# Title\n\nfirst line\nsecond line\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    QuillmereApp app;
    app.launch({path});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    WorkspaceViewModel* model = window->contentView()->viewModel();
    EditorTextView* view = window->findChild<EditorTextView*>();
    QVERIFY(view);
    QTRY_VERIFY(model->document() && model->document()->fileURL() == path);
    view->setFocus();
    view->setSelectedRange(TextRange{10, 0});
    ScriptingBusService service;
    if (!QDBusConnection::sessionBus().objectRegisteredAt(ScriptingBusService::objectPath))
        QVERIFY(service.boot());
    PendingInput::setTurnBudgetMs(0);
    const auto budget = qScopeGuard([] { PendingInput::setTurnBudgetMs(-1); });
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"burst-program"_qs);
    QVERIFY(other.isConnected());
    const auto call = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                           ScriptingBusService::interfaceName, method);
        message.setArguments(arguments);
        return other.asyncCall(message, 60000);
    };
    constexpr int calls = 40;
    QList<QDBusPendingCall> inserts;
    for (int i = 0; i < calls; ++i)
        inserts << call(u"InsertText"_s, {u"pz%1 "_s.arg(i, 2, 10, QChar(u'0'))});
    const QDBusPendingCall read = call(u"ReadContent"_s, {});
    const QDBusPendingCall save = call(u"Save"_s, {});
    QByteArray fileAtSave;
    bool saveAnswered = false;
    auto* watcher = new QDBusPendingCallWatcher(save, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [&] {
        fileAtSave = readAll(path);
        saveAnswered = true;
    });
    // The bus's thread marks a call finished before the watcher hears of it in this one.
    QTRY_VERIFY_WITH_TIMEOUT(saveAnswered && read.isFinished(), 60000);
    delete watcher;
    for (const QDBusPendingCall& insert : std::as_const(inserts)) {
        QVERIFY(insert.isFinished());
        QVERIFY2(insert.reply().type() == QDBusMessage::ReplyMessage, qPrintable(insert.reply().errorMessage()));
        QCOMPARE(insert.reply().arguments().value(0).toBool(), true);
    }
    QDBusConnection::disconnectFromBus(u"burst-program"_qs);
    QTRY_VERIFY(!HeldInput::holds(model->document().get()) && !view->editsUnderWay());
    const QString text = model->document()->content();
    QCOMPARE(view->documentText(), text);
    QCOMPARE(read.reply().arguments().value(0).toString(), text);
    QCOMPARE(save.reply().arguments().value(0).toBool(), true);
    QCOMPARE(fileAtSave, text.toUtf8());
    // Every call in, in the order sent.
    qsizetype from = 0;
    for (int i = 0; i < calls; ++i) {
        const qsizetype at = text.indexOf(u"pz%1 "_s.arg(i, 2, 10, QChar(u'0')));
        QVERIFY2(at >= 0, qPrintable(text));
        QVERIFY2(i == 0 || at == from + 5 || at + 5 == from, qPrintable(text));
        from = at;
    }
    // One step each.
    for (int i = 0; i < calls; ++i) {
        QCOMPARE(text.size() - view->documentText().size(), i * 5);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(view->documentText(), QString::fromUtf8(before));
}

QUILLMERE_TEST_MAIN(TestScriptingWindow)
} // namespace tst_scriptingwindow
#include "tst_scriptingwindow.moc"
