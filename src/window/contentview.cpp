#include "contentview.h"

#include "appheader.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "mainwindow.h"
#include "settings/l10n.h"
#include "workspace/workspaceviewmodel.h"

#include "autocompletefallbacktoast.h"
#include "editorwindows.h"
#include "messageboxasker.h"
#include "openfiledispatcher.h"
#include "windowcommandreceiver.h"
#include "windowlog.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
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
    m_probe = new WindowIdentityProbe(this);
    m_probe->onWindowChange = [this](QWidget* window) {
        const std::optional<WindowID> id = window ? std::optional(WindowIdentity::of(window)) : std::nullopt;
        if (id == m_hostWindowID)
            return;
        m_hostWindowID = id;
        emit hostWindowIDChanged();
    };

    static const bool editorsKnowTheirWindows = [] {
        EditorTextView::setWindowIdentity([](QWidget* window) { return quint64(WindowIdentity::of(window)); });
        return true;
    }();
    Q_UNUSED(editorsKnowTheirWindows);
    m_defaultAsker = std::make_unique<MessageBoxAsker>(this);
    m_asker = m_defaultAsker.get();
    m_sidebarVisible = AppSettings::shared().isSidebarVisible();
    m_inspectorVisible = AppSettings::shared().isInspectorVisible();
    m_commands = new WindowCommandReceiver(this, [this] { return m_hostWindowID; });
    installCommandHandlers();
    CommandBus::shared().observe(
        CommandNames::scrivletAutocompleteFallback, this, [this](const CommandNotification& n) {
            showAutocompleteToast(
                L10n::f(AutocompleteFallbackToast::textKey(n.userInfo.value(QStringLiteral("reason")).toString())));
        });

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

void ContentView::saveDocumentAs()
{
    const auto& document = m_viewModel->document();
    if (!document)
        return;
    const QString proposed = document->fileURL() ? *document->fileURL() : document->formattedTitle();
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), proposed, QStringLiteral("Markdown (*.md);;Text (*.txt);;* (*)"));
    if (path.isEmpty())
        return;
    m_viewModel->saveDocument(path);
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
    m_header->applyTheme(colors);
}

// --- Commands ------------------------------------------------------------------------

void ContentView::installCommandHandlers()
{
    using namespace CommandNames;
    WindowCommandReceiver* c = m_commands;
    c->setHandler(newDocument, [this](const CommandNotification&) { m_viewModel->createNewDocument(); });
    c->setHandler(openDocument, [this](const CommandNotification&) {
        const QString path = QFileDialog::getOpenFileName(
            this, QString(), QString(), QStringLiteral("Markdown, Text, JSON (*.md *.markdown *.txt *.json *.json5)"));
        if (!path.isEmpty())
            m_viewModel->loadDocument(path);
    });
    c->setHandler(openRecentDocument, [this](const CommandNotification& n) {
        const QUrl url = n.userInfo.value(urlKey).toUrl();
        if (url.isLocalFile())
            m_viewModel->loadDocument(url.toLocalFile());
    });
    c->setHandler(CommandNames::saveDocument, [this](const CommandNotification&) { ContentView::saveDocument(); });
    c->setHandler(CommandNames::saveDocumentAs, [this](const CommandNotification&) { ContentView::saveDocumentAs(); });
    const auto openPosted = [this](const CommandNotification& n) {
        QStringList paths;
        const QUrl first = n.userInfo.value(urlKey).toUrl();
        if (first.isLocalFile())
            paths << first.toLocalFile();
        for (const QVariant& more : n.userInfo.value(additionalURLsKey).toList())
            if (const QUrl url = more.toUrl(); url.isLocalFile())
                paths << url.toLocalFile();
        openFiles(paths, !CommandRouting::targetOf(n.userInfo));
    };
    c->setHandler(openFileFromOS, openPosted);
    c->setHandler(dropFileInEditorWindow, openPosted);
    c->setHandler(closeKeyWindow, [this](const CommandNotification&) {
        if (window() != this)
            window()->close();
    });
    c->setHandler(CommandNames::closeActiveTabOrWindow,
                  [this](const CommandNotification&) { closeActiveTabOrWindow(); });
    c->setHandler(newWindow, [](const CommandNotification&) {
        if (EditorWindows::shared().openNewWindow)
            EditorWindows::shared().openNewWindow();
    });
    c->setHandler(openPreferences, [](const CommandNotification&) {
        if (EditorWindows::shared().showSettings)
            EditorWindows::shared().showSettings();
    });
    c->setHandler(openVault, [this](const CommandNotification&) {
        const QString folder = QFileDialog::getExistingDirectory(this);
        if (!folder.isEmpty())
            m_viewModel->openVault(folder);
    });
    c->setHandler(openRecentVault, [this](const CommandNotification& n) {
        const QUrl url = n.userInfo.value(urlKey).toUrl();
        if (url.isLocalFile())
            m_viewModel->openVault(url.toLocalFile());
    });
    c->setHandler(createVaultNote, [this](const CommandNotification&) {
        if (m_viewModel->activeVault())
            m_viewModel->createNoteInVault(L10n::f(QStringLiteral("workspace.untitled_document")));
    });
    c->setHandler(createVaultFolder, [this](const CommandNotification&) {
        if (m_viewModel->activeVault())
            m_viewModel->createFolderInVault(L10n::f(QStringLiteral("workspace.new_folder_name")));
    });
    const QList<std::pair<QString, QString>> formats{{formatBold, applyBold},         {formatItalic, applyItalic},
                                                     {formatCode, applyCode},         {formatHeading1, applyHeading1},
                                                     {formatHeading2, applyHeading2}, {formatHeading3, applyHeading3}};
    for (const auto& [format, apply] : formats)
        c->setHandler(format, [apply](const CommandNotification&) { CommandBus::shared().post(apply); });
    c->setHandler(toggleSidebarKeyWindow, [this](const CommandNotification&) { togglePanel(true); });
    c->setHandler(toggleInspectorKeyWindow, [this](const CommandNotification&) { togglePanel(false); });
}

void ContentView::showAutocompleteToast(const QString& message)
{
    if (!m_toast) {
        m_toast = new AutocompleteFallbackToast(message, this);
        m_toastHide = new QTimer(this);
        m_toastHide->setSingleShot(true);
        m_toastHide->setInterval(3000);
        connect(m_toastHide, &QTimer::timeout, m_toast, &QWidget::hide);
    }
    m_toast->setText(message);
    m_toast->adjustSize();
    m_toast->move((width() - m_toast->width()) / 2, height() - m_toast->height() - 40);
    m_toast->raise();
    m_toast->show();
    m_toastHide->start();
}

void ContentView::openFiles(const QStringList& paths, bool deduplicate)
{
    for (const QString& path : paths) {
        if (deduplicate && !OpenFileDispatcher::shared().shouldHandle(path))
            continue;
        qCDebug(lcWindow).noquote() << "Window" << m_hostWindowID.value_or(0) << "opens" << path;
        m_viewModel->loadDocument(path);
    }
}

void ContentView::togglePanel(bool sidebar)
{
    bool& visible = sidebar ? m_sidebarVisible : m_inspectorVisible;
    visible = !visible;
    if (sidebar)
        AppSettings::shared().setIsSidebarVisible(visible);
    else
        AppSettings::shared().setIsInspectorVisible(visible);
    CommandBus::shared().post(sidebar ? CommandNames::sidebarVisibilityChanged
                                      : CommandNames::inspectorVisibilityChanged,
                              window(), {{CommandNames::visibleKey, visible}});
}

void ContentView::closeActiveTabOrWindow()
{
    const std::optional<WorkspaceTab> tab = m_viewModel->activeTab();
    if (!tab) {
        if (window() != this)
            window()->close();
        return;
    }
    if (!confirmCloseIfDirty(*tab))
        return;
    m_viewModel->closeTab(*tab, false);
    if (m_viewModel->openTabs().isEmpty() && window() != this) {
        // The only tab's question was answered already.
        if (auto* main = qobject_cast<MainWindow*>(window()))
            main->closeAfterGuard();
        else
            window()->close();
    }
}

void ContentView::setAsker(Asker* asker)
{
    m_asker = asker ? asker : m_defaultAsker.get();
}

bool ContentView::confirmCloseIfDirty(const WorkspaceTab& tab)
{
    const auto& document = tab.document();
    if (!document || !document->isModified())
        return true;
    const QString title =
        document->title().isEmpty() ? L10n::f(QStringLiteral("workspace.untitled_document")) : document->title();
    const Asker::Answer answer = m_asker->ask(Asker::Question{
        Asker::Style::warning,
        L10n::f(QStringLiteral("window.unsaved_close_title"), {title}),
        L10n::f(QStringLiteral("window.unsaved_close_message")),
        {L10n::f(QStringLiteral("window.unsaved_close_save")), L10n::f(QStringLiteral("general.cancel")),
         L10n::f(QStringLiteral("window.unsaved_close_discard"))},
    });
    if (answer == Asker::firstButton) {
        m_viewModel->selectTab(tab);
        ContentView::saveDocument();
        return !document->isModified();
    }
    return answer == Asker::thirdButton;
}

bool ContentView::confirmCloseWindow()
{
    const QList<WorkspaceTab> tabs = m_viewModel->openTabs();
    for (const WorkspaceTab& tab : tabs)
        if (!confirmCloseIfDirty(tab))
            return false;
    return true;
}
