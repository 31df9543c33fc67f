/*
 * Carries out the palette's built-in actions against the active vault or the front document. The
 * note actions build Markdown text and hand it to ScriptingBridge's makeNewNote, whose returned
 * path is empty on failure; they finish before returning. The frontmatter check, PDF exports and
 * mirror sync return futures, whose continuations turn the outcome into a message. A batch export
 * renders on a background pool, and its run object carries progress and stop requests between that
 * worker and the rest of the program.
 */
#include "builtinactions.h"

#include "actionmessage.h"
#include "actiontext.h"
#include "automationlog.h"
#include "conversion/backgroundexport.h"
#include "documents/filename.h"
#include "documents/frontmatterlist.h"
#include "documents/markdowndocument.h"
#include "documents/safefilereader.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "frontmattercheck.h"
#include "platform/workspacemirrorsync.h"
#include "scriptedexports.h"
#include "scriptingbridge.h"
#include "weeklyreport.h"
#include "workspace/workspaceviewmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace BuiltinActions {

namespace {

const QString noVault = ActionMessage::german(QStringLiteral("automation.result.no_vault"));

} // namespace

// File name, frontmatter and heading all use one date string taken from now, so they agree even if
// midnight passes during the call. A second call on the same day arrives at the same name, such as
// "2026-03-09.md".
ActionResult dailyNote(const QDateTime& now)
{
    ScriptingBridge& bridge = ScriptingBridge::shared();
    const std::optional<QString> vault = bridge.activeVaultPath();
    if (!vault)
        return ActionResult::failure(noVault);
    const QString date = ActionText::date(now);
    const QString weekday = ActionText::weekday(now);
    const QString content = QStringLiteral("---\ntitle: Daily Note ") + date + QStringLiteral("\ndate: ") + date
        + QStringLiteral("\nweekday: ") + weekday + QStringLiteral("\ntype: daily\n---\n\n# ") + date
        + QStringLiteral(" \u2014 ") + weekday
        + QStringLiteral("\n\n## Fokus heute\n-\n\n## Erledigt\n-\n\n## Notizen\n");
    // Today's note, when it is there already, is opened as it stands.
    const QString path =
        bridge.makeNewNote(*vault, date + QStringLiteral(".md"), content, ScriptingBridge::ExistingNote::open);
    // An empty path is the bridge's only sign of failure here; the vault's path goes along as
    // detail to show where the note was meant to go.
    if (path.isEmpty())
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.daily_failed")), *vault);
    return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.daily_done")), path);
}

// Title and attendees are each written twice: in YAML form in the frontmatter, where special
// characters could break the block, and as entered in the Markdown body.
QString meetingContent(const QString& title, const QString& attendees, const QString& date)
{
    // A title with blanks at its ends keeps them only in quotes.
    QString yamlTitle = FrontmatterList::writtenItem(title, false);
    // Applies only when writtenItem left such a title unquoted, since YAML strips blanks around a
    // plain value. Quoting an already quoted text again would make the quotes part of the title.
    if (title != title.trimmed() && !yamlTitle.startsWith(u'"')) {
        QString escaped = title;
        // Backslashes are doubled before quotes are escaped. In the other order the backslash just
        // added for a quote would be doubled too, and the quote would end the YAML string early.
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        // A line break becomes a blank, so the title stays on its one frontmatter line.
        escaped.replace(u'\n', u' ').replace(u'\r', u' ');
        yamlTitle = u'"' + escaped + u'"';
    }
    // Splits the entered text into single names and writes them as one YAML list in brackets, so
    // the frontmatter holds separate entries while the body shows the text unchanged.
    const QString yamlAttendees = FrontmatterList::flowText(FrontmatterList::itemsOfText(attendees));
    return QStringLiteral("---\ntitle: ") + yamlTitle + QStringLiteral("\ndate: ") + date
        + QStringLiteral("\ntype: meeting\nattendees: ") + yamlAttendees + QStringLiteral("\n---\n\n# ") + title
        + QStringLiteral("\n\n**Datum:** ") + date + QStringLiteral("\n**Teilnehmer:** ") + attendees
        + QStringLiteral("\n\n## Agenda\n-\n\n## Diskussion\n\n## Beschluesse\n\n## Action Items\n- [ ]");
}

ActionResult meetingNote(const QString& title, const QString& attendees, const QDateTime& now)
{
    // This copy serves only the test for an empty title. The note's name and text are made from
    // the title as entered, including blanks at its ends.
    QString trimmed = title;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.title_missing")));
    ScriptingBridge& bridge = ScriptingBridge::shared();
    const std::optional<QString> vault = bridge.activeVaultPath();
    if (!vault)
        return ActionResult::failure(noVault);
    const QString date = ActionText::date(now);
    // On 9 March 2026 the title "Q2 Review" gives "2026-03-09-q2-review.md". The same title on the
    // same day gives the same name, and the existing note is then opened instead of a second one
    // being made.
    const QString name = date + u'-' + ActionText::slugify(title) + QStringLiteral(".md");
    const QString path =
        bridge.makeNewNote(*vault, name, meetingContent(title, attendees, date), ScriptingBridge::ExistingNote::open);
    if (path.isEmpty())
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.meeting_failed")), *vault);
    return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.meeting_done")), path);
}

// Builds the name from the first five words, split at blanks only. "Buy milk, eggs and bread
// tomorrow" gives "buy-milk-eggs-and-bread.md", the commas being dropped by slugify.
QString voiceNoteName(const QString& transcript)
{
    const QStringList words = transcript.split(u' ', Qt::SkipEmptyParts).mid(0, 5);
    QString slug = ActionText::slugify(words.join(u' '));
    // The limit of 60 counts code points rather than UTF-16 units, so the cut cannot fall inside a
    // surrogate pair.
    const QList<uint> scalars = slug.toUcs4();
    if (scalars.size() > 60)
        slug = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), 60);
    // A transcript whose first words consist of dropped characters, such as "?!", leaves nothing
    // to name the file by.
    if (slug.isEmpty())
        slug = QStringLiteral("voice-note");
    return slug + QStringLiteral(".md");
}

ActionResult voiceToNote(const QString& transcript, const QDateTime& now)
{
    // Checked before the vault, so an empty clipboard is reported as such even when no vault is
    // active.
    if (transcript.isEmpty())
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.no_transcript")));
    ScriptingBridge& bridge = ScriptingBridge::shared();
    const std::optional<QString> vault = bridge.activeVaultPath();
    if (!vault)
        return ActionResult::failure(noVault);
    // The transcript follows the frontmatter word for word; only the file name is shortened and
    // cleaned.
    const QString content = QStringLiteral("---\ntype: voice-memo\ncaptured: ") + ActionText::date(now)
        + QStringLiteral("\n---\n\n") + transcript;
    const QString path = bridge.makeNewNote(*vault, voiceNoteName(transcript), content);
    if (path.isEmpty())
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.voice_failed")));
    return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.voice_done")), path);
}

namespace {

// The check of a note's text, and the note completed when keys are missing.
ActionResult checkFrontmatter(WorkspaceViewModel* model, MarkdownDocument& note, const QString& date)
{
    // The file name with its extension: the title alone ("project.plan") would lose
    // what follows its last dot.
    const FrontmatterCheck::Outcome outcome = FrontmatterCheck::check(note.content(), note.formattedTitle(), date);
    // The first three kinds return without touching the note. Only completed leaves the switch,
    // and only then does outcome.text replace the note's text.
    switch (outcome.kind) {
    case FrontmatterCheck::Outcome::Kind::complete:
        return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.frontmatter_complete")));
    case FrontmatterCheck::Outcome::Kind::unclearFormat:
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.frontmatter_unclear")));
    case FrontmatterCheck::Outcome::Kind::unclosed:
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.frontmatter_unclosed")));
    case FrontmatterCheck::Outcome::Kind::completed: break;
    }
    ScriptingBridge::editNote(model, note, outcome.text);
    // The detail lists the keys that were missing, separated by commas, so the user sees what was
    // added.
    return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.frontmatter_completed")),
                            outcome.missingKeys.join(QStringLiteral(", ")));
}

} // namespace

// Hands the check to the front note's queue and returns a future for its answer. The date is fixed
// at the call, so a check that has to wait still uses the day on which it was asked for.
QFuture<ActionResult> frontmatterValidator(const QDateTime& now)
{
    ScriptingBridge& bridge = ScriptingBridge::shared();
    WorkspaceViewModel* model = bridge.activeViewModel();
    if (!model || !model->document())
        return QtFuture::makeReadyFuture(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.no_document"))));
    // The check goes through the note's queue as a script's write does: on a note whose
    // file is still read or whose text still comes in, it reads and changes the note's
    // text once what was typed before it has landed, never the note shown meanwhile.
    auto answer = std::make_shared<QPromise<ActionResult>>();
    // The lambda below shares this promise. If the queue drops the lambda without running it, the
    // last copy goes and QPromise cancels its unfinished future, which is how a closed note is
    // noticed.
    answer->start();
    const QFuture<ActionResult> checked = answer->future();
    const bool inTurn = bridge.inFrontNoteTurn(
        [answer, date = ActionText::date(now)](WorkspaceViewModel* window, MarkdownDocument& note, TextRange) {
        answer->addResult(checkFrontmatter(window, note, date));
        answer->finish();
    });
    // No turn was granted, so the lambda will not answer; the bridge's last failure supplies the
    // detail.
    if (!inTurn)
        return QtFuture::makeReadyFuture(ActionResult::failure(
            ActionMessage::german(QStringLiteral("automation.result.no_document")), bridge.lastFailure()));
    // The check ran at once within the call above, so its result can be returned without a second
    // promise.
    if (checked.isFinished())
        return checked;
    // A check let go with the note (closed before its turn) is told as that.
    auto told = std::make_shared<QPromise<ActionResult>>();
    // A second promise is needed because a canceled future carries no result. Exactly one of the
    // two continuations below fills it: the first with the check's result, the second with a
    // failure that says the note is gone.
    told->start();
    Futures::then(checked, &bridge, [told](const ActionResult& result) {
        told->addResult(result);
        told->finish();
    });
    Futures::onCanceled(checked, &bridge, [told] {
        told->addResult(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.frontmatter_note_gone"))));
        told->finish();
    });
    return told->future();
}

QString defaultPdfFolder()
{
    // The desktop folder the user's XDG user dirs name (Qt reads user-dirs.dirs, else
    // guesses ~/Desktop); many desktops have none, and then the home folder.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

// The path is settled before the export starts and captured by value, so every result names the
// file that was really aimed at.
QFuture<ActionResult> currentPDF(const QString& targetPath)
{
    ScriptingBridge& bridge = ScriptingBridge::shared();
    QString path = targetPath;
    // Without a target, a front document named "Plan" goes to "Plan.pdf" in the default folder; a
    // document without a name uses the fixed one.
    if (path.isEmpty()) {
        const QString name = bridge.frontDocumentName();
        path = defaultPdfFolder() + u'/' + (name.isEmpty() ? QStringLiteral("Quillmere-Export") : name) + QStringLiteral(".pdf");
    }
    path = ScriptingBridge::expandTilde(path);
    return Futures::then(bridge.exportFrontDocumentRun(QStringLiteral("pdf"), path), &bridge,
                         [path](const ScriptedExportOutcome& outcome) {
                             // A stop is tested before written, because a stopped export has not
                             // written its file either and would otherwise be reported as an
                             // ordinary failure without its reason.
                             if (outcome.stopped())
                                 return ActionResult::failure(
                                     ActionMessage::german(QStringLiteral("automation.result.pdf_stopped")),
                                     outcome.stopMessage() + QStringLiteral(": ") + path);
                             return outcome.written()
                                 ? ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.pdf_done")),
                                                    path)
                                 : ActionResult::failure(
                                     ActionMessage::german(QStringLiteral("automation.result.pdf_failed")), path);
                         });
}

// Refusals come first, on the calling thread, in this order: source missing, source unreadable, no
// Markdown files. The export run begins only after them, so none of these returns has a run to
// end.
QFuture<ActionResult> batchPDF(const QString& sourceFolder, const QString& targetFolder)
{
    const QString source = ScriptingBridge::expandTilde(sourceFolder);
    const QString target = ScriptingBridge::expandTilde(targetFolder);
    if (source.isEmpty() || !QDir::isAbsolutePath(source) || !QFileInfo::exists(source))
        return QtFuture::makeReadyFuture(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.source_missing")), source));
    // A relative target is not refused here. The batch still goes through its files, but renders
    // none of them and counts each as failed.
    const bool targetUsable = QDir::isAbsolutePath(target);
    // A folder that cannot be created is only logged; the failure then shows in the count of the
    // files that could not be written there.
    if (targetUsable && !QDir().mkpath(target))
        qCWarning(lcAutomation).noquote() << "Could not create the export folder" << target;
    QDir dir(source);
    if (!QFileInfo(source).isDir() || !QFileInfo(source).isReadable())
        return QtFuture::makeReadyFuture(ActionResult::failure(
            ActionMessage::german(QStringLiteral("automation.result.source_unreadable")), source));
    // The endings are compared with their letter case, so "PLAN.MD" is left out. Hidden entries
    // are included, and subfolders are not searched.
    QStringList names;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
        if (name.endsWith(QLatin1String(".md")) || name.endsWith(QLatin1String(".markdown")))
            names.append(name);
    if (names.isEmpty())
        return QtFuture::makeReadyFuture(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.no_markdown")), source));

    // Each file's own text is rendered; a file that cannot be read or rendered counts
    // as failed, the others go on. A stop ends the batch: the file under way is not
    // written, those done stay.
    const ScriptedExportRunPtr run = ScriptedExports::shared().begin(QFileInfo(source).fileName());
    // Runs on a pool thread, so the lambda takes copies of its texts and names and shares only the
    // run, through which a stop can reach the loop.
    const QFuture<ActionResult> batch =
        QtConcurrent::run(BackgroundExport::pool(), [source, target, targetUsable, names, run] {
            run->markStarted();
            int done = 0;
            int failed = 0;
            // Holds the PDFs this batch has written, not files found in the target folder, so a
            // PDF from an earlier export does not block a new one.
            QSet<QString> written;
            // The stop is looked at before each file, so after a stop no further file is begun.
            for (qsizetype index = 0; index < names.size() && !run->isStopped(); ++index) {
                const QString& name = names[index];
                // Set before the file's work, so it tells the share already handled: at the third
                // of four files it is 2/4, or 0.5.
                run->progress()->setFraction(double(index) / double(names.size()));
                const QString pdf = target + u'/' + FileName::withoutExtension(name) + QStringLiteral(".pdf");
                // "Plan.md" and "Plan.markdown" make the same PDF: the first keeps it.
                if (written.contains(pdf)) {
                    qCWarning(lcAutomation).noquote() << "Not exported:" << name << "would replace" << pdf
                                                      << "of another file of this folder";
                    ++failed;
                    continue;
                }
                const auto text = SafeFileReader::readUtf8File(source + u'/' + name);
                // When the target is unusable or the text could not be read, a default outcome
                // stands in, so such files take the same counting path below as a failed
                // rendering.
                const ScriptedExportOutcome outcome = targetUsable && text
                    ? ScriptingBridge::renderTo(text->text, QStringLiteral("pdf"), pdf, *run)
                    : ScriptedExportOutcome{};
                if (outcome.written()) {
                    // Entered only after a successful write. If "Plan.markdown" fails, "Plan.md"
                    // may therefore still produce Plan.pdf.
                    written.insert(pdf);
                    ++done;
                } else if (!outcome.stopped()) {
                    if (!text)
                        qCWarning(lcAutomation).noquote() << "Could not read" << name << ":" << text.error().message;
                    // A file interrupted by a stop is counted neither as done nor as failed; the
                    // counts cover only files that were dealt with.
                    ++failed;
                }
            }
            // The stop is tested before the totals, so a stop arriving during the last file also
            // ends in this result. The outcome object is built only to obtain the matching stop
            // text.
            if (run->isStopped()) {
                const ScriptedExportOutcome stopped{ScriptedExportOutcome::End::stopped, run->stopReason(),
                                                    run->timeLimit()};
                return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.batch_stopped"),
                                                                   {qint64(done), qint64(failed)}),
                                             stopped.stopMessage());
            }
            const QString message =
                ActionMessage::german(QStringLiteral("automation.result.batch_done"), {qint64(done), qint64(failed)});
            // A single failed file makes the whole batch a failure: with five files and one
            // unreadable, the message carries 4 and 1. The detail is the target folder in both
            // cases.
            return failed == 0 ? ActionResult::ok(message, target) : ActionResult::failure(message, target);
        });
    // Closes the run that begin opened, in the context of the ScriptedExports object rather than
    // on the pool thread. The result is passed on after that, so whoever waits for it finds the
    // run already ended.
    return Futures::then(batch, &ScriptedExports::shared(), [run](const ActionResult& result) {
        ScriptedExports::shared().end(run);
        return result;
    });
}

// The report is built completely before the note is made, so an unreadable vault leaves no partial
// note behind.
ActionResult weeklyStats(const QDateTime& now)
{
    ScriptingBridge& bridge = ScriptingBridge::shared();
    const std::optional<QString> vault = bridge.activeVaultPath();
    if (!vault)
        return ActionResult::failure(noVault);
    const std::optional<WeeklyReport::Report> report = WeeklyReport::build(*vault, now);
    if (!report)
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.vault_unreadable")),
                                     *vault);
    const QString path = bridge.makeNewNote(*vault, report->name, report->content);
    if (path.isEmpty())
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.report_failed")));
    // The message gets the number of files and words from the same report that was written, so it
    // matches the note's figures.
    return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.weekly_done"),
                                                  {qint64(report->fileCount), qint64(report->totalWords)}),
                            path);
}

QFuture<ActionResult> mirrorSync()
{
    ScriptingBridge& bridge = ScriptingBridge::shared();
    // A guarded pointer, because the window can close while the sync is running; the continuation
    // then finds null instead of a dangling address.
    QPointer<WorkspaceViewModel> model = bridge.activeViewModel();
    if (!model)
        return QtFuture::makeReadyFuture(
            ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.sync_failed"))));
    const QFuture<bool> synced = bridge.syncVault();
    // A run refused at its start (no cloud workspace, not indexed) says why at once; for
    // a script it says so only to the script.
    const std::optional<QString> refused = WorkspaceViewModel::ScriptedCall::failure();
    // The refusal is captured by value, since it has to be read right after the call that may have
    // set it, while this continuation can run much later.
    return Futures::then(synced, &bridge, [model, refused](bool synced) {
        if (synced)
            return ActionResult::ok(ActionMessage::german(QStringLiteral("automation.result.vault_mirrored")));
        // The most specific reason wins: the refusal at the start, then the mirror's last error,
        // then the window's general message. If the window is gone and nothing was refused, the
        // failure carries no detail.
        std::optional<QString> reason = refused;
        if (!reason && model)
            reason = WorkspaceMirrorSync::of(*model).lastMirrorSyncError();
        if (!reason && model)
            reason = model->errorMessage();
        // The window's texts, as plain text for the script.
        if (reason)
            reason = IsolatedText::plain(*reason);
        return ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.sync_failed")), reason);
    });
}

} // namespace BuiltinActions
