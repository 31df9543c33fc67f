/*
 * Turns an action id into finished or pending work. Skill ids go straight to the registered
 * handler; other ids pass the catalog, platform and precondition checks before their branch starts
 * a built-in action or a script. Script actions exchange texts with the script through files in a
 * temporary folder, whose shared pointer travels in the continuations and so keeps the files until
 * the last of them is done. Early refusals come back as ready futures, so a caller handles one
 * return type.
 */
#include "actionrunner.h"

#include "actionmessage.h"
#include "automationlog.h"
#include "builtinactions.h"
#include "documents/safefilereader.h"
#include "foundation/futures.h"
#include "foundation/safefileops.h"
#include "scriptactioncatalog.h"
#include "scripterrortext.h"
#include "scripthost.h"
#include "scriptingbridge.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ActionRunner {

namespace {

// The one handler slot that setSkillRun fills and run reads. As a function-local static it is
// created on first use, so it exists whichever of the two is called first; until it is set it
// holds an empty function.
ActionRunner::SkillRun& skillRun()
{
    static ActionRunner::SkillRun run;
    return run;
}

// Lets synchronous actions and early refusals share the return type of those that take time.
QFuture<ActionResult> ready(const ActionResult& result)
{
    return QtFuture::makeReadyFuture(result);
}

// A missing key yields an empty string, so the built-in actions decide themselves what an absent
// parameter means.
QString param(const QHash<QString, QString>& params, const char* key)
{
    return params.value(QString::fromLatin1(key));
}

// "quillmere-out-name-" and a fresh upper-case UUID, ".txt".
QString runFile(const QTemporaryDir& folder, const char* prefix)
{
    return folder.filePath(QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                           + QStringLiteral(".txt"));
}

// A new file only this user may read, in the run's private folder.
std::expected<void, FileError> writePrivateFile(const QString& path, const QString& text)
{
    // O_EXCL makes the call fail if the path already exists, so no other file is ever written
    // into. The mode 0600 applies from creation on, and O_CLOEXEC keeps the descriptor from being
    // inherited by a program started meanwhile.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(FileError::fromCode(errno, path));
    const bool written = SafeFileOps::writeAll(fd, text.toUtf8());
    // Kept before close and unlink, since both can overwrite errno and the caller would then be
    // told the wrong cause.
    const int error = errno;
    ::close(fd);
    // A partly written file is removed, so a failed write leaves no truncated text under this
    // path.
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        return std::unexpected(FileError::fromCode(error, path));
    }
    return {};
}

// A folder of the run's own (mode 0700) for the files it exchanges with the script;
// removed with everything in it when the run ends.
std::shared_ptr<QTemporaryDir> makeRunFolder()
{
    // QTemporaryDir deletes its folder when destroyed. Sharing it lets each continuation hold a
    // copy, and the last copy released removes the files.
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmere-action-XXXXXX"));
    if (!folder->isValid()) {
        qCWarning(lcAutomation).noquote()
            << "Could not create a folder for the action's files:" << folder->errorString();
        return nullptr;
    }
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// Maps how the script ended to a result. A nonzero exit and a crash leave the switch together and
// are both explained from the script's standard error; the other endings return directly.
ActionResult scriptResult(const ScriptRun& run, const QString& scriptName, const QString& successMessage)
{
    switch (run.outcome) {
    case ScriptRun::Outcome::failedToStart:
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.action_not_started")),
                                     run.errorText);
    case ScriptRun::Outcome::timedOut:
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.app_timeout")));
    case ScriptRun::Outcome::exited:
        if (run.exitCode == 0)
            return ActionResult::ok(successMessage);
        break;
    case ScriptRun::Outcome::crashed: break;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(run.standardError);
    // Output that is not valid UTF-8 is replaced as a whole by the exit code, for example "exit
    // 2". The test must follow the assignment above, because the decoding happens there.
    if (decoder.hasError())
        text = QStringLiteral("exit ") + QString::number(run.exitCode);
    return ActionResult::failure(ScriptErrorText::humanize(text, scriptName));
}

// Runs the shipped script with the environment; the folder lives until it has ended.
QFuture<ActionResult> runScript(const QString& scriptName, const QString& successMessage,
                                const QHash<QString, QString>& environment, std::shared_ptr<QTemporaryDir> folder)
{
    // An empty path means that the script was not found; its name goes into the detail so the
    // failure can be traced.
    const QString path = ScriptHost::scriptPath(scriptName);
    if (path.isEmpty())
        return ready(ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.script_missing")),
                                           scriptName));
    // The lambda never reads folder. Capturing it is what keeps the exchanged files on disk while
    // the script runs, even after the caller has returned.
    return Futures::then(ScriptHost::run(path, environment), &ScriptingBridge::shared(),
                         [scriptName, successMessage, folder](const ScriptRun& run) {
                             return scriptResult(run, scriptName, successMessage);
                         });
}

} // namespace

// Replaces any handler set earlier. Passing an empty function switches skills off again, since run
// tests the slot before calling it.
void setSkillRun(SkillRun run)
{
    skillRun() = std::move(run);
}

// A detail that is present but empty is treated like a missing one, so the reply never ends in a
// dangling dash. With a path as detail the form is "ok: message — /path/note.md".
QString replyText(const ActionResult& result)
{
    QString text =
        (result.success ? QStringLiteral("ok") : QStringLiteral("fail")) + QStringLiteral(": ") + result.message;
    if (result.detail && !result.detail->isEmpty())
        text += QStringLiteral(" \u2014 ") + *result.detail;
    return text;
}

// Works in two stages: runScript reports how the script ended, and a second continuation reads its
// files and makes the note. The success message is given to both, but the first stage's result is
// passed on only when it is a failure.
QFuture<ActionResult> runScriptThenMakeNote(const QString& scriptName, const QString& successMessage)
{
    std::shared_ptr<QTemporaryDir> folder = makeRunFolder();
    if (!folder)
        return ready(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.action_not_started"))));
    // Only the paths are fixed here; the files are left for the script to create. A script that
    // exits with 0 without writing both is caught when they are read.
    const QString namePath = runFile(*folder, "quillmere-out-name-");
    const QString contentPath = runFile(*folder, "quillmere-out-content-");
    const QHash<QString, QString> environment = {{QStringLiteral("SCRIVLET_OUT_FILENAME_PATH"), namePath},
                                                 {QStringLiteral("SCRIVLET_OUT_CONTENT_PATH"), contentPath}};
    const QFuture<ActionResult> script = runScript(scriptName, successMessage, environment, folder);
    return Futures::then(
        script, &ScriptingBridge::shared(), [folder, namePath, contentPath, successMessage](const ActionResult& run) {
            // After a failed script its files are not looked at, so the script's own error reaches
            // the caller rather than a complaint about missing output.
            if (!run.success)
                return run;
            const auto name = SafeFileReader::readUtf8File(namePath);
            const auto content = SafeFileReader::readUtf8File(contentPath);
            if (!name || !content)
                return ActionResult::failure(
                    ActionMessage::german(QStringLiteral("automation.result.script_output_missing")),
                    ActionMessage::german(QStringLiteral("automation.result.script_output_expected"), {namePath}));
            // Scripts commonly end their output with a line break, which must not become part of
            // the note's name. The content is passed on untrimmed.
            const QString trimmed = name->text.trimmed();
            if (trimmed.isEmpty())
                return ActionResult::failure(
                    ActionMessage::german(QStringLiteral("automation.result.script_empty_name")));
            // The vault is asked for now, not before the script started, because the active one
            // may have changed while the script ran.
            ScriptingBridge& bridge = ScriptingBridge::shared();
            const std::optional<QString> vault = bridge.activeVaultPath();
            if (!vault)
                return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.no_vault")));
            const QString path = bridge.makeNewNote(*vault, trimmed, content->text);
            if (path.isEmpty())
                return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.note_failed")),
                                             trimmed);
            return ActionResult::ok(successMessage, path);
        });
}

// The document's text and name are taken before the script starts, so later typing does not alter
// what the script receives. Each early return releases the folder, and with it whatever was
// already written.
QFuture<ActionResult> runScriptWithFrontDocument(const QString& scriptName, const QString& successMessage)
{
    ScriptingBridge& bridge = ScriptingBridge::shared();
    std::shared_ptr<QTemporaryDir> folder = makeRunFolder();
    if (!folder)
        return ready(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.temp_files_failed"))));
    const QString contentPath = runFile(*folder, "quillmere-todo-content-");
    const QString namePath = runFile(*folder, "quillmere-todo-docname-");
    std::expected<void, FileError> written = writePrivateFile(contentPath, bridge.frontDocumentContent());
    // The second file is tried only after the first succeeded, so written still holds the first
    // error when the check below reports it.
    if (written)
        written = writePrivateFile(namePath, bridge.frontDocumentName());
    if (!written)
        return ready(ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.temp_files_failed")),
                                           written.error().message));
    return runScript(
        scriptName, successMessage,
        {{QStringLiteral("SCRIVLET_CONTENT_PATH"), contentPath}, {QStringLiteral("SCRIVLET_DOCNAME_PATH"), namePath}},
        folder);
}

QFuture<ActionResult> run(const ScriptAction& action, const QHash<QString, QString>& params)
{
    return run(action.id, params);
}

// The order of the checks decides which reason is given: unknown id, then platform, then
// precondition. Nothing has been started when one of them refuses.
QFuture<ActionResult> run(const QString& id, const QHash<QString, QString>& params)
{
    if (id.startsWith(QLatin1String("skill:"))) {
        if (!skillRun())
            return ready(
                ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.skill_missing"))));
        // Cuts off the six characters of "skill:", so "skill:abc" hands on "abc". Skills skip the
        // catalog and precondition checks below.
        return skillRun()(id.mid(6), params);
    }
    const std::optional<ScriptAction> action = ScriptActionCatalog::find(id);
    if (!action)
        return ready(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.unknown_action")), id));
    if (const std::optional<QString> reason = ScriptActionCatalog::platformUnavailableReason(id))
        return ready(ActionResult::failure(*reason));
    if (!ActionPreconditions::evaluate(action->precondition, ScriptingBridge::shared().actionContext()))
        return ready(ActionResult::failure(ActionPreconditions::unmetMessage(action->precondition)));

    if (id == QLatin1String("daily-note"))
        return ready(BuiltinActions::dailyNote());
    if (id == QLatin1String("meeting-note"))
        return ready(BuiltinActions::meetingNote(param(params, "title"), param(params, "attendees")));
    if (id == QLatin1String("voice-to-note")) {
        // The clipboard needs a QGuiApplication. Under a plain QCoreApplication the cast gives
        // null, the transcript is empty, and voiceToNote answers with its own failure.
        const QClipboard* clipboard =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
        return ready(BuiltinActions::voiceToNote(clipboard ? clipboard->text() : QString()));
    }
    if (id == QLatin1String("mail-to-note"))
        return runScriptThenMakeNote(QStringLiteral("03-mail-to-note"),
                                     ActionMessage::german(QStringLiteral("automation.result.mail_note_done")));
    if (id == QLatin1String("safari-clipper"))
        return runScriptThenMakeNote(QStringLiteral("04-safari-clipper"),
                                     ActionMessage::german(QStringLiteral("automation.result.web_clip_done")));
    if (id == QLatin1String("todo-bridge"))
        return runScriptWithFrontDocument(QStringLiteral("07-todo-bridge"),
                                          ActionMessage::german(QStringLiteral("automation.result.tasks_sent")));
    if (id == QLatin1String("frontmatter-validator"))
        return BuiltinActions::frontmatterValidator();
    if (id == QLatin1String("current-pdf"))
        return BuiltinActions::currentPDF(param(params, "targetPath"));
    if (id == QLatin1String("batch-pdf"))
        return BuiltinActions::batchPDF(param(params, "sourceFolder"), param(params, "targetFolder"));
    if (id == QLatin1String("tessaramind-sync"))
        return BuiltinActions::mirrorSync();
    if (id == QLatin1String("weekly-stats"))
        return ready(BuiltinActions::weeklyStats());
    // Reached by an id that the catalog lists but no branch above handles. A new built-in action
    // therefore needs both a catalog entry and a branch here.
    return ready(ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.unknown_action")), id));
}

} // namespace ActionRunner
