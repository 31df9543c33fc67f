/*
 * Runs a dictation request from the click to the end of its banner. start() queues startNow(),
 * which prepares the editor and asks the backend; an accepted request goes on to showBanner(), and
 * hideBanner() ends it, called by the timer or, after Esc, through eventFilter(). m_isDictating
 * follows the banner's time on screen, not word from the backend.
 */
#include "dictationcontroller.h"

#include "dictationbanner.h"
#include "editor/editortextview.h"
#include "windowlog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

DictationController::DictationController(QWidget* root, QWidget* bannerHost, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_bannerHost(bannerHost)
    , m_backend(std::make_unique<UnavailableDictationBackend>())
{
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(bannerMs);
    connect(m_hide, &QTimer::timeout, this, &DictationController::hideBanner);
    // The Esc monitor: sees the key presses of every window, never swallows one.
    qApp->installEventFilter(this);
}

DictationController::~DictationController()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void DictationController::setBackend(std::unique_ptr<DictationBackend> backend)
{
    m_backend = backend ? std::move(backend) : std::make_unique<UnavailableDictationBackend>();
}

DictationBanner* DictationController::banner() const
{
    // The host is a guarded pointer: once it is destroyed, no banner is made and callers get null.
    if (!m_banner && m_bannerHost) {
        m_banner = new DictationBanner(m_bannerHost);
        if (m_bannerTextColor)
            m_banner->setTextColor(*m_bannerTextColor);
    }
    return m_banner;
}

void DictationController::setBannerTextColor(const QColor& color)
{
    m_bannerTextColor = color;
    if (m_banner)
        m_banner->setTextColor(color);
}

bool DictationController::isHidePending() const
{
    return m_hide->isActive();
}

void DictationController::start()
{
    QMetaObject::invokeMethod(this, &DictationController::startNow, Qt::QueuedConnection);
}

void DictationController::startNow()
{
    EditorTextView* view = m_root ? EditorTextView::editorIn(m_root->window()) : nullptr;
    if (view) {
        const TextRange selection = view->selectedRange();
        // The anchor is an empty range: a selection of 3 units at 5 anchors at 5 with length 0.
        view->setDictationAnchor(TextRange{selection.location, 0});
        view->setFocus(Qt::OtherFocusReason);
        // Puts back the selection read before the focus change, in case taking focus moved it.
        view->setSelectedRange(selection);
    }
    // Without an editor the view is null, and the backend is asked all the same.
    const auto started = m_backend->startDictation(view);
    if (!started) {
        qCInfo(lcWindow).noquote() << "dictation not started:" << started.error();
        emit unavailable(started.error());
        return;
    }
    showBanner();
}

void DictationController::showBanner()
{
    // Every banner comes with its hide: a later start only restarts the wait.
    m_hide->start();
    if (DictationBanner* shown = banner()) {
        shown->place();
        shown->show();
    }
    // A start accepted while the banner shows emits nothing, as the state has not changed.
    if (!m_isDictating) {
        m_isDictating = true;
        emit isDictatingChanged(true);
    }
}

void DictationController::hideBanner()
{
    m_hide->stop();
    if (m_banner)
        m_banner->hide();
    if (m_isDictating) {
        m_isDictating = false;
        emit isDictatingChanged(false);
    }
}

bool DictationController::eventFilter(QObject* watched, QEvent* event)
{
    // Qt also delivers the key to the window object, which the widget test leaves out. A key
    // passed up through parent widgets may queue several hides; the later ones change nothing.
    if (event->type() == QEvent::KeyPress && m_isDictating && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && watched->isWidgetType())
        QMetaObject::invokeMethod(this, &DictationController::hideBanner, Qt::QueuedConnection);
    return false;
}
