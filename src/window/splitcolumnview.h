#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>

class QMimeData;
class QVariantAnimation;
class TextEditView;

// One column of the editor area: an editor with the layers the split editor draws over
// it. Outside the split it is the single editor, bare. In the split it shows, over the
// editor, a white flash while it becomes the active column, an accent tint while a drag
// that it would take hovers over it, and a veil of the background (the column drawn at
// 90 %) while it is not the active column, with an accent line along its bottom. A
// press anywhere in it reports clicked(); a dragged vault note (its id as text) or a
// dragged file is taken by the column instead of being dropped into the text. The
// layers never take the pointer. Main thread only.
class SplitColumnView : public QWidget {
    Q_OBJECT
public:
    static constexpr int flashFadeInMilliseconds = 180;
    static constexpr int flashFadeOutMilliseconds = 450;

    explicit SplitColumnView(QWidget* parent = nullptr);

    // Takes the editor into the column (reparenting it); null removes it.
    void setEditor(TextEditView* editor);
    TextEditView* editor() const { return m_editor; }

    // Whether the column is part of the split editor (its layers, line and drops).
    bool isSplit() const { return m_split; }
    void setSplit(bool split);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The flash of becoming active: fades in over 0.18 s, out over 0.45 s.
    bool isFlashing() const { return m_flashing; }
    void setFlashing(bool flashing);
    // The tint of a drag hovering over the column.
    bool isDropHovered() const { return m_dropHovered; }
    void setDropHovered(bool hovered);
    void setColors(const QColor& accent, const QColor& background);

    // Whether a dragged text names a vault note (the split editor's answer).
    std::function<bool(const QString& text)> isNoteText;

signals:
    void clicked();
    void noteDropped(const QString& text);
    void filesDropped(const QStringList& paths);
    // A drag the column would take entered (true) or left (false) it.
    void dragHoverChanged(bool hovering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class TintLayer;
    bool takesDrop(const QMimeData* data) const;
    // Handles a drag event for the column; false when the column does not take it.
    bool handleDrag(QEvent* event);
    void updateLayer();
    QRect editorArea() const;

    TextEditView* m_editor = nullptr;
    TintLayer* m_layer = nullptr;
    QVariantAnimation* m_flashAnimation = nullptr;
    double m_flashLevel = 0;
    bool m_split = false;
    bool m_active = true;
    bool m_flashing = false;
    bool m_dropHovered = false;
    QColor m_accent = QColor(0x3b, 0x82, 0xf6);
    QColor m_background = Qt::white;
};
