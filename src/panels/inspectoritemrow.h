#pragma once

#include "clickablerow.h"

class QLabel;
class WorkflowItem;
struct TemplateColors;

// One row of a workflow or marker section: the status dot, the label (11 points, the
// system's text colour, one line), the detail when there is one (10 points, the theme's
// text colour at 0.55), for marker rows of warning status an orange warning sign, and
// a spacer. The whole row takes the click.
//
// The row is as wide as its section and never asks for more: where the label and the
// detail do not both fit, the detail keeps what the label leaves it, but at least two
// fifths of the room (or its whole width, when less), and both are cut at their tails.
class InspectorItemRow : public ClickableRow {
    Q_OBJECT
public:
    InspectorItemRow(const WorkflowItem& item, bool warningSign, const TemplateColors& colors,
                     QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QLabel* detail() const { return m_detail; }
    bool showsWarningSign() const { return m_warning != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void shareTheWidth();

    QWidget* m_dot = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_warning = nullptr;
};
