/*
 * Builds the browser's header and its two stacked panes and keeps them in step with the model.
 * Clicks write to the model. Its changed signal leads to refresh(), which sets the buttons, picks
 * the page, refreshes the visible pane and ends in showAlerts(). A language switch renames the
 * header in place but replaces both panes. Whatever must survive that therefore belongs in the
 * model, not in a pane.
 */
#include "repositorybrowserview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "browserwidgets.h"
#include "cloudrepositorypane.h"
#include "foundation/isolatedtext.h"
#include "repositories/repositorybrowsermodel.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

using BrowserWidgets::text;

RepositoryBrowserView::RepositoryBrowserView(RepositoryBrowserModel& model,
                                             ExternalRepositoryPane::FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_chooseFolder(std::move(chooseFolder))
{
    setMinimumSize(720, 520);
    setMaximumSize(1100, 800);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setBackgroundRole(QPalette::Window);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    m_headline = BrowserWidgets::headline(QString(), header);
    row->addWidget(m_headline);
    row->addStretch();
    // Two segments: the platform's name, and Git servers of the user's choice.
    auto* modes = new QButtonGroup(this);
    // The platform's name is the same in every language.
    const QString titles[2] = {rawValue(RepositoryAccessMode::tessaramind), QString()};
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        m_modeButtons[i] = new QPushButton(titles[i], header);
        m_modeButtons[i]->setCheckable(true);
        // Inside a dialog a push button is an auto-default button unless told otherwise, and
        // Return pressed in a text field could then trigger it.
        m_modeButtons[i]->setAutoDefault(false);
        m_modeButtons[i]->setMinimumWidth(120);
        modes->addButton(m_modeButtons[i], i);
        segments->addWidget(m_modeButtons[i]);
    }
    row->addLayout(segments);
    // idClicked answers clicks, not setChecked(), so when refresh() checks a button to match the
    // model it does not write the mode back.
    connect(modes, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.setSelectedMode(id == 0 ? RepositoryAccessMode::tessaramind : RepositoryAccessMode::externalGit);
    });
    m_refresh = new QToolButton(header);
    m_refresh->setIcon(
        QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model.refresh(); });
    row->addWidget(m_refresh);
    m_done = new QPushButton(header);
    m_done->setAutoDefault(false);
    // Operations are cancelled before onDone runs, because onDone may close the sheet this view
    // sits in.
    connect(m_done, &QPushButton::clicked, this, [this] {
        m_model.cancelOperations();
        if (onDone)
            onDone();
    });
    row->addWidget(m_done);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);
    // The panes, the buttons and m_content must all exist before the refresh() at the end of the
    // constructor, which uses each of them without a null check.
    buildPanes();
    retranslateHeader();

    connect(&m_model, &RepositoryBrowserModel::changed, this, &RepositoryBrowserView::refresh);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &RepositoryBrowserView::retranslate);
    refresh();
}

void RepositoryBrowserView::buildPanes()
{
    // The order of adding sets the page numbers that refresh() relies on: the cloud pane is page
    // 0, the external pane page 1.
    m_cloud = new CloudRepositoryPane(m_model, m_content);
    m_external = new ExternalRepositoryPane(m_model, m_chooseFolder, m_content);
    m_content->addWidget(m_cloud);
    m_content->addWidget(m_external);
}

void RepositoryBrowserView::retranslateHeader()
{
    // The first mode button is left out here, since it keeps the text the constructor gave it.
    m_headline->setText(text("Repositories"));
    m_modeButtons[1]->setText(text("External Git"));
    m_refresh->setToolTip(text("views.repositorybrowser.refresh"));
    m_refresh->setAccessibleName(text("views.repositorybrowser.refresh"));
    m_done->setText(text("views.repositorybrowser.done"));
}

void RepositoryBrowserView::retranslate()
{
    retranslateHeader();
    // The panes look their texts up as they are built and keep everything the user
    // typed or chose in the model: they are built again, and filled from the model.
    const bool hadFocus = m_content->isAncestorOf(QApplication::focusWidget());
    // removeWidget() leaves a pane as a child of m_content, so it must be hidden and deleted
    // explicitly. deleteLater() puts the deletion off until control is back in the event loop, in
    // case code of the old pane is still running. The focus was read before this loop because
    // hiding a pane takes it away.
    for (QWidget* pane : {static_cast<QWidget*>(m_cloud), static_cast<QWidget*>(m_external)}) {
        m_content->removeWidget(pane);
        pane->hide();
        pane->deleteLater();
    }
    buildPanes();
    refresh();
    // The widget that had the focus goes with its old pane, so the focus moves to the new current
    // pane.
    if (hadFocus)
        m_content->currentWidget()->setFocus();
}

QPushButton* RepositoryBrowserView::modeButton(int index) const
{
    return index >= 0 && index < 2 ? m_modeButtons[index] : nullptr;
}

// Copies the model's state into the widgets. Just the pane of the selected mode is refreshed. The
// hidden one catches up when a later call finds its mode selected.
void RepositoryBrowserView::refresh()
{
    const bool external = m_model.selectedMode() == RepositoryAccessMode::externalGit;
    m_modeButtons[external ? 1 : 0]->setChecked(true);
    m_refresh->setEnabled(m_model.canRefresh());
    m_content->setCurrentIndex(external ? 1 : 0);
    if (external)
        m_external->refresh();
    else
        m_cloud->refresh();
    showAlerts();
}

// Shows at most one alert at a time, an error before a deletion question. Each alert queues
// another call when it finishes, so whatever is still pending in the model comes up next.
void RepositoryBrowserView::showAlerts()
{
    // refresh() ends here on each change of the model, so without this check an open alert would
    // be stacked with copies of itself. The QPointer also turns null if the box is destroyed.
    if (m_alert)
        return;
    if (const auto& message = m_model.errorMessage()) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, text("Repository Error"), QString(), QMessageBox::NoButton, this);
        // Plain text keeps markup inside a message from being rendered as formatting.
        box->setTextFormat(Qt::PlainText);
        box->setText(IsolatedText::sentence(*message));
        box->addButton(text("OK"), QMessageBox::RejectRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // m_alert is cleared first, so a change announced by clearErrorMessage() may open the next
        // alert at once. The queued call then finds that alert open and returns.
        connect(box, &QMessageBox::finished, this, [this] {
            m_alert = nullptr;
            m_model.clearErrorMessage();
            // A folder awaiting confirmation may be waiting behind this alert.
            QMetaObject::invokeMethod(this, &RepositoryBrowserView::showAlerts, Qt::QueuedConnection);
        });
        m_alert = box;
        // open() returns at once, unlike exec(), so the outcome arrives through the finished
        // handler above.
        box->open();
        return;
    }
    if (const auto& folder = m_model.folderToDelete()) {
        auto* box =
            new QMessageBox(QMessageBox::Question, text("Delete Repository?"), QString(), QMessageBox::NoButton, this);
        box->setTextFormat(Qt::PlainText);
        // A folder without a name is called "repository" in the question.
        box->setText(IsolatedText::sentence(
            L10n::f(QStringLiteral("This removes '%@' from Tessaramind."),
                    {IsolatedText::name(folder->name.isEmpty() ? QStringLiteral("repository") : folder->name)})));
        QPushButton* cancel = box->addButton(text("Cancel"), QMessageBox::RejectRole);
        QPushButton* remove = box->addButton(text("Delete"), QMessageBox::DestructiveRole);
        // Cancel is the default button, so pressing Return does not delete anything.
        box->setDefaultButton(cancel);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Whatever closes the box other than the Delete button, Escape included, takes the else
        // branch and withdraws the request. Otherwise the folder would stay pending and the queued
        // call would ask again.
        connect(box, &QMessageBox::finished, this, [this, box, remove] {
            // The answer is given to the model while this alert still counts as open, so
            // the changes it announces meanwhile bring up no alert; what they left to
            // show (a failure) comes after.
            if (box->clickedButton() == remove)
                m_model.confirmDeleteRepository();
            else
                m_model.setFolderToDelete(std::nullopt);
            m_alert = nullptr;
            QMetaObject::invokeMethod(this, &RepositoryBrowserView::showAlerts, Qt::QueuedConnection);
        });
        m_alert = box;
        box->open();
    }
}
