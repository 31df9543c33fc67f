// The window root's sheets: its alerts, the sheets it presents for its own questions
// (links list, jump to line, renames, the vault-mode dialogs, the workflow sheets, the
// export panel), the hosted sheets of other parts and the autocomplete toast.
#include "contentview.h"

#include "autocompletefallbacktoast.h"
#include "documentlinks.h"
#include "documents/markdowndocument.h"
#include "documents/notenamerule.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "foundation/textrules.h"
#include "inspectorcolumn.h"
#include "jumptolinesheet.h"
#include "linkslistsheet.h"
#include "panels/exportpanel.h"
#include "panels/vaultcapreacheddialog.h"
#include "panels/vaultmodedowngradedialog.h"
#include "panels/vaultmodeheuristicdialog.h"
#include "renamesheetview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "tabrename.h"
#include "documents/templatecontentinserter.h"
#include "templates/themedinputsheet.h"
#include "templates/workflowdocumenttransforms.h"
#include "templates/workflowpricingtiersheet.h"
#include "templates/workflowscalesheet.h"
#include "workspace/asker.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Where typing belongs in a note that opens with front matter and shows its start: after
// the front matter and the blank lines below it, and below the heading its body opens
// with, so that what is typed at once neither breaks the front matter nor runs into the
// heading. A note without front matter is typed into where it starts.
qsizetype typingPlace(QStringView text)
{
    const auto fence = TemplateContentInserter::frontMatterFence(text);
    if (!fence)
        return 0;
    qsizetype at = fence->endOffset;
    const auto lineEnd = [&](qsizetype from) {
        qsizetype end = from;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        return end;
    };
    const auto nextLine = [&](qsizetype end) {
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            return end + 2;
        return std::min(end + 1, text.size());
    };
    const qsizetype body = at;
    while (at < text.size()) {
        const qsizetype end = lineEnd(at);
        if (!text.mid(at, end - at).trimmed().isEmpty() || end == text.size())
            break;
        at = nextLine(end);
    }
    const qsizetype end = lineEnd(at);
    const QStringView line = text.mid(at, end - at);
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    const bool heading = hashes >= 1 && hashes <= 6 && (hashes == line.size() || line[hashes] == u' ' || line[hashes] == u'\t');
    if (!heading)
        return body;
    return end == text.size() ? end : nextLine(end);
}

} // namespace

// --- Alerts and sheets -----------------------------------------------------------------

void ContentView::showErrorAlert(const QString& message)
{
    if (!isVisible()) {
        m_pendingErrors.append(message);
        return;
    }
    m_services.asker->ask({Asker::Style::warning,
                           L10n::f(QStringLiteral("window.error_alert_title")),
                           message,
                           {L10n::f(QStringLiteral("general.ok"))}});
}

void ContentView::showErrorIfAny()
{
    const auto message = m_viewModel->errorMessage();
    if (!message || message->isEmpty())
        return;
    showErrorAlert(*message);
}

void ContentView::showPendingErrors()
{
    while (!m_pendingErrors.isEmpty() && isVisible())
        showErrorAlert(m_pendingErrors.takeFirst());
}

template <typename Sheet>
int ContentView::presentSheet(Sheet* sheet)
{
    QPointer<Sheet> guard(sheet);
    m_sheet = sheet;
    const int result = m_sheetPresenter ? m_sheetPresenter(*sheet) : sheet->exec();
    m_sheet = nullptr;
    return guard ? result : QDialog::Rejected;
}

void ContentView::showLinksList()
{
    if (m_sheet || m_collectingLinks)
        return;
    // The links of the active column's document, selected in its editor.
    const std::shared_ptr<MarkdownDocument> document = m_inspectorColumn->activeColumnDocument();
    const QString text = document ? document->content() : QString();
    m_collectingLinks = true;
    const QFuture<QList<DocumentLinkItem>> collected =
        QtConcurrent::run([text] { return DocumentLinks::collectLinks(text); });
    Futures::then(collected, this, [this, document, text](const QList<DocumentLinkItem>& links) {
        m_collectingLinks = false;
        if (m_sheet)
            return;
        // Typed into, or another document shown, meanwhile: the links of the text as it is
        // now, so that each selects what it names.
        const std::shared_ptr<MarkdownDocument> now = m_inspectorColumn->activeColumnDocument();
        if (now != document || (now ? now->content() : QString()) != text)
            return showLinksList();
        LinksListSheet sheet(links, AppSettings::shared().resolvedThemeColors(), this);
        QPointer<EditorTextView> target = activeEditor()->textView();
        sheet.onSelect = [target](const DocumentLinkItem& item) {
            CommandBus::shared().post(QStringLiteral("jumpToCharRange"), target.data(),
                                      {{QStringLiteral("location"), qint64(item.location)},
                                       {QStringLiteral("length"), qint64(item.length)}});
        };
        presentSheet(&sheet);
    });
}

void ContentView::showJumpToLine()
{
    if (m_sheet)
        return;
    // The caret's line of the active column, and the jump goes to that column's editor.
    const auto document = m_inspectorColumn->activeColumnDocument();
    QPointer<EditorTextView> target = activeEditor()->textView();
    JumpToLineSheet sheet(QString::number(document ? document->cursorRow() : 1),
                          AppSettings::shared().resolvedThemeColors(), this);
    if (presentSheet(&sheet) != QDialog::Accepted || !target)
        return;
    if (const std::optional<int> line = DocumentLinks::jumpLine(sheet.input()))
        CommandBus::shared().post(CommandNames::jumpToLine, target.data(), {{QStringLiteral("line"), qint64(*line)}});
}

void ContentView::presentHostedSheet(HostedSheet::Kind kind, const QVariant& argument)
{
    if (m_sheet)
        return;
    // Window-modal but not blocking: the sheet answers through its own view, and the
    // command that opened it returns at once.
    // The repository browser opens in the window's mode unless the opener names one.
    const bool windowMode = kind == HostedSheet::Kind::repository && !argument.isValid();
    auto* sheet = new HostedSheet(kind, this, windowMode ? QVariant(int(m_repositoryInitialMode)) : argument);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_showingSheet = kind;
    m_sheet = sheet;
    const auto noteShown = std::make_shared<bool>(false);
    connect(m_viewModel.get(), &WorkspaceViewModel::tabShown, sheet, [noteShown] { *noteShown = true; });
    connect(sheet, &QDialog::finished, this, [this, sheet, noteShown] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        m_showingSheet.reset();
        focusEditorAfterSheet(*noteShown);
    });
    if (m_sheetPresenter) {
        m_sheetPresenter(*sheet);
        if (m_sheet == sheet)
            sheet->close();
        return;
    }
    sheet->open();
}

void ContentView::openAndFocus(const std::function<void()>& open, NewNoteCaret caret)
{
    bool noteShown = false;
    const QMetaObject::Connection shown =
        connect(m_viewModel.get(), &WorkspaceViewModel::tabShown, this, [&noteShown] { noteShown = true; });
    // The columns shown, the active one first, and the notes they show before.
    QList<QPointer<TextEditView>> columns{activeEditor()};
    if (splitViewEffective() && m_secondaryEditor)
        columns << (columns.first() == m_editor ? m_secondaryEditor : m_editor);
    QList<std::shared_ptr<MarkdownDocument>> before;
    for (const QPointer<TextEditView>& column : std::as_const(columns))
        before << column->document();
    const QPointer<ContentView> self(this);
    open();
    if (!self)
        return;
    disconnect(shown);
    // The column that took the note (with the split editor shown, a note may open in the
    // column the user did not work in).
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i) && columns.at(i)->document() != before.at(i)) {
            EditorTextView* view = columns.at(i)->textView();
            view->setFocus(Qt::OtherFocusReason);
            if (caret == NewNoteCaret::atEnd && !view->isLoadingText())
                view->moveCursor(QTextCursor::End);
            return;
        }
    }
    // A note shown already: the column that shows it, the active one first.
    if (noteShown)
        for (const QPointer<TextEditView>& column : std::as_const(columns))
            if (column && column->document() && column->document() == m_viewModel->document()) {
                column->textView()->setFocus(Qt::OtherFocusReason);
                return;
            }
    focusEditorAfterSheet(noteShown);
}

void ContentView::placeCaretForTyping(EditorTextView* view)
{
    if (!view || view->isLoadingText() || view->selectedRange() != TextRange{0, 0})
        return;
    if (const qsizetype at = typingPlace(view->documentText()); at > 0) {
        view->setSelectedRange({at, 0});
        view->ensureCursorVisible();
    }
}

void ContentView::focusEditorAfterSheet(bool noteShown)
{
    // The desktop gives the keyboard back to whatever had it before the sheet, often the
    // sidebar's tree, which would take the typing meant for the note as a search of its
    // own. Set while the window is not yet active again, the focus is the editor's as
    // soon as it is.
    const auto focusEditor = [this] { activeEditor()->textView()->setFocus(Qt::OtherFocusReason); };
    if (noteShown) {
        focusEditor();
        placeCaretForTyping(activeEditor()->textView());
        return;
    }
    if (!m_viewModel->isLoading())
        return;
    // A long note is still being read: its editor takes the keyboard when it is shown,
    // and nothing does when the reading ends without it.
    auto* waiting = new QObject(this);
    connect(m_viewModel.get(), &WorkspaceViewModel::tabShown, waiting, [focusEditor, waiting] {
        focusEditor();
        waiting->deleteLater();
    });
    connect(m_viewModel.get(), &WorkspaceViewModel::isLoadingChanged, waiting, [this, waiting] {
        if (!m_viewModel->isLoading())
            waiting->deleteLater();
    });
}

void ContentView::showAutocompleteToast(const QString& message)
{
    if (!m_toast) {
        m_toast = new AutocompleteFallbackToast(message, this);
        m_toastHide = new QTimer(this);
        m_toastHide->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the toast stays its full 3.0 s.
        m_toastHide->setTimerType(Qt::PreciseTimer);
        m_toastHide->setInterval(3000);
        connect(m_toastHide, &QTimer::timeout, m_toast, &QWidget::hide);
    }
    m_toast->setText(message);
    m_toast->adjustSize();
    // Bottom trailing corner: 16 points from the trailing edge, 40 from the bottom.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - m_toast->width() - 16;
    m_toast->move(x, height() - m_toast->height() - 40);
    m_toast->raise();
    m_toast->show();
    m_toastHide->start();
}

// --- Rename sheets and the vault-mode dialogs -------------------------------------------

void ContentView::requestRenameNote(const VaultNoteRef& note)
{
    if (m_sheet)
        return;
    m_renamingNote = note;
    const QString rename = L10n::f(QStringLiteral("workspace.tree.rename"));
    // The path is shown with its parts in order in every script; the field holds the
    // title as it is.
    ThemedInputSheet sheet(rename, IsolatedText::path(note.relativePath), note.title, rename,
                           AppSettings::shared().resolvedThemeColors(), this);
    sheet.followKeys(QStringLiteral("workspace.tree.rename"), QStringLiteral("workspace.tree.rename"));
    // A name the vault refuses keeps the sheet open with what was typed, and says why.
    sheet.check = [title = note.title](const QString& name) {
        return name == title ? std::nullopt : NoteNameRule::problem(name);
    };
    std::optional<QString> newName;
    sheet.onConfirm = [&](const QString& name) {
        newName = name;
        sheet.done(QDialog::Accepted);
    };
    sheet.onCancel = [&] { sheet.done(QDialog::Rejected); };
    presentSheet(&sheet);
    m_renamingNote.reset();
    focusEditorAfterSheet(true);
    // The same name renames nothing.
    if (newName && *newName != note.title)
        m_viewModel->renameNote(note, *newName);
}

void ContentView::requestRenameFolder(const QString& relativePath)
{
    if (m_sheet)
        return;
    m_renamingFolderPath = relativePath;
    const QString name = relativePath.section(u'/', -1);
    const QString rename = L10n::f(QStringLiteral("workspace.tree.rename"));
    ThemedInputSheet sheet(rename, IsolatedText::path(relativePath), name, rename,
                           AppSettings::shared().resolvedThemeColors(), this);
    sheet.followKeys(QStringLiteral("workspace.tree.rename"), QStringLiteral("workspace.tree.rename"));
    sheet.check = [name](const QString& value) { return value == name ? std::nullopt : NoteNameRule::problem(value); };
    std::optional<QString> newName;
    sheet.onConfirm = [&](const QString& value) {
        newName = value;
        sheet.done(QDialog::Accepted);
    };
    sheet.onCancel = [&] { sheet.done(QDialog::Rejected); };
    presentSheet(&sheet);
    m_renamingFolderPath.reset();
    focusEditorAfterSheet(true);
    if (newName && *newName != name)
        m_viewModel->renameFolder(relativePath, *newName);
}

void ContentView::requestRenameDocument(const QUuid& tabID)
{
    if (m_sheet)
        return;
    // The double-clicked tab's document, whichever column is active.
    const std::optional<QString> title = TabRename::titleOf(*m_viewModel, tabID);
    if (!title)
        return;
    m_showingRenameSheet = true;
    RenameSheetView sheet(*title, this);
    sheet.check = [model = m_viewModel.get(), tabID](const QString& name) {
        return TabRename::problem(*model, tabID, name);
    };
    const bool confirmed = presentSheet(&sheet) == QDialog::Accepted;
    m_showingRenameSheet = false;
    // The keyboard goes back to the text (Undo included), not to what the desktop gives
    // it back to, which is the strip's or a button.
    focusEditorAfterSheet(true);
    // The same name renames nothing: a note's own name counts as taken, and would give it
    // a numbered one.
    if (confirmed && TextRules::trimmedWhitespaceAndNewlines(sheet.title()) != *title)
        TabRename::rename(*m_viewModel, tabID, sheet.title());
}

void ContentView::presentVaultModeDialogs()
{
    if (m_sheet) {
        // Asked once the sheet that is up has closed.
        connect(m_sheet, &QDialog::finished, this, &ContentView::presentVaultModeDialogs,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    WorkspaceViewModel& model = *m_viewModel;
    if (model.showCapReachedDialog()) {
        VaultCapReachedDialog dialog(model, this);
        presentSheet(&dialog);
        model.setShowCapReachedDialog(false);
    }
    if (model.showVaultModeDowngradeDialog()) {
        VaultModeDowngradeDialog dialog(model, this);
        presentSheet(&dialog);
        model.setShowVaultModeDowngradeDialog(false);
    }
    if (model.showVaultHeuristicDialog()) {
        if (!model.pendingVaultURL()) {
            model.setShowVaultHeuristicDialog(false);
            return;
        }
        VaultModeHeuristicDialog dialog(model, this);
        presentSheet(&dialog);
        if (model.showVaultHeuristicDialog()) {
            model.setShowVaultHeuristicDialog(false);
            model.setPendingVaultURL(std::nullopt);
            model.setPendingVaultMode(std::nullopt);
        }
    }
}

// --- Workflow sheets --------------------------------------------------------------------

void ContentView::requestBulkRenameMarker(MarkerKind kind, const QString& oldLabel,
                                          std::shared_ptr<MarkdownDocument> target)
{
    if (m_sheet)
        return;
    m_showingBulkRenameSheet = true;
    // The sheet's title and button, in the interface language.
    const QString rename = L10n::f(QStringLiteral("workflow.bulk_rename.title"));
    ThemedInputSheet sheet(rename, oldLabel, oldLabel, rename, AppSettings::shared().resolvedThemeColors(), this);
    sheet.followKeys(QStringLiteral("workflow.bulk_rename.title"), QStringLiteral("workflow.bulk_rename.title"));
    std::optional<QString> newLabel;
    sheet.onConfirm = [&](const QString& label) {
        newLabel = label;
        sheet.done(QDialog::Accepted);
    };
    sheet.onCancel = [&] { sheet.done(QDialog::Rejected); };
    presentSheet(&sheet);
    m_showingBulkRenameSheet = false;
    focusEditorAfterSheet(true);
    if (newLabel && !newLabel->isEmpty() && *newLabel != oldLabel)
        WorkflowDocumentTransforms::bulkRenameMarker(*m_viewModel, kind, oldLabel, *newLabel, target);
}

void ContentView::requestScaleSheet(std::shared_ptr<MarkdownDocument> target)
{
    if (m_sheet)
        return;
    m_showingScaleSheet = true;
    WorkflowScaleSheet sheet(L10n::f(QStringLiteral("workflow.scale.title")),
                             AppSettings::shared().resolvedThemeColors(), 2.0, QStringLiteral("2.0"),
                             {0.5, 1, 1.5, 2, 3, 4}, this);
    std::optional<double> factor;
    sheet.onConfirm = [&](double value) {
        factor = value;
        sheet.done(QDialog::Accepted);
    };
    sheet.onCancel = [&] { sheet.done(QDialog::Rejected); };
    presentSheet(&sheet);
    m_showingScaleSheet = false;
    if (factor)
        WorkflowDocumentTransforms::scaleIngredients(*m_viewModel, *factor, target);
}

void ContentView::requestPricingTierSheet(std::shared_ptr<MarkdownDocument> target)
{
    if (m_sheet)
        return;
    m_showingPricingTierSheet = true;
    WorkflowPricingTierSheet sheet(AppSettings::shared().resolvedThemeColors(), this);
    std::optional<QList<PricingTier>> tiers;
    sheet.onConfirm = [&](const QList<PricingTier>& value) {
        tiers = value;
        sheet.done(QDialog::Accepted);
    };
    sheet.onCancel = [&] { sheet.done(QDialog::Rejected); };
    presentSheet(&sheet);
    m_showingPricingTierSheet = false;
    if (tiers)
        WorkflowDocumentTransforms::applyPricingTiers(*m_viewModel, *tiers, target);
}

void ContentView::presentExportPanel()
{
    if (!m_viewModel->showExportPanel())
        return;
    if (m_sheet) {
        // Asked once the sheet that is up has closed.
        connect(m_sheet, &QDialog::finished, this, &ContentView::presentExportPanel,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    ExportPanel panel(m_viewModel->document(), nullptr, this);
    panel.setVaultFolder(m_viewModel->activeVaultPath());
    connect(&panel, &ExportPanel::isPresentedChanged, this, [this](bool presented) {
        if (!presented)
            m_viewModel->setShowExportPanel(false);
    });
    presentSheet(&panel);
    m_viewModel->setShowExportPanel(false);
}
