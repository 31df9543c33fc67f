#include "contentview.h"

#include "appheader.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"
#include "workspace/workspaceviewmodel.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setMinimumSize(minimumContentWidth, minimumContentHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new AppHeader(this);
    column->addWidget(m_header);
    m_editorShell = new QWidget(this);
    m_editorShell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_editorShell, 1);

    m_viewModel = std::make_unique<WorkspaceViewModel>();
    auto* shellLayout = new QVBoxLayout(m_editorShell);
    shellLayout->setContentsMargins(0, 0, 0, 0);
    m_editor = new TextEditView(m_viewModel->document(), &AppSettings::shared(), m_editorShell);
    shellLayout->addWidget(m_editor);
    bindEditorToDocument();
    connect(m_viewModel.get(), &WorkspaceViewModel::documentChanged, this, [this] { bindEditorToDocument(); });
    connect(m_editor, &TextEditView::textChanged, this, [this] {
        // The view stored the edit in the document; the workspace owns the flags.
        if (const auto& document = m_viewModel->document())
            document->setIsModified(true);
        m_viewModel->setIsDirty(true);
    });
    connect(m_viewModel.get(), &WorkspaceViewModel::errorMessageChanged, this, [this] { showErrorIfAny(); });
    connect(m_editor, &TextEditView::openWikilink, this,
            [this](const QString& target) { m_viewModel->openWikilink(target); });
    // Files dropped on this window's editor open here.
    CommandBus::shared().observe(EditorTextView::dropFileNotification, this, [this](const CommandNotification& n) {
        const QUrl url = n.userInfo.value(QStringLiteral("url")).toUrl();
        if (url.isLocalFile() && window() && window()->isActiveWindow())
            m_viewModel->loadDocument(url.toLocalFile());
    });

    auto* save = new QAction(this);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WindowShortcut);
    connect(save, &QAction::triggered, this, [this] { saveDocument(); });
    addAction(save);

    m_probe = new WindowIdentityProbe(this);
    m_probe->onWindowChange = [this](QWidget* window) {
        const std::optional<WindowID> id = window ? std::optional(WindowIdentity::of(window)) : std::nullopt;
        if (id == m_hostWindowID)
            return;
        m_hostWindowID = id;
        emit hostWindowIDChanged();
    };

    applyTheme();
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& setting) {
        if (SettingKey::concernsThemeColors(setting))
            applyTheme();
    });
}

ContentView::~ContentView() = default;

void ContentView::bindEditorToDocument()
{
    const auto& document = m_viewModel->document();
    if (m_editor->document() == document)
        return;
    m_editor->setIsJSON(document && document->mode() == DocumentMode::json);
    m_editor->setIsPlainText(document && document->mode() == DocumentMode::plainText);
    m_editor->setDocument(document);
}

void ContentView::saveDocument()
{
    const auto& document = m_viewModel->document();
    if (!document)
        return;
    if (!document->fileURL()) {
        const QString path = QFileDialog::getSaveFileName(this, QString(), document->formattedTitle(),
                                                          QStringLiteral("Markdown (*.md);;Text (*.txt);;* (*)"));
        if (!path.isEmpty())
            m_viewModel->saveDocument(path);
        return;
    }
    m_viewModel->saveDocument();
    presentExternalChangeAlertIfNeeded();
}

void ContentView::presentExternalChangeAlertIfNeeded()
{
    if (!m_viewModel->externalChangeConflict())
        return;
    const auto& document = m_viewModel->document();
    const QString title = document && !document->title().isEmpty()
        ? document->title()
        : L10n::f(QStringLiteral("workspace.untitled_document"));
    QMessageBox alert(QMessageBox::Warning, L10n::f(QStringLiteral("window.external_change_title")),
                      L10n::f(QStringLiteral("window.external_change_title")), QMessageBox::NoButton, this);
    alert.setInformativeText(L10n::f(QStringLiteral("window.external_change_message"), {title}));
    QPushButton* load =
        alert.addButton(L10n::f(QStringLiteral("window.external_change_load")), QMessageBox::AcceptRole);
    alert.addButton(L10n::f(QStringLiteral("general.cancel")), QMessageBox::RejectRole);
    QPushButton* overwrite =
        alert.addButton(L10n::f(QStringLiteral("window.external_change_overwrite")), QMessageBox::DestructiveRole);
    alert.exec();
    if (alert.clickedButton() == load) {
        m_viewModel->reloadFromDisk();
        m_editor->refresh();
        return;
    }
    m_viewModel->setExternalChangeConflict(false);
    if (alert.clickedButton() == overwrite)
        m_viewModel->saveDocument(std::nullopt, true);
}

void ContentView::showErrorIfAny()
{
    const auto message = m_viewModel->errorMessage();
    if (!message || message->isEmpty())
        return;
    if (!isVisible()) {
        m_pendingErrors.append(*message);
        return;
    }
    QMessageBox::warning(this, QString(), *message);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The alerts wait for the next event-loop turn, so that the window is up behind
    // them and show() itself never blocks on one.
    if (!m_pendingErrors.isEmpty())
        QMetaObject::invokeMethod(this, &ContentView::showPendingErrors, Qt::QueuedConnection);
}

void ContentView::showPendingErrors()
{
    while (!m_pendingErrors.isEmpty() && isVisible())
        QMessageBox::warning(this, QString(), m_pendingErrors.takeFirst());
}

void ContentView::applyTheme()
{
    const TemplateColors colors = AppSettings::shared().resolvedThemeColors();
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromHex(colors.background));
    setPalette(p);
    m_header->setTextColor(colors.adaptiveToolbarTextColor());
}
