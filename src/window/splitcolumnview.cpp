/*
 * Hosts one editor, lays translucent colours over it and takes the presses and drops aimed at it.
 * The setters and the flash animation change members that updateLayer reads to show or hide the
 * layer, and that the layer reads again when it paints. Events over the text arrive through a
 * filter on the editor's viewport, the others through the column's own handlers, and drags from
 * both routes meet in handleDrag. Hovering is only reported by signal: the tint appears once
 * setDropHovered is called in answer.
 */
#include "splitcolumnview.h"

#include "droppeditems.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/vaultnotedrag.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr double bottomLineHeight = 1.5;
constexpr int bottomLineSpace = 2;

} // namespace

// The layers over the editor, painted in one pass; it never takes the pointer.
class SplitColumnView::TintLayer : public QWidget {
public:
    explicit TintLayer(SplitColumnView* column)
        : QWidget(column)
        , m_column(column)
    {
        // Without this the raised layer would receive the presses meant for the editor beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const SplitColumnView& c = *m_column;
        // The order matters because each fill blends over the one before: the flash lightens the
        // veil, and the drop tint lies over both.
        if (!c.m_active) {
            QColor veil = c.m_background;
            veil.setAlphaF(0.1f);
            painter.fillRect(rect(), veil);
        }
        if (c.m_flashLevel > 0) {
            QColor flash(Qt::white);
            // The level runs from 0 to 1, so the white peaks at 7 % opacity; halfway it is 3.5 %.
            flash.setAlphaF(float(0.07 * c.m_flashLevel));
            painter.fillRect(rect(), flash);
        }
        if (c.m_dropHovered) {
            QColor tint = c.m_accent;
            tint.setAlphaF(0.15f);
            painter.fillRect(rect(), tint);
        }
    }

private:
    SplitColumnView* m_column;
};

SplitColumnView::SplitColumnView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    m_layer = new TintLayer(this);
    m_layer->hide();
    m_flashAnimation = new QVariantAnimation(this);
    // Each animation step passes through updateLayer, so the step that brings the level back to 0
    // also hides the layer when nothing else needs it.
    connect(m_flashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_flashLevel = value.toDouble();
        updateLayer();
    });
}

void SplitColumnView::setEditor(TextEditView* editor)
{
    if (m_editor == editor)
        return;
    if (m_editor) {
        m_editor->textView()->viewport()->removeEventFilter(this);
        // The old editor may have been moved to another parent in the meantime; only one still
        // held here is detached. Without a parent it is no longer deleted along with this column.
        if (m_editor->parentWidget() == this)
            m_editor->setParent(nullptr);
    }
    m_editor = editor;
    if (!m_editor)
        return;
    m_editor->setParent(this);
    m_editor->textView()->viewport()->installEventFilter(this);
    m_editor->setGeometry(editorArea());
    m_editor->show();
    // A newly added child is stacked on top of its siblings, so the layer has to be raised over
    // the editor again.
    m_layer->raise();
}

QRect SplitColumnView::editorArea() const
{
    return m_split ? QRect(0, 0, width(), std::max(0, height() - bottomLineSpace)) : rect();
}

void SplitColumnView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_editor)
        m_editor->setGeometry(editorArea());
    m_layer->setGeometry(editorArea());
}

void SplitColumnView::setSplit(bool split)
{
    if (m_split == split)
        return;
    m_split = split;
    // Ends flash and hover at once, so that neither reappears when the column joins a split again.
    if (!split) {
        m_dropHovered = false;
        m_flashing = false;
        m_flashAnimation->stop();
        m_flashLevel = 0;
    }
    if (m_editor)
        m_editor->setGeometry(editorArea());
    m_layer->setGeometry(editorArea());
    updateLayer();
    update();
}

void SplitColumnView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    updateLayer();
}

void SplitColumnView::setFlashing(bool flashing)
{
    if (m_flashing == flashing)
        return;
    m_flashing = flashing;
    m_flashAnimation->stop();
    // Starts from the present level, so a flash reversed midway at 0.4 fades from 0.4 to 0 instead
    // of jumping to full strength first.
    m_flashAnimation->setStartValue(m_flashLevel);
    m_flashAnimation->setEndValue(flashing ? 1.0 : 0.0);
    m_flashAnimation->setDuration(flashing ? flashFadeInMilliseconds : flashFadeOutMilliseconds);
    m_flashAnimation->setEasingCurve(flashing ? QEasingCurve::InQuad : QEasingCurve::OutQuad);
    m_flashAnimation->start();
}

void SplitColumnView::setDropHovered(bool hovered)
{
    if (m_dropHovered == hovered)
        return;
    m_dropHovered = hovered;
    updateLayer();
}

void SplitColumnView::setColors(const QColor& accent, const QColor& background)
{
    m_accent = accent;
    m_background = background;
    update();
    m_layer->update();
}

void SplitColumnView::updateLayer()
{
    const bool shown = m_split && (!m_active || m_flashLevel > 0 || m_dropHovered);
    m_layer->setVisible(shown);
    if (shown) {
        m_layer->raise();
        m_layer->update();
    }
}

void SplitColumnView::paintEvent(QPaintEvent*)
{
    if (!m_split)
        return;
    QPainter painter(this);
    // The line fills the lowest 1.5 of the 2 pixels that editorArea leaves free: at a height of
    // 600 the editor ends at 598 and the line starts at 598.5.
    painter.fillRect(QRectF(0, height() - bottomLineHeight, width(), bottomLineHeight), m_accent);
}

// --- Clicks and drops -------------------------------------------------------------------

bool SplitColumnView::takesDrop(const QMimeData* data) const
{
    if (!m_split || !data)
        return false;
    // A note of the vault tree: its own id first, not its file.
    if (const std::optional<QString> id = VaultNoteDrag::noteId(*data))
        return isNoteText && isNoteText(*id);
    if (!DroppedItems::localFiles(*data).isEmpty())
        return true;
    // While isNoteText is unset, plain text and tree notes are refused, but files are still taken.
    return data->hasText() && isNoteText && isNoteText(data->text());
}

bool SplitColumnView::handleDrag(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!takesDrop(drag->mimeData()) || !DroppedItems::acceptAsCopy(*drag))
            return false;
        // The flag changes only through setDropHovered, so until that is called, each further
        // accepted move emits the signal again.
        if (!m_dropHovered)
            emit dragHoverChanged(true);
        return true;
    }
    case QEvent::DragLeave:
        if (m_dropHovered)
            emit dragHoverChanged(false);
        // Returning false lets the editor's viewport handle the leave as well.
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        if (!takesDrop(data) || !DroppedItems::acceptAsCopy(*drop))
            return false;
        // Qt sends no leave event after a drop, so the hover has to be ended here.
        if (m_dropHovered)
            emit dragHoverChanged(false);
        // A tree note by its id; then files (a file manager's drop also carries the
        // paths as text).
        const QStringList files = DroppedItems::localFiles(*data);
        if (const std::optional<QString> id = VaultNoteDrag::noteId(*data))
            emit noteDropped(*id);
        else if (!files.isEmpty())
            emit filesDropped(files);
        else
            emit noteDropped(data->text());
        return true;
    }
    default: return false;
    }
}

void SplitColumnView::mousePressEvent(QMouseEvent* event)
{
    // A press that no part of the editor took (the gutter, the bottom line).
    if (m_split)
        emit clicked();
    // The base class ignores the press, which lets it travel on to the parent widget.
    QWidget::mousePressEvent(event);
}

bool SplitColumnView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_split && m_editor && watched == m_editor->textView()->viewport()) {
        // A press is reported but not consumed, so the editor still receives it; a drag the column
        // takes stops here and never reaches the text.
        if (event->type() == QEvent::MouseButtonPress)
            emit clicked();
        else if (handleDrag(event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SplitColumnView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!handleDrag(event))
        event->ignore();
}

void SplitColumnView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!handleDrag(event))
        event->ignore();
}

void SplitColumnView::dragLeaveEvent(QDragLeaveEvent* event)
{
    handleDrag(event);
}

void SplitColumnView::dropEvent(QDropEvent* event)
{
    if (!handleDrag(event))
        event->ignore();
}
