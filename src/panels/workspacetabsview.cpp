#include "workspacetabsview.h"

#include "documents/markdowndocument.h"
#include "settings/localizationbus.h"
#include "tabstriporder.h"
#include "workspacetabview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <limits>

namespace {

// A chevron pointing left or right in the colour, and its disabled form at 35 % opacity.
QIcon chevron(bool forward, const QColor& color, qreal pixelRatio)
{
    constexpr int side = 12;
    QIcon icon;
    for (const auto& [mode, opacity] : {std::pair{QIcon::Normal, 1.0}, std::pair{QIcon::Disabled, 0.35}}) {
        QPixmap pixmap(QSize(side, side) * pixelRatio);
        pixmap.setDevicePixelRatio(pixelRatio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor stroke = color;
        stroke.setAlphaF(stroke.alphaF() * opacity);
        painter.setPen(QPen(stroke, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        const qreal tip = forward ? 8.0 : 4.0;
        const qreal tail = forward ? 4.5 : 7.5;
        path.moveTo(tail, 2.5);
        path.lineTo(tip, 6.0);
        path.lineTo(tail, 9.5);
        painter.drawPath(path);
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

} // namespace

WorkspaceTabsView::WorkspaceTabsView(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("workspaceTabs"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on a tab leaves the keyboard to the host (the tab's editor): the strip has
    // no keys of its own.
    setFocusPolicy(Qt::NoFocus);
    m_row = new QWidget(this);
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
    setWidget(m_row);
    viewport()->setAutoFillBackground(false);
    m_scrollLeft = makeScrollButton(false);
    m_scrollRight = makeScrollButton(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &WorkspaceTabsView::enableScrollButtons);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &WorkspaceTabsView::enableScrollButtons);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] {
        m_signature.clear();
        setInputs(m_inputs);
    });
}

QToolButton* WorkspaceTabsView::makeScrollButton(bool forward)
{
    auto* button = new QToolButton(this);
    button->setObjectName(forward ? QStringLiteral("scrollRight") : QStringLiteral("scrollLeft"));
    button->setIcon(chevron(forward, palette().color(QPalette::WindowText), devicePixelRatioF()));
    button->setIconSize(QSize(12, 12));
    button->setAutoRaise(true);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    connect(button, &QToolButton::clicked, this, [this, forward] { scrollByTab(forward); });
    return button;
}

QStringList WorkspaceTabsView::signature(const Inputs& inputs)
{
    const auto id = [](const std::optional<QUuid>& value) { return value ? value->toString() : QString(); };
    QStringList parts{id(inputs.activeTabID),
                      id(inputs.secondaryTabID),
                      QString::number(inputs.splitActive),
                      inputs.textColor.name(QColor::HexArgb),
                      inputs.backgroundColor.name(QColor::HexArgb),
                      inputs.accentColor.name(QColor::HexArgb)};
    for (const WorkspaceTab& tab : inputs.tabs)
        parts << tab.id().toString() << tab.document()->formattedTitle()
              << QString::number(tab.document()->isModified()) << QString::number(tab.isPinned())
              << tab.openingFile().value_or(QString());
    return parts;
}

bool WorkspaceTabsView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: m_pressed = true; break;
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        // Once the release has been handled (the click heard): the row the host asked for
        // meanwhile.
        if (m_waiting)
            QTimer::singleShot(0, this, [this] {
                if (std::optional<Inputs> waiting = std::exchange(m_waiting, std::nullopt))
                    setInputs(*waiting);
            });
        break;
    default: break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void WorkspaceTabsView::setInputs(const Inputs& inputs)
{
    // A press whose release went elsewhere (a window that opened over the strip took it)
    // holds nothing back.
    if (m_pressed && QGuiApplication::mouseButtons() == Qt::NoButton)
        m_pressed = false;
    if (m_pressed) {
        m_waiting = inputs;
        return;
    }
    m_waiting.reset();
    QStringList shown = signature(inputs);
    if (!m_signature.isEmpty() && shown == m_signature)
        return;
    m_signature = std::move(shown);
    m_inputs = inputs;
    for (WorkspaceTabView* view : std::as_const(m_views)) {
        // Later: the tab may be the sender of the gesture that led here.
        m_layout->removeWidget(view);
        view->hide();
        view->deleteLater();
    }
    m_views.clear();
    int index = 0;
    int height = 0;
    for (const WorkspaceTab& tab :
         TabStripOrder::ordered(inputs.tabs, inputs.activeTabID, inputs.secondaryTabID, inputs.splitActive)) {
        WorkspaceTabView::Look look;
        look.active = inputs.activeTabID && tab.id() == *inputs.activeTabID;
        look.secondary = inputs.splitActive && inputs.secondaryTabID && tab.id() == *inputs.secondaryTabID;
        look.splitActive = inputs.splitActive;
        look.textColor = inputs.textColor;
        look.backgroundColor = inputs.backgroundColor;
        look.accentColor = inputs.accentColor;
        auto* view = new WorkspaceTabView(tab, look, m_row);
        view->fitInto(tabRoom());
        view->onSelect = [this, tab] {
            if (onSelect)
                onSelect(tab);
        };
        view->onClose = [this, tab] {
            if (onClose)
                onClose(tab);
        };
        view->onRename = [this, tab] {
            if (onRename)
                onRename(tab);
        };
        // The press on a tab or on its close mark, which the row must outlive.
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>())
            child->installEventFilter(this);
        m_layout->insertWidget(index++, view, 0, Qt::AlignVCenter);
        m_views.append(view);
        height = qMax(height, view->sizeHint().height());
    }
    setFixedHeight(qMax(height, 28));
    // The arrows in the titles' colour.
    if (inputs.textColor.isValid()) {
        m_scrollLeft->setIcon(chevron(false, inputs.textColor, devicePixelRatioF()));
        m_scrollRight->setIcon(chevron(true, inputs.textColor, devicePixelRatioF()));
    }
    updateScrollButtons();
    // Once the new row is laid out: a new tab is added at the end, out of sight in a
    // full strip.
    QTimer::singleShot(0, this, &WorkspaceTabsView::scrollToActiveTab);
}

WorkspaceTabView* WorkspaceTabsView::activeTabView() const
{
    if (!m_inputs.activeTabID)
        return nullptr;
    for (WorkspaceTabView* view : m_views)
        if (view->tab().id() == *m_inputs.activeTabID)
            return view;
    return nullptr;
}

void WorkspaceTabsView::scrollToActiveTab()
{
    WorkspaceTabView* view = activeTabView();
    if (!view)
        return;
    m_layout->activate();
    // The arrows first: the room they take is not the row's.
    updateScrollButtons();
    m_row->resize(m_row->sizeHint().expandedTo(viewport()->size()));
    // A tab wider than the part of the row shown shows its start, where its title is.
    if (view->width() > viewport()->width())
        horizontalScrollBar()->setValue(view->x());
    else
        ensureWidgetVisible(view, 0, 0);
}

int WorkspaceTabsView::tabRoom() const
{
    if (!isVisible() && !testAttribute(Qt::WA_Resized))
        return std::numeric_limits<int>::max() / 2;
    // The part of the row shown beside the arrows: a tab no wider shows whole.
    return std::max(0, width() - 2 * scrollButtonWidth);
}

void WorkspaceTabsView::updateScrollButtons()
{
    // Whether the tabs fit the whole strip, arrows or not: the arrows come and go with
    // the tabs' width, never with the room they take themselves.
    const bool overflow = m_row->minimumSizeHint().width() > width();
    const int margin = overflow ? scrollButtonWidth : 0;
    if (viewportMargins().left() != margin) {
        setViewportMargins(margin, 0, margin, 0);
        // The scroll range follows the narrower or wider view of the row now, not at the
        // row's next resize.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
    m_scrollLeft->setVisible(overflow);
    m_scrollRight->setVisible(overflow);
    if (!overflow)
        return;
    m_scrollLeft->setGeometry(0, 0, scrollButtonWidth, height());
    m_scrollRight->setGeometry(width() - scrollButtonWidth, 0, scrollButtonWidth, height());
    m_scrollLeft->raise();
    m_scrollRight->raise();
    enableScrollButtons();
}

void WorkspaceTabsView::enableScrollButtons()
{
    const QScrollBar* bar = horizontalScrollBar();
    m_scrollLeft->setEnabled(bar->value() > bar->minimum());
    m_scrollRight->setEnabled(bar->value() < bar->maximum());
}

void WorkspaceTabsView::scrollByTab(bool forward)
{
    QScrollBar* bar = horizontalScrollBar();
    const int shownWidth = viewport()->width();
    const int left = bar->value();
    const int right = left + shownWidth;
    if (forward) {
        // The first tab that goes on past the right edge ends there; one wider than the
        // part shown begins at the left edge (the next such one, once its start shows).
        for (const WorkspaceTabView* view : std::as_const(m_views)) {
            const QRect tab = view->geometry();
            if (tab.x() + tab.width() <= right)
                continue;
            if (tab.width() > shownWidth) {
                if (tab.x() <= left)
                    continue;
                bar->setValue(tab.x());
                return;
            }
            bar->setValue(tab.x() + tab.width() - shownWidth);
            return;
        }
        bar->setValue(bar->maximum());
        return;
    }
    // The last tab that begins before the left edge begins there.
    for (auto it = m_views.crbegin(); it != m_views.crend(); ++it) {
        const int x = (*it)->geometry().x();
        if (x < left) {
            bar->setValue(x);
            return;
        }
    }
    bar->setValue(bar->minimum());
}

void WorkspaceTabsView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateScrollButtons();
    if (event->size().width() != event->oldSize().width())
        for (WorkspaceTabView* view : std::as_const(m_views))
            view->fitInto(tabRoom());
    if (event->size().width() != event->oldSize().width())
        QTimer::singleShot(0, this, &WorkspaceTabsView::scrollToActiveTab);
}

void WorkspaceTabsView::wheelEvent(QWheelEvent* event)
{
    // The strip scrolls only sideways: a wheel that turns up or down moves it as well,
    // up to the left and down to the right.
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int step = 0;
    if (!pixels.isNull())
        step = qAbs(pixels.x()) > qAbs(pixels.y()) ? pixels.x() : pixels.y();
    else {
        const int eighths = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
        step = eighths * bar->singleStep() * QApplication::wheelScrollLines() / 120;
    }
    if (step == 0 || bar->maximum() <= bar->minimum()) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - step);
    event->accept();
}
