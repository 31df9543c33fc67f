#include "scriptingbridge.h"

#include "automationlog.h"
#include "conversion/backgroundexport.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/officeimport.h"
#include "conversion/pdfexportservice.h"
#include "documents/documentstatistics.h"
#include "documents/documenttextjob.h"
#include "documents/notenamerule.h"
#include "documents/plaintextsniffer.h"
#include "documents/textedit.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacemirrorsync.h"
#include "scriptedtextedit.h"
#include "scriptingwindowaccess.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/l10n.h"
#include "workspace/workspaceviewmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

ScriptingBridge& ScriptingBridge::shared()
{
    static ScriptingBridge* const bridge = new ScriptingBridge();
    return *bridge;
}

WorkspaceViewModel* ScriptingBridge::activeViewModel() const
{
    return WorkspaceViewModel::scriptingTarget();
}

std::shared_ptr<MarkdownDocument> ScriptingBridge::frontDocumentOf(const WorkspaceViewModel& model) const
{
    // The window's answer counts only for a note open in it.
    if (m_access)
        if (std::shared_ptr<MarkdownDocument> front = m_access->frontDocument(model))
            for (const WorkspaceTab& tab : model.openTabs())
                if (tab.document() == front)
                    return front;
    return model.document();
}

std::shared_ptr<MarkdownDocument> ScriptingBridge::frontDocument() const
{
    const WorkspaceViewModel* model = activeViewModel();
    return model ? frontDocumentOf(*model) : nullptr;
}

std::optional<QString> ScriptingBridge::targetBusyReason() const
{
    const WorkspaceViewModel* model = activeViewModel();
    if (!model || !m_access)
        return std::nullopt;
    return m_access->busyReason(*model);
}

std::optional<QString> ScriptingBridge::activeVaultPath() const
{
    if (WorkspaceViewModel* model = activeViewModel())
        if (model->activeVault())
            return model->activeVault()->path;
    const QList<RecentVault>& recent = AppSettings::shared().recentVaults();
    if (!recent.isEmpty())
        return recent.first().path;
    return std::nullopt;
}

QString ScriptingBridge::frontDocumentContent() const
{
    const std::shared_ptr<MarkdownDocument> document = frontDocument();
    return document ? document->content() : QString();
}

QString ScriptingBridge::frontDocumentName() const
{
    const std::shared_ptr<MarkdownDocument> document = frontDocument();
    return document ? document->title() : QString();
}

QString ScriptingBridge::frontDocumentPath() const
{
    const std::shared_ptr<MarkdownDocument> document = frontDocument();
    return document ? document->fileURL().value_or(QString()) : QString();
}

bool ScriptingBridge::frontDocumentModified() const
{
    const std::shared_ptr<MarkdownDocument> document = frontDocument();
    return document && document->isModified();
}

namespace {

// Whether edits sent to the front note before now still wait in its queue.
bool frontNoteHoldsBack(const MarkdownDocument* document)
{
    const PendingInput* pending = document ? document->pendingInput() : nullptr;
    return pending && pending->holdsBack();
}

// The answer of `read` on the front note once what was sent to it before has landed; a
// read that cannot wait (no queue) is cancelled, as one whose note went meanwhile.
template <typename T>
QFuture<T> readInTurn(ScriptingBridge& bridge, std::function<QFuture<T>(MarkdownDocument& note)> read)
{
    auto answer = std::make_shared<QPromise<T>>();
    answer->start();
    const QFuture<T> future = answer->future();
    bridge.inFrontNoteTurn([&bridge, answer, read = std::move(read)](WorkspaceViewModel*, MarkdownDocument& note,
                                                                    TextRange) {
        const QFuture<T> value = read(note);
        Futures::then(value, &bridge, [answer](const T& result) {
            answer->addResult(result);
            answer->finish();
        });
        // Cancelled when the read was (the answer then is the empty one).
        Futures::onCanceled(value, &bridge, [answer] {
            answer->future().cancel();
            answer->finish();
        });
    }, false);
    return future;
}

} // namespace

QFuture<QString> ScriptingBridge::frontDocumentContentLater()
{
    const std::shared_ptr<MarkdownDocument> front = frontDocument();
    if (!front)
        return QtFuture::makeReadyFuture(QString());
    // What was sent before is read with it.
    if (frontNoteHoldsBack(front.get()))
        return readInTurn<QString>(*this, [this](MarkdownDocument& note) { return contentLater(note); });
    return contentLater(*front);
}

QFuture<QString> ScriptingBridge::contentLater(MarkdownDocument& note)
{
    MarkdownDocument* document = &note;
    MarkdownDocument::ContentSnapshot parts = document->contentSnapshot();
    if (parts.edits.isEmpty())
        return QtFuture::makeReadyFuture(parts.base);
    // Laying edits onto a long text copies all of it (a third of a second for a 300 MB
    // note), which the window should not wait for.
    const quint64 revision = document->contentRevision();
    const QPointer<MarkdownDocument> guard(document);
    const QFuture<QString> assembled =
        QtConcurrent::run(&DocumentTextJob::pool(), [parts = std::move(parts)] { return parts.text(); });
    return Futures::then(assembled, this, [guard, revision](const QString& text) {
        if (guard)
            guard->adoptContentText(text, revision);
        return text;
    });
}

QFuture<qint64> ScriptingBridge::frontDocumentWordCountLater()
{
    const std::shared_ptr<MarkdownDocument> front = frontDocument();
    if (!front)
        return QtFuture::makeReadyFuture(qint64(0));
    if (frontNoteHoldsBack(front.get()))
        return readInTurn<qint64>(*this, [](MarkdownDocument& note) { return wordCountLater(note); });
    return wordCountLater(*front);
}

QFuture<qint64> ScriptingBridge::wordCountLater(MarkdownDocument& note)
{
    MarkdownDocument* document = &note;
    // The window counts its front document for the status bar; figures it has for this
    // text answer at once.
    if (document->hasCurrentDerivedValues())
        return QtFuture::makeReadyFuture(document->documentStatsCore().words);
    // Counting a note just opened or changed takes seconds when it is long (while it is
    // still coming into the editor, above all); the text of this moment is counted on a
    // pool thread meanwhile.
    return QtConcurrent::run(&DocumentTextJob::pool(), [parts = document->contentSnapshot()] {
        return DocumentStatistics::compute(parts.text()).words;
    });
}

QStringList ScriptingBridge::vaultNames() const
{
    QStringList names;
    for (const RecentVault& vault : AppSettings::shared().recentVaults())
        names.append(vault.displayName);
    if (WorkspaceViewModel* model = activeViewModel())
        if (model->activeVault() && !names.contains(model->activeVault()->displayName))
            names.append(model->activeVault()->displayName);
    return names;
}

QStringList ScriptingBridge::templateNames() const
{
    QStringList names;
    for (const EditorTemplate& theme : EditorTemplate::all())
        names.append(theme.name);
    return names;
}

bool ScriptingBridge::tessaramindConnected() const
{
    return TessaramindService::shared().connectionState().isOnline();
}

ActionContext ScriptingBridge::actionContext() const
{
    return actionContext(activeViewModel());
}

ActionContext ScriptingBridge::actionContext(const WorkspaceViewModel* window) const
{
    ActionContext context;
    if (const std::shared_ptr<MarkdownDocument> document = window ? frontDocumentOf(*window) : nullptr) {
        context.frontDocumentName = document->title();
        context.frontDocumentPath = document->fileURL().value_or(QString());
    }
    if (window && window->activeVault()) {
        context.activeVaultName = window->activeVault()->displayName;
        const std::optional<QString>& workspace = window->activeVault()->mirrorWorkspaceId;
        context.activeVaultMirrorBound = workspace && !workspace->isEmpty();
    } else if (!AppSettings::shared().recentVaults().isEmpty()) {
        // The actions that need a vault fall back to the most recent one.
        context.activeVaultName = AppSettings::shared().recentVaults().first().displayName;
    }
    context.tessaramindConnected = tessaramindConnected();
    return context;
}

std::optional<QString> ScriptingBridge::vaultFolder(const QString& vaultIdentifier) const
{
    for (const RecentVault& vault : AppSettings::shared().recentVaults())
        if (QString::compare(vault.displayName, vaultIdentifier, Qt::CaseInsensitive) == 0)
            return vault.path;
    if (!vaultIdentifier.isEmpty() && QDir::isAbsolutePath(vaultIdentifier))
        return vaultIdentifier;
    return std::nullopt;
}

namespace {

// "Idea.md" -> "Idea 2.md", "sub/Idea.md" -> "sub/Idea 2.md".
QString numberedName(const QString& relative, int number)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    const qsizetype dot = relative.lastIndexOf(u'.');
    const qsizetype cut = dot > slash + 1 ? dot : relative.size();
    return relative.left(cut) + u' ' + QString::number(number) + relative.mid(cut);
}

} // namespace

QString ScriptingBridge::makeNewNote(const QString& vaultIdentifier, const QString& name, const QString& content,
                                     ExistingNote existing)
{
    m_lastFailure.reset();
    const std::optional<QString> folder = vaultFolder(vaultIdentifier);
    if (!folder)
        return {};
    QString fileName = name;
    const QString lower = name.toLower();
    if (!lower.endsWith(QLatin1String(".md")) && !lower.endsWith(QLatin1String(".markdown")))
        fileName += QLatin1String(".md");
    // Each part of the name (it may name an existing sub-folder) follows the rule of
    // every file's name in the vault: "sub/" or "." would write a hidden ".md", a line
    // break or a direction mark a name that shows as another. The note's own name is a
    // new name, which a link must be able to hold as well.
    const QStringList parts = fileName.split(u'/');
    for (const QString& part : parts) {
        if (NoteNameRule::fileNameProblem(part)) {
            fail(L10n::f(QStringLiteral("workspace.vault.invalid_name"), {name}));
            return {};
        }
    }
    if (NoteNameRule::problem(parts.last())) {
        fail(L10n::f(QStringLiteral("workspace.vault.link_character_name"), {name}));
        return {};
    }
    // The name is a path inside the vault, never one that leads out of it.
    const std::expected<QString, FileError> relative = SafePath::normalise(fileName);
    if (!relative || relative->isEmpty() || relative->endsWith(u'/')) {
        qCWarning(lcAutomation).noquote() << "Refused the note name" << name;
        return {};
    }
    if (!QDir().mkpath(*folder))
        qCWarning(lcAutomation).noquote() << "Could not create the vault folder" << *folder;

    const QByteArray bytes = content.toUtf8();
    QString path;
    for (int number = 1; number <= 1000 && path.isEmpty(); ++number) {
        const QString candidate = number == 1 ? *relative : numberedName(*relative, number);
        const std::expected<QString, FileError> target = SafePath::resolve(*folder, candidate);
        if (!target) {
            qCWarning(lcAutomation).noquote()
                << "Refused the note" << candidate << "in" << *folder << ":" << target.error().message;
            return {};
        }
        const std::expected<void, FileError> created = SafeFileOps::createFileExclusively(*target, bytes);
        if (created) {
            path = *target;
            break;
        }
        if (created.error().code != EEXIST) {
            qCWarning(lcAutomation).noquote()
                << "Could not write the note" << *target << ":" << created.error().message;
            return {};
        }
        if (existing == ExistingNote::open) {
            QFileInfo info(*target);
            if (!info.isFile())
                return {};
            path = *target;
        }
    }
    if (path.isEmpty())
        return {};
    if (WorkspaceViewModel* model = activeViewModel())
        model->loadDocumentLater(path);
    else if (m_access)
        m_access->openWithSystem(path);
    return path;
}

QString ScriptingBridge::expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool ScriptingBridge::fail(const QString& reason)
{
    // A script reads the reason as plain text, without the isolates a window's views
    // take around the names in it.
    m_lastFailure = IsolatedText::plain(reason);
    qCWarning(lcAutomation).noquote() << *m_lastFailure;
    return false;
}

bool ScriptingBridge::openDocument(const QString& path)
{
    m_lastFailure.reset();
    const QString expanded = expandTilde(path);
    if (expanded.isEmpty() || !QFileInfo::exists(expanded))
        return fail(QStringLiteral("Nothing to open at \"%1\"").arg(expanded));
    WorkspaceViewModel* model = activeViewModel();
    if (!model) {
        if (!m_access)
            return fail(QStringLiteral("No window to open \"%1\" in").arg(expanded));
        m_access->openWithSystem(expanded);
        return true;
    }
    const FileOpenResult kind = PlainTextSniffer::sniff(expanded);
    switch (kind) {
    case FileOpenResult::md:
    case FileOpenResult::plain:
    case FileOpenResult::json: {
        if (model->loadDocument(expanded))
            return true;
        return fail(WorkspaceViewModel::ScriptedCall::failure().value_or(
            QStringLiteral("\"%1\" could not be opened").arg(expanded)));
    }
    case FileOpenResult::docx:
    case FileOpenResult::xlsx: {
        // Converted as File > Open converts it: into a new untitled document, never in
        // place of a file's own text.
        // A file the library cannot read is refused, as File > Open refuses it.
        const std::optional<QString> markdown = OfficeImport::convert(kind, expanded);
        if (!markdown)
            return fail(OfficeImport::failureMessage(kind));
        const std::shared_ptr<MarkdownDocument>& current = model->document();
        if (!current || current->fileURL() || !current->content().trimmed().isEmpty())
            model->createNewDocument();
        model->updateContent(*markdown);
        return true;
    }
    case FileOpenResult::binary:
        return fail(QStringLiteral("\"%1\" is not a text document").arg(expanded));
    case FileOpenResult::unreadable: break;
    }
    return fail(QStringLiteral("\"%1\" is not a readable text file").arg(expanded));
}

QFuture<bool> ScriptingBridge::openDocumentLater(const QString& path)
{
    const QString expanded = expandTilde(path);
    WorkspaceViewModel* model = activeViewModel();
    if (!model || expanded.isEmpty() || !model->documentLoads().readsInBackground(QFileInfo(expanded).absoluteFilePath()))
        return QtFuture::makeReadyFuture(openDocument(path));
    switch (PlainTextSniffer::sniff(expanded)) {
    case FileOpenResult::md:
    case FileOpenResult::plain:
    case FileOpenResult::json: break;
    default: return QtFuture::makeReadyFuture(openDocument(path));
    }
    m_lastFailure.reset();
    return Futures::then(model->loadDocumentLater(expanded), model, [this, expanded](const DocumentLoads::Outcome& outcome) {
        if (outcome.shown)
            return true;
        return fail(outcome.failure.isEmpty() ? QStringLiteral("\"%1\" could not be opened").arg(expanded)
                                              : outcome.failure);
    });
}

namespace {

// The open tab that shows a document of the model; none when no tab does.
std::optional<QUuid> tabOf(const WorkspaceViewModel& model, const MarkdownDocument* document)
{
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.document().get() == document)
            return tab.id();
    return std::nullopt;
}

// A note's text as a script's edit reads it: a stretch at a time, through the edits the
// note has noted and not yet laid onto its text.
ScriptedTextEdit::NoteText noteText(const MarkdownDocument& note)
{
    return ScriptedTextEdit::NoteText{
        note.contentLength(),
        [&note](qsizetype from, qsizetype length) { return note.contentSlice(from, length); },
        [&note] { return note.content(); }};
}

// A script's change of a note, as the edit of the stretch it changes offered to the
// editors that show it: they take it as typed text is taken, one step of their undo
// history, the caret staying with its text. The note is marked modified, and the window
// that shows it dirty, as by any change of a script.
void editNoteBy(WorkspaceViewModel* model, MarkdownDocument& note, std::optional<TextEdit> edit)
{
    if (edit)
        note.editContent(QList<TextEdit>{*std::move(edit)});
    note.setLastModified(Timestamp::now());
    note.setIsModified(true);
    if (model && tabOf(*model, &note)) {
        model->setIsDirty(true);
        model->refreshDerivedState();
    }
}

} // namespace

void ScriptingBridge::editNote(WorkspaceViewModel* model, MarkdownDocument& note, const QString& text)
{
    editNoteBy(model, note, TextEdits::difference(note.content(), text));
}

bool ScriptingBridge::writeContent(const QString& text)
{
    return writeFrontNote([text](const MarkdownDocument& note, TextRange) {
        const QString& content = note.content();
        return TextEdits::difference(content, ScriptedTextEdit::replacingAll(content, text));
    });
}

bool ScriptingBridge::writeFrontNote(const ScriptedEdit& edit)
{
    return inFrontNoteTurn([edit](WorkspaceViewModel* model, MarkdownDocument& note, TextRange selection) {
        editNoteBy(model, note, edit(note, selection));
    });
}

bool ScriptingBridge::inFrontNoteTurn(NoteWork work, bool selection)
{
    m_notReady = false;
    WorkspaceViewModel* model = activeViewModel();
    const std::shared_ptr<MarkdownDocument> note = model ? frontDocumentOf(*model) : nullptr;
    if (!note)
        return false;
    const std::optional<QUuid> tab = note == model->document() ? model->activeTabID() : tabOf(*model, note.get());
    PendingInput* pending = note->pendingInput();
    const bool read = tab && model->awaitsRead(*tab);
    // A burst of calls read from the bus in one go is made at once until the turn has
    // spent its time on the note's edits; the rest waits in the queue, which lands it in
    // the turns that follow (PendingInput::turnBudgetMs).
    if (!read && !(pending && (pending->holdsBack() || pending->turnSpent()))) {
        const std::optional<TextRange> range = selection ? frontSelection() : std::optional<TextRange>(TextRange{});
        if (!range)
            return false;
        if (pending)
            pending->startTurnClock();
        work(model, *note, *range);
        return true;
    }
    if (!pending) {
        m_notReady = true;
        return fail(QStringLiteral("The note \"%1\" is not ready: its text is still being read").arg(note->title()));
    }
    // In its turn, on the note that then holds what waited (the file's note, when the
    // one shown was the untitled one waiting for it), as on a note whose text is in.
    pending->appendEdit([model = QPointer<WorkspaceViewModel>(model), work = std::move(work)](MarkdownDocument& target,
                                                                                          TextRange selection) {
        const qsizetype length = target.contentLength();
        selection.location = std::clamp<qsizetype>(selection.location, 0, length);
        selection.length = std::clamp<qsizetype>(selection.length, 0, length - selection.location);
        work(model.data(), target, selection);
    });
    return true;
}

std::optional<TextRange> ScriptingBridge::frontSelection() const
{
    WorkspaceViewModel* model = activeViewModel();
    const std::shared_ptr<MarkdownDocument> document = model ? frontDocumentOf(*model) : nullptr;
    if (!document)
        return std::nullopt;
    // Only the length is read while an editor or the tab gives the selection: a long
    // note's noted edits are not laid onto its text for it.
    const qsizetype length = document->contentLength();
    auto clamp = [length](TextRange range) {
        range.location = std::clamp<qsizetype>(range.location, 0, length);
        range.length = std::clamp<qsizetype>(range.length, 0, length - range.location);
        return range;
    };
    if (m_access)
        if (const std::optional<TextRange> live = m_access->selection(*model))
            return clamp(*live);
    for (const WorkspaceTab& tab : model->openTabs())
        if (tab.document() == document && tab.selectedRange())
            return clamp(*tab.selectedRange());
    // The recorded caret: a 1-based row and column, rows cut as the editor cuts them.
    // A byte order mark takes no column, as in the editor: column 1 is after it.
    const QString& text = document->content();
    const qint64 row = document->cursorRow();
    const qint64 column = document->cursorColumn();
    const QList<TextRules::LineRange> lines = TextRules::enumerateLineRanges(text);
    qsizetype offset = 0;
    if (row > lines.size())
        offset = text.size();
    else if (row >= 1) {
        const TextRules::LineRange& line = lines.at(row - 1);
        const qsizetype mark = row == 1 && text.startsWith(QChar(0xFEFF)) ? 1 : 0;
        offset = line.start + mark + std::clamp<qsizetype>(column - 1, 0, line.length - mark);
    }
    return clamp(TextRange{offset, 0});
}

bool ScriptingBridge::insertAtCursor(const QString& text)
{
    return writeFrontNote([text](const MarkdownDocument& note, TextRange selection) {
        return ScriptedTextEdit::replacing(noteText(note), TextRange{selection.location + selection.length, 0}, text);
    });
}

bool ScriptingBridge::replaceSelection(const QString& text)
{
    return writeFrontNote([text](const MarkdownDocument& note, TextRange selection) {
        return ScriptedTextEdit::replacing(noteText(note), selection, text);
    });
}

QString ScriptingBridge::findNote(const QString& query) const
{
    WorkspaceViewModel* model = activeViewModel();
    if (!model || query.isEmpty())
        return {};
    // Compared in composed form, so that "é" typed one way finds a name stored the other.
    const auto folded = [](const QString& text) { return TextRules::canonical(text).toLower(); };
    const QString needle = folded(query);
    for (const VaultNoteRef& note : model->vaultNotes())
        if (folded(note.title).contains(needle) || folded(note.absolutePath).contains(needle))
            return note.absolutePath;
    return {};
}

QFuture<bool> ScriptingBridge::saveFrontDocument()
{
    WorkspaceViewModel* model = activeViewModel();
    const std::shared_ptr<MarkdownDocument> front = model ? frontDocumentOf(*model) : nullptr;
    if (!front)
        return QtFuture::makeReadyFuture(false);
    // A note shown while its file is read has no file yet: the file's note, which takes
    // its place, is the one saved.
    const std::optional<QUuid> tab = front == model->document() ? model->activeTabID() : tabOf(*model, front.get());
    if (!front->fileURL() && !(tab && model->awaitsRead(*tab)))
        return QtFuture::makeReadyFuture(false);
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    const QFuture<bool> future = answer->future();
    // A promise let go unanswered (the note went before its turn) cancels the future.
    const auto give = [answer](bool saved) {
        answer->addResult(saved);
        answer->finish();
    };
    const bool queued = inFrontNoteTurn([give](WorkspaceViewModel* window, MarkdownDocument& note, TextRange) {
        std::shared_ptr<MarkdownDocument> saving;
        if (window)
            for (const WorkspaceTab& open : window->openTabs())
                if (open.document().get() == &note)
                    saving = open.document();
        if (!saving || !saving->fileURL()) {
            give(false);
            return;
        }
        // Written on a pool thread, as Save in the window writes it; the text is the note's
        // as it stands when the save's turn comes, with everything given before it in.
        if (saving == window->document())
            window->saveDocumentInBackground(std::nullopt, false, give);
        else
            window->saveDocumentInBackground(saving, give);
    }, false);
    if (!queued)
        return QtFuture::makeReadyFuture(false);
    return future;
}

bool ScriptingBridge::renderTo(const QString& markdown, const QString& format, const QString& path)
{
    ScriptedExportRun run(path);
    return renderTo(markdown, format, path, run).written();
}

ScriptedExportOutcome ScriptingBridge::renderTo(const QString& markdown, const QString& format, const QString& path,
                                                ScriptedExportRun& run)
{
    using End = ScriptedExportOutcome::End;
    const auto stopped = [&run] { return ScriptedExportOutcome{End::stopped, run.stopReason(), run.timeLimit()}; };
    if (run.isStopped())
        return stopped();
    std::optional<QByteArray> bytes;
    const QString kind = format.toLower();
    if (kind == QLatin1String("pdf")) {
        auto pdf = PDFExportService::exportPDF(ExportSource::fromDocument(markdown, QString()), run.progress());
        if (pdf)
            bytes = std::move(*pdf);
    } else if (kind == QLatin1String("html") || kind == QLatin1String("docx")) {
        const bool html = kind == QLatin1String("html");
        bytes = MdfmtBridge::shared().exportDocument(ExportSource::fromDocument(markdown, QString()),
                                                     html ? MdfmtBridge::ExportFormat::html
                                                          : MdfmtBridge::ExportFormat::docx);
        if (bytes && html) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(*bytes);
            if (decoder.hasError())
                bytes.reset();
        }
    } else {
        return {End::failed, std::nullopt, {}};
    }
    if (run.isStopped())
        return stopped();
    if (!bytes || bytes->isEmpty()) {
        qCWarning(lcAutomation).noquote() << "Rendering" << kind << "for" << path << "gave nothing";
        return {End::failed, std::nullopt, {}};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcAutomation).noquote() << "Could not write" << path << ":" << file.errorString();
        return {End::failed, std::nullopt, {}};
    }
    file.write(*bytes);
    // A stop up to the commit keeps the file from being written; one during it waits.
    bool committed = false;
    if (!run.commitUnlessStopped([&file, &committed] { return committed = file.commit(); })) {
        if (run.isStopped()) {
            file.cancelWriting();
            return stopped();
        }
    }
    if (!committed) {
        qCWarning(lcAutomation).noquote() << "Could not write" << path << ":" << file.errorString();
        return {End::failed, std::nullopt, {}};
    }
    return {End::written, std::nullopt, {}};
}

QFuture<bool> ScriptingBridge::exportFrontDocument(const QString& format, const QString& toPath)
{
    return Futures::then(exportFrontDocumentRun(format, toPath), this,
                         [](const ScriptedExportOutcome& outcome) { return outcome.written(); });
}

QFuture<ScriptedExportOutcome> ScriptingBridge::exportFrontDocumentRun(const QString& format, const QString& toPath)
{
    using End = ScriptedExportOutcome::End;
    WorkspaceViewModel* model = activeViewModel();
    const QString path = expandTilde(toPath);
    const std::shared_ptr<MarkdownDocument> document = model ? frontDocumentOf(*model) : nullptr;
    if (!document || !QDir::isAbsolutePath(path))
        return QtFuture::makeReadyFuture(ScriptedExportOutcome{End::failed, std::nullopt, {}});
    const QString kind = format.toLower();
    if (kind != QLatin1String("pdf") && kind != QLatin1String("html") && kind != QLatin1String("docx"))
        return QtFuture::makeReadyFuture(ScriptedExportOutcome{End::failed, std::nullopt, {}});
    // The text as it is now; edits made while it renders belong to the next export.
    const QString content = document->content();
    const ScriptedExportRunPtr run = ScriptedExports::shared().begin(QFileInfo(path).fileName());
    // On the exports' own thread, which the application waits for before its fonts go.
    // Exports run there one after another: a run waits its turn.
    const QFuture<ScriptedExportOutcome> rendered =
        QtConcurrent::run(BackgroundExport::pool(), [content, kind, path, run] {
            run->markStarted();
            return renderTo(content, kind, path, *run);
        });
    // The caller's answer: the work's outcome, or, the moment the run is stopped, that it
    // was stopped (waiting or under way, the work then writes nothing).
    auto answer = std::make_shared<QPromise<ScriptedExportOutcome>>();
    answer->start();
    const auto give = [answer, run](const ScriptedExportOutcome& outcome) {
        if (answer->future().isFinished())
            return;
        answer->addResult(outcome);
        answer->finish();
        ScriptedExports::shared().end(run);
    };
    ScriptedExports::shared().answerAtOnceWhenStopped(run, [give, run] {
        give(ScriptedExportOutcome{End::stopped, run->stopReason(), run->timeLimit()});
    });
    Futures::then(rendered, this, [give](const ScriptedExportOutcome& outcome) { give(outcome); });
    return answer->future();
}

bool ScriptingBridge::applyTemplate(const QString& name)
{
    const QString wanted = name.toLower();
    for (const EditorTemplate& theme : EditorTemplate::all())
        if (theme.name.toLower() == wanted || theme.id.toLower() == wanted) {
            AppSettings::shared().applyTemplate(theme);
            return true;
        }
    return false;
}

QFuture<bool> ScriptingBridge::syncVault()
{
    WorkspaceViewModel* model = activeViewModel();
    if (!model)
        return QtFuture::makeReadyFuture(false);
    WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*model);
    if (sync.isRunning())
        return QtFuture::makeReadyFuture(false);
    QPointer<WorkspaceMirrorSync> guard(&sync);
    // A run that does not start leaves the state as it was: only a finished run that
    // ended in success counts.
    const std::optional<Timestamp> before = sync.lastMirrorSyncAt();
    QFuture<void> run = sync.syncActiveVaultMirror();
    const bool started = sync.isRunning() || sync.lastMirrorSyncAt() != before;
    return Futures::then(run, this, [guard, started] {
        return started && guard && guard->mirrorSyncState() == MirrorSyncState::success;
    });
}
