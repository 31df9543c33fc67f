#include "documentopener.h"

#include "conversion/officeimport.h"
#include "documents/filename.h"
#include "documents/safefilereader.h"
#include "droppeditems.h"
#include "foundation/dialogfolder.h"
#include "foundation/isolatedtext.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "windowlog.h"
#include "workspace/asker.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace {

// The file's text when it is a readable regular file in strict UTF-8 (within the
// reader's limit).
std::optional<QString> readUtf8(const QString& path)
{
    auto text = SafeFileReader::readUtf8File(path);
    if (!text)
        return std::nullopt;
    return std::move(text->text);
}

QString markdownLink(const QString& path)
{
    return u"["_qs + QFileInfo(path).fileName() + u"]("_qs + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
        + u")"_qs;
}

} // namespace

DocumentOpener::DocumentOpener(WindowServices& services, WindowFileState& state, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_state(state)
{
    m_plainTextHintTimer = new QTimer(this);
    m_plainTextHintTimer->setSingleShot(true);
    m_plainTextHintTimer->setInterval(plainTextHintMilliseconds);
    connect(m_plainTextHintTimer, &QTimer::timeout, this, [this] { setPlainTextHintVisible(false); });
}

void DocumentOpener::openDocumentFromDialog()
{
    const std::shared_ptr<MarkdownDocument>& current = m_services.viewModel->document();
    const std::optional<QString> path = m_services.filePicker->openFilePath(
        {
            L10n::f(QStringLiteral("window.open_panel_documents")) + u" (*.md *.markdown *.txt *.json *.docx *.xlsx)"_qs,
            L10n::f(QStringLiteral("window.open_panel_all_files")) + u" (*)"_qs,
        },
        DialogFolder::startFolder(DialogFolder::Kind::document, current ? current->fileURL() : std::nullopt,
                                  m_services.viewModel->activeVaultPath()));
    if (!path || path->isEmpty())
        return;
    DialogFolder::rememberFile(DialogFolder::Kind::document, *path);
    performOpen(*path);
}

void DocumentOpener::performOpen(const QString& path)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    const FileOpenResult kind = PlainTextSniffer::sniff(path);
    qCDebug(lcWindow).noquote() << "Opening" << path << "as kind" << int(kind);
    switch (kind) {
    case FileOpenResult::md:
    // A long file is read on a pool thread; its tab comes once it is read.
    case FileOpenResult::json: model.loadDocumentLater(path); return;
    case FileOpenResult::plain:
        model.loadDocumentLater(path);
        showPlainTextHint();
        return;
    case FileOpenResult::docx:
    case FileOpenResult::xlsx: {
        const std::optional<QString> markdown =
            m_services.convertToMarkdown ? m_services.convertToMarkdown(kind, path) : std::nullopt;
        // A file the library cannot read is refused; the workspace stays as it was.
        if (!markdown) {
            m_services.showError(OfficeImport::failureMessage(kind));
            return;
        }
        promptReplaceEditor(*markdown, QFileInfo(path).fileName());
        return;
    }
    case FileOpenResult::binary: offerBinaryFile(path); return;
    case FileOpenResult::unreadable: {
        const QString extension = FileName::extension(path);
        m_services.showError(extension.isEmpty()
                                 ? L10n::f(QStringLiteral("views.contentview.binary_file_message_no_ext"))
                                 : L10n::f(QStringLiteral("views.contentview.file_type_not_recognized"),
                                           {IsolatedText::name(extension)}));
        return;
    }
    }
}

void DocumentOpener::offerBinaryFile(const QString& path)
{
    const Asker::Answer answer = m_services.asker->ask({
        Asker::Style::warning,
        L10n::f(QStringLiteral("views.contentview.binary_file_title")),
        L10n::f(QStringLiteral("views.contentview.binary_file_message"),
                {IsolatedText::name(QFileInfo(path).fileName())}),
        {L10n::f(QStringLiteral("views.contentview.binary_file_open_with_default")),
         L10n::f(QStringLiteral("views.contentview.cancel"))},
    });
    if (answer == Asker::firstButton && m_services.openWithDefaultApplication)
        m_services.openWithDefaultApplication(path);
}

void DocumentOpener::promptReplaceEditor(const QString& markdown, const QString& filename)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    const std::shared_ptr<MarkdownDocument> document = model.document();
    // Converted text never takes the place of a file's text under that file's name:
    // the next save would write it over the file. It opens as a new untitled document.
    if (document && document->fileURL()) {
        model.createNewDocument();
        model.updateContent(markdown);
        return;
    }
    if (!document)
        return;
    // The converted text replaces the note's as an edit of it: one step of its undo
    // history, which Undo takes back to the text that was there.
    if (document->content().trimmed().isEmpty()) {
        model.editContent(markdown);
        return;
    }
    const QString name = filename.isEmpty() ? L10n::f(QStringLiteral("views.contentview.the_file_fallback")) : filename;
    const Asker::Answer answer = m_services.asker->ask({
        Asker::Style::warning,
        L10n::f(QStringLiteral("views.contentview.replace_editor_content")),
        L10n::f(QStringLiteral("views.contentview.replace_imported_content_message"), {IsolatedText::name(name)}),
        {L10n::f(QStringLiteral("views.contentview.replace")), L10n::f(QStringLiteral("views.contentview.cancel"))},
        // Return keeps the text: replacing it is the step the user takes on purpose.
        1,
    });
    // The question waited for the user: the note it asked about must still be the one in
    // front, else nothing is replaced.
    if (answer == Asker::firstButton && model.document() == document)
        model.editContent(markdown);
}

void DocumentOpener::processDroppedFile(const QString& path)
{
    switch (AppSettings::shared().dropFileMode()) {
    case DropFileMode::open: performOpen(path); return;
    case DropFileMode::openInNewTab: m_services.viewModel->loadDocumentInNewTab(path); return;
    case DropFileMode::insertContent: insertContentFromFile(path); return;
    }
}

void DocumentOpener::handleFileDrop(const QString& path, SplitColumn column)
{
    const FileOpenResult kind = PlainTextSniffer::sniff(path);
    if (kind != FileOpenResult::md && kind != FileOpenResult::plain && kind != FileOpenResult::json) {
        processDroppedFile(path);
        return;
    }
    WorkspaceViewModel& model = *m_services.viewModel;
    const std::optional<QUuid> before = model.activeTabID();
    performOpen(path);
    const std::optional<QUuid> after = model.activeTabID();
    if (column == SplitColumn::right && after && after != before) {
        if (before) {
            for (const WorkspaceTab& tab : model.openTabs())
                if (tab.id() == *before) {
                    model.selectTab(tab);
                    break;
                }
        }
        m_state.secondaryTabID = after;
    }
    m_state.activeSplitColumn = column;
    emit splitStateChanged();
}

void DocumentOpener::insertContentFromFile(const QString& path)
{
    std::optional<QString> text = readUtf8(path);
    // A byte order mark tells how the dropped file is encoded; inside the note it would
    // be an invisible character in the text (and a line it starts no heading or list).
    if (text && text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    insertSnippetAtCursor(text ? *text : markdownLink(path));
}

void DocumentOpener::insertSnippetAtCursor(const QString& text)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    const auto& document = model.document();
    if (!document)
        return;
    QString content = document->content();
    const qsizetype at = DroppedItems::offsetOf(content, document->cursorRow(), document->cursorColumn());
    content.insert(at, text);
    model.editContent(content);
}

void DocumentOpener::showPlainTextHint()
{
    setPlainTextHintVisible(true);
    m_plainTextHintTimer->start();
}

void DocumentOpener::setPlainTextHintVisible(bool visible)
{
    if (m_plainTextHintVisible == visible)
        return;
    m_plainTextHintVisible = visible;
    emit plainTextHintVisibleChanged(visible);
}
