#pragma once

#include <QColor>
#include <QWidget>

#include "documents/workflowitemstatus.h"

// The filled circle, 6 by 6 points, that begins a workflow or marker row and the sync
// status row of the inspector.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 6;

    explicit StatusDot(const QColor& color, QWidget* parent = nullptr);

    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);

    // The dot's colour for an item's status: neutral the window text at 0.3, success
    // green, warning orange, error red.
    static QColor colorFor(WorkflowItemStatus status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
