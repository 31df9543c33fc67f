#include "workspacetabsview.h"

#include "documents/markdowndocument.h"
#include "settings/localizationbus.h"
#include "tabstriporder.h"
#include "workspacetabview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

WorkspaceTabsView::WorkspaceTabsView(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("workspaceTabs"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QWidget(this);
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
    setWidget(m_row);
    viewport()->setAutoFillBackground(false);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] {
        m_signature.clear();
        setInputs(m_inputs);
    });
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
              << QString::number(tab.document()->isModified()) << QString::number(tab.isPinned());
    return parts;
}

void WorkspaceTabsView::setInputs(const Inputs& inputs)
{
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
        m_layout->insertWidget(index++, view, 0, Qt::AlignVCenter);
        m_views.append(view);
        height = qMax(height, view->sizeHint().height());
    }
    setFixedHeight(qMax(height, 28));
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
    m_row->resize(m_row->sizeHint().expandedTo(viewport()->size()));
    ensureWidgetVisible(view, 0, 0);
}

void WorkspaceTabsView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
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
