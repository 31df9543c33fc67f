/*
 * Answers scripting calls from the bus by running their work on the main thread, mostly through
 * ScriptingBridge. A slot only passes handOn a lambda and the texts to be measured. handOn checks
 * the text lengths, then the caller's user, then, on the main thread, the scripting setting and,
 * for changes, whether the target window is busy. Only after that does the lambda run and reply
 * through the BusReplyTo it is given, so the value a slot returns is a placeholder. serve is for
 * work finished within its turn, serveLater for work that gives a future.
 */
#include "scriptingbusfront.h"

#include "actionparamstext.h"
#include "actionrunner.h"
#include "automationlog.h"
#include "foundation/futures.h"
#include "scriptactioncatalog.h"
#include "scriptedexports.h"
#include "scriptingbridge.h"
#include "scriptingbusservice.h"
#include "workspace/workspaceviewmodel.h"

#include <unistd.h>

// The user is read once, here; handOn compares every caller with this value.
ScriptingBusFront::ScriptingBusFront(QObject* mainSide)
    : BusCallFront(mainSide)
    , m_servedUid(::getuid())
{
}

namespace {

// Answers with the work's result once it ends, on the main thread (the empty answer of
// its type when the work was given up).
template <class T>
void answerWhenDone(const BusReplyTo& replyTo, const QFuture<T>& work)
{
    QObject* context = &ScriptingBridge::shared();
    Futures::then(work, context,
                  [replyTo](const T& value) { replyTo.send(BusAnswer::of(QVariant::fromValue(value))); });
    // A cancelled future carries no value, so without this second handler the caller would get no
    // answer. An open whose window goes meanwhile, for example, answers false.
    Futures::onCanceled(work, context, [replyTo] { replyTo.send(BusAnswer::of(QVariant::fromValue(T()))); });
}

} // namespace

// The pointers in `texts` are read only before this returns, so they may point at a slot's own
// arguments. `work` runs later and must hold copies of what it uses, which is why the slots
// capture by value. Refusals reply as well, so that the caller is not left waiting.
void ScriptingBusFront::handOn(std::initializer_list<const QString*> texts, std::function<void(const BusReplyTo&)> work,
                               Reach reach)
{
    const QString caller = message().service();
    for (const QString* text : texts) {
        // The limit holds for each text by itself, not for their sum, and a text of exactly that
        // length passes. The first one that is too long ends the call.
        if (text->size() <= ScriptingBusService::maxTextLength)
            continue;
        qCWarning(lcAutomation).noquote()
            << "Refused a scripting call from" << caller << "with a text of" << text->size() << "characters";
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("A text of %1 characters is longer than the %2 a scripting call may carry")
                           .arg(text->size())
                           .arg(ScriptingBusService::maxTextLength));
        return;
    }
    // The refusal above replies while the call is still the current one. From here on the answer
    // comes from callbacks, so the call is kept and replyTo is copied into each of them.
    const BusReplyTo replyTo = keepCall();
    // The caller's user comes from the bus daemon without waiting for it: at once for a
    // caller seen before, else once the daemon has told.
    callers().userOf(connection(), caller,
                     [this, caller, replyTo, reach, work = std::move(work)](std::optional<uint> uid) {
        if (!uid) {
            qCWarning(lcAutomation).noquote() << "Refused a scripting call from" << caller << "whose user is unknown";
            replyTo.send(BusAnswer::error(QDBusError::AccessDenied,
                                          QStringLiteral("The bus could not tell which user is calling")));
            return;
        }
        // Equality is the whole test: with 1000 served, a caller with 1001 is refused, and so is
        // root with 0.
        if (*uid != m_servedUid.load()) {
            qCWarning(lcAutomation).noquote() << "Refused a scripting call from" << caller << "of another user";
            replyTo.send(BusAnswer::error(QDBusError::AccessDenied,
                                          QStringLiteral("Only the same user may script this program")));
            return;
        }
        const bool handed = onMain([replyTo, reach, caller, work] {
            // The setting is read in the turn that would do the work, so switching scripting off
            // also stops calls that were already waiting for the main thread.
            if (!ScriptingBusService::isEnabled()) {
                replyTo.send(BusAnswer::error(QDBusError::AccessDenied,
                                              QStringLiteral("Scripting is switched off in Quillmere's settings")));
                return;
            }
            if (reach == Reach::changes) {
                if (const std::optional<QString> busy = ScriptingBridge::shared().targetBusyReason()) {
                    qCInfo(lcAutomation).noquote() << "Refused a scripting call from" << caller << ":" << *busy;
                    replyTo.send(BusAnswer::error(ScriptingBusService::busyErrorName, *busy));
                    return;
                }
            }
            // Lives until work returns. For work that gives a future this covers its start, not
            // what goes on afterwards.
            const WorkspaceViewModel::ScriptedCall scripted;
            work(replyTo);
        });
        // When the main thread no longer takes work, the lambda with its replies never runs, so
        // the answer has to be given here.
        if (!handed)
            replyTo.send(BusAnswer::error(QDBusError::Failed, QStringLiteral("The program is ending")));
    });
}

template <class T, class Compute>
T ScriptingBusFront::serve(std::initializer_list<const QString*> texts, Compute compute, Reach reach)
{
    handOn(
        texts, [compute](const BusReplyTo& replyTo) { replyTo.send(BusAnswer::of(QVariant::fromValue(T(compute())))); },
        reach);
    return T();
}

// `start` is called on the main thread and must give a QFuture<T>; the reply waits for that future
// while the main thread goes on.
template <class T, class Start>
T ScriptingBusFront::serveLater(std::initializer_list<const QString*> texts, Start start, Reach reach)
{
    handOn(texts, [start](const BusReplyTo& replyTo) { answerWhenDone(replyTo, QFuture<T>(start())); }, reach);
    return T();
}

QString ScriptingBusFront::ReadContent()
{
    return serveLater<QString>({}, [] { return ScriptingBridge::shared().frontDocumentContentLater(); });
}

QString ScriptingBusFront::ReadPath()
{
    return serve<QString>({}, [] { return ScriptingBridge::shared().frontDocumentPath(); });
}

QString ScriptingBusFront::ReadName()
{
    return serve<QString>({}, [] { return ScriptingBridge::shared().frontDocumentName(); });
}

bool ScriptingBusFront::ReadModified()
{
    return serve<bool>({}, [] { return ScriptingBridge::shared().frontDocumentModified(); });
}

qlonglong ScriptingBusFront::ReadWordCount()
{
    return serveLater<qlonglong>({}, [] { return ScriptingBridge::shared().frontDocumentWordCountLater(); });
}

QStringList ScriptingBusFront::ReadVaults()
{
    return serve<QStringList>({}, [] { return ScriptingBridge::shared().vaultNames(); });
}

QStringList ScriptingBusFront::ReadTemplates()
{
    return serve<QStringList>({}, [] { return ScriptingBridge::shared().templateNames(); });
}

bool ScriptingBusFront::ReadTessaramind()
{
    return serve<bool>({}, [] { return ScriptingBridge::shared().tessaramindConnected(); });
}

// Shared by the three text writes, which differ only in the bridge method. A true answer can also
// mean that the text waits in the note's queue. False without a target is a plain answer, while a
// note that is not ready gives an error with the reason.
void ScriptingBusFront::serveWrite(const QString& text, bool (ScriptingBridge::*write)(const QString&))
{
    handOn(
        {&text},
        [text, write](const BusReplyTo& replyTo) {
        ScriptingBridge& bridge = ScriptingBridge::shared();
        const bool written = (bridge.*write)(text);
        // Asked in the same turn as the write, since the flag and the reason tell of the last
        // write only and another call could replace them.
        if (!written && bridge.frontNoteNotReady()) {
            replyTo.send(BusAnswer::error(ScriptingBusService::notReadyErrorName, bridge.lastFailure().value_or(QString())));
            return;
        }
        replyTo.send(BusAnswer::of(written));
        },
        Reach::changes);
}

bool ScriptingBusFront::WriteContent(const QString& text)
{
    serveWrite(text, &ScriptingBridge::writeContent);
    return false;
}

bool ScriptingBusFront::InsertText(const QString& text)
{
    serveWrite(text, &ScriptingBridge::insertAtCursor);
    return false;
}

bool ScriptingBusFront::ReplaceSelection(const QString& text)
{
    serveWrite(text, &ScriptingBridge::replaceSelection);
    return false;
}

bool ScriptingBusFront::ApplyTemplate(const QString& name)
{
    return serve<bool>({&name}, [name] { return ScriptingBridge::shared().applyTemplate(name); });
}

bool ScriptingBusFront::Export(const QString& format, const QString& targetPath)
{
    // A script's export runs within a time limit; the user can stop it in its progress
    // window, and the program's end stops it. A stop is not a failure of the export: the
    // caller is told that, and why.
    handOn({&format, &targetPath}, [format, targetPath](const BusReplyTo& replyTo) {
        // Without a path no export is started, and the caller gets false rather than an error.
        if (targetPath.isEmpty()) {
            replyTo.send(BusAnswer::of(false));
            return;
        }
        const QString kind = format.isEmpty() ? QStringLiteral("pdf") : format;
        // The scope has to be open when the export starts, because the run takes its time limit
        // from the current scope.
        const ScriptedExports::TimeLimitScope limit(ScriptedExports::scriptTimeLimit());
        const QFuture<ScriptedExportOutcome> exported =
            ScriptingBridge::shared().exportFrontDocumentRun(kind, targetPath);
        QObject* context = &ScriptingBridge::shared();
        // Three ends are told apart: a stopped run gives an error with its message, a written file
        // true, and a failed export false.
        Futures::then(exported, context, [replyTo](const ScriptedExportOutcome& outcome) {
            replyTo.send(outcome.stopped()
                             ? BusAnswer::error(ScriptingBusService::stoppedErrorName, outcome.stopMessage())
                             : BusAnswer::of(outcome.written()));
        });
        Futures::onCanceled(exported, context, [replyTo] { replyTo.send(BusAnswer::of(false)); });
    });
    return false;
}

bool ScriptingBusFront::SyncVault()
{
    return serveLater<bool>({}, [] { return ScriptingBridge::shared().syncVault(); }, Reach::changes);
}

QString ScriptingBusFront::MakeNote(const QString& vault, const QString& noteName, const QString& noteContent)
{
    return serve<QString>({&vault, &noteName, &noteContent}, [vault, noteName, noteContent] {
        // An empty name becomes "untitled.md". As makeNewNote is left to pick a free name, a
        // second nameless call makes another note instead of opening or replacing the first.
        const QString name = noteName.isEmpty() ? QStringLiteral("untitled.md") : noteName;
        return ScriptingBridge::shared().makeNewNote(vault, name, noteContent);
    }, Reach::changes);
}

QString ScriptingBusFront::FindNote(const QString& query)
{
    return serve<QString>({&query}, [query] { return ScriptingBridge::shared().findNote(query); });
}

bool ScriptingBusFront::OpenDocument(const QString& path)
{
    // A long file is read away from the main thread; the answer waits for its tab.
    return serveLater<bool>(
        {&path}, [path] { return ScriptingBridge::shared().openDocumentLater(path); }, Reach::changes);
}

bool ScriptingBusFront::Save()
{
    // Answered once the file is written: a long note is written off the main thread, and
    // a note whose text is still coming in is saved once that text and what was sent to
    // it before are in.
    handOn({}, [](const BusReplyTo& replyTo) {
        ScriptingBridge& bridge = ScriptingBridge::shared();
        const QFuture<bool> saved = bridge.saveFrontDocument();
        // Checked before waiting for the future, which would only say false: the error lets the
        // caller tell a note that is not ready from a save that failed.
        if (bridge.frontNoteNotReady()) {
            replyTo.send(BusAnswer::error(ScriptingBusService::notReadyErrorName, bridge.lastFailure().value_or(QString())));
            return;
        }
        answerWhenDone(replyTo, saved);
    }, Reach::changes);
    return false;
}

QString ScriptingBusFront::Ping()
{
    // Takes the same path as the other calls, so "pong" also shows that the caller's user was
    // accepted and scripting is switched on.
    return serve<QString>({}, [] {
        qCInfo(lcAutomation).noquote() << "Quillmere scripting: ping received";
        return QStringLiteral("pong");
    });
}

QString ScriptingBusFront::RunAction(const QString& actionId, const QString& actionParams)
{
    // Each action counts as a change, whatever it does. The id is looked up only after the checks,
    // so a busy window refuses even an unknown id with the busy error.
    return serveLater<QString>({&actionId, &actionParams}, [actionId, actionParams]() -> QFuture<QString> {
        const std::optional<ScriptAction> action = ScriptActionCatalog::find(actionId);
        // An unknown id is answered with ordinary text, not with a bus error, so callers have to
        // look at the reply itself.
        if (!action)
            return QtFuture::makeReadyFuture(QStringLiteral("unknown action: ") + actionId);
        // Exports the action starts run within the script time limit.
        const ScriptedExports::TimeLimitScope limit(ScriptedExports::scriptTimeLimit());
        return Futures::then(ActionRunner::run(*action, ActionParamsText::parse(actionParams)),
                             &ScriptingBridge::shared(),
                             [](const ActionResult& outcome) { return ActionRunner::replyText(outcome); });
    }, Reach::changes);
}
