/*
 * Shows the updater's state as a sheet on one of possibly several windows. Each container hears
 * every state change, and presenter() picks the single one that opens its sheet, using the list of
 * containers and their activation counts. The sheet and its UpdateDialogView are made on first use
 * and then kept, hidden between uses. However the sheet closes, finished() leads to
 * sheetDismissed(), which stops a transfer and returns the shared state to idle.
 */
#include "updatedialogcontainer.h"

#include <QCloseEvent>
#include <QList>
#include <QTimer>
#include <QVBoxLayout>

#include "updatechecker.h"
#include "updatedialogview.h"
#include "updatedownloader.h"
#include "updateinstaller.h"

namespace {

// A dialog that the user can close only while closing is allowed (a mandatory update
// offers no way out but installing it).
class UpdateSheet : public QDialog {
public:
    // The callback is asked at each attempt to close, not once here, so a sheet that is kept
    // follows whichever offer is current.
    UpdateSheet(QWidget* parent, std::function<bool()> mayClose)
        : QDialog(parent, Qt::Sheet)
        , m_mayClose(std::move(mayClose))
    {
    }

    // Escape arrives here. done() does not, which lets closeSheet() close the sheet whatever the
    // callback says.
    void reject() override
    {
        if (m_mayClose())
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Covers the window's own close button, which sends a close event first;
        // QDialog::closeEvent() would go on to reject().
        if (!m_mayClose()) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    std::function<bool()> m_mayClose;
};

// Every container, in the order made.
QList<UpdateDialogContainer*>& containers()
{
    static QList<UpdateDialogContainer*> all;
    return all;
}

quint64 nextActivation()
{
    static quint64 count = 0;
    // Counts from 1, so that 0 can stand for a window that was never active. The count is shared
    // by all windows, which makes their values comparable.
    return ++count;
}

} // namespace

UpdateDialogContainer* UpdateDialogContainer::attach(QWidget* window)
{
    return new UpdateDialogContainer(window, UpdateChecker::shared(), UpdateDownloader::shared(),
                                     UpdateInstaller::shared());
}

UpdateDialogContainer::UpdateDialogContainer(QWidget* window, UpdateChecker& checker, UpdateDownloader& downloader,
                                             UpdateInstaller& installer)
    : QObject(window)
    , m_window(window)
    , m_checker(checker)
    , m_downloader(downloader)
    , m_installer(installer)
{
    setObjectName(QStringLiteral("updateDialogContainer"));
    connect(&m_checker, &UpdateChecker::stateChanged, this, &UpdateDialogContainer::stateChanged);
    containers().append(this);
    // A window that is active already sends no WindowActivate event for it, so it gets its count
    // here.
    if (m_window->isActiveWindow())
        m_activated = nextActivation();
    m_window->installEventFilter(this);
}

UpdateDialogContainer::~UpdateDialogContainer()
{
    // presenter() dereferences each entry, so a container must leave the list before it is gone.
    containers().removeAll(this);
}

bool UpdateDialogContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        m_activated = nextActivation();
    // The event is only noted and still reaches the window.
    return QObject::eventFilter(watched, event);
}

UpdateDialogContainer* UpdateDialogContainer::presenter(const UpdateChecker& checker)
{
    const QList<UpdateDialogContainer*>& all = containers();
    // An open sheet is looked for among all containers before anything else, so a new answer
    // switches its pane instead of opening a second sheet elsewhere.
    for (UpdateDialogContainer* container : all)
        if (&container->m_checker == &checker && container->isSheetShown())
            return container;
    UpdateDialogContainer* active = nullptr;
    UpdateDialogContainer* latest = nullptr;
    UpdateDialogContainer* shown = nullptr;
    for (UpdateDialogContainer* container : all) {
        if (&container->m_checker != &checker)
            continue;
        QWidget* window = container->m_window;
        // Tested before visibility and returned at once, so the window that asked wins even when
        // hidden or when an active one was met earlier in the loop.
        if (checker.askedFrom() && window == checker.askedFrom())
            return container;
        if (!window->isVisible())
            continue;
        if (!active && window->isActiveWindow())
            active = container;
        // With counts 3, 7 and 0 the window with 7 is kept; a 0 never competes.
        if (container->m_activated > 0 && (!latest || container->m_activated > latest->m_activated))
            latest = container;
        if (!shown)
            shown = container;
    }
    return active ? active : latest ? latest : shown;
}

bool UpdateDialogContainer::isSheetShown() const
{
    return m_sheet && m_sheet->isVisible();
}

void UpdateDialogContainer::stateChanged(const UpdateState& state)
{
    // Idle is acted on by every container, not only the presenter, so that whichever sheet is open
    // closes.
    switch (state.kind()) {
    case UpdateState::Kind::updateAvailable:
    case UpdateState::Kind::error:
    case UpdateState::Kind::noUpdate:
        // Once, in one window.
        if (presenter(m_checker) == this)
            showSheet();
        break;
    case UpdateState::Kind::idle: closeSheet(); break;
    case UpdateState::Kind::checking:
    case UpdateState::Kind::downloading:
    case UpdateState::Kind::verifying:
    case UpdateState::Kind::installing: break;
    }
    if (m_sheet) {
        fitSheet();
        // The view builds the new state's pane after this; fit again once it has.
        QTimer::singleShot(0, this, &UpdateDialogContainer::fitSheet);
    }
}

void UpdateDialogContainer::fitSheet()
{
    if (!m_sheet)
        return;
    // The state's own height; an error pane gets more where its message needs it.
    int height = UpdateDialogView::heightFor(m_checker.state());
    QLayout* layout = m_sheet->layout();
    if (layout && m_checker.state().kind() == UpdateState::Kind::error) {
        // The message wraps, so its height depends on the width. If the layout needs 340 at the
        // sheet's width, the sheet grows from 280 to 340; if it needs 250, it stays at 280.
        layout->activate();
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(UpdateDialogView::sheetWidth)
                                                       : layout->totalSizeHint().height();
        height = qMax(height, needed);
    }
    m_sheet->setFixedSize(UpdateDialogView::sheetWidth, height);
}

bool UpdateDialogContainer::userMayClose() const
{
    const UpdateResult* offer = m_checker.state().updateResult();
    // Only an offer whose mandatory flag is present and true holds the sheet open; no offer, or a
    // flag left out, lets it close.
    return !(offer && offer->mandatory.value_or(false));
}

void UpdateDialogContainer::showSheet()
{
    // Made once and owned by the window. Closing only hides it, so later answers reuse the same
    // sheet and view.
    if (!m_sheet) {
        auto* sheet = new UpdateSheet(m_window, [this] { return userMayClose(); });
        sheet->setObjectName(QStringLiteral("updateSheet"));
        sheet->setWindowTitle(QStringLiteral("Quillmere"));
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        m_view = new UpdateDialogView(
            m_checker, m_downloader, m_installer, [this] { closeSheet(); }, sheet);
        layout->addWidget(m_view);
        connect(sheet, &QDialog::finished, this, &UpdateDialogContainer::sheetDismissed);
        m_sheet = sheet;
    }
    fitSheet();
    if (!m_sheet->isVisible())
        m_sheet->show();
}

void UpdateDialogContainer::closeSheet()
{
    if (m_sheet && m_sheet->isVisible())
        m_sheet->done(QDialog::Rejected); // reaches sheetDismissed through finished()
}

void UpdateDialogContainer::sheetDismissed()
{
    // Whatever closed the sheet, the update is put off: a running transfer stops
    // quietly and the state goes idle.
    if (m_downloader.isDownloading())
        m_downloader.cancelDownloadQuietly();
    // If idle is what closed the sheet, this repeats the current state and setState() drops it,
    // which ends the round. If the user closed it, idle is announced now and closeSheet() finds
    // the sheet hidden already.
    m_checker.setState(UpdateState::idle());
}
