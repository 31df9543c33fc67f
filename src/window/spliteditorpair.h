#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "windowservices.h"

class SplitColumnView;
class SplitRatioDivider;
class TextEditView;

// The editor area of a window: the left column holds the window's own editor (the
// single editor while the split is not shown), and, while the split is shown, the
// split-ratio handle and the right column follow it. With W the area's width and r the
// ratio, the left column is max(min(W * r, W - 126), 120) wide, the handle 6 and the
// right column max(W - left - 6, 120), so that neither column ever gets narrower than
// 120 pixels (the pair then grows wider than its space). Main thread only.
class SplitEditorPair : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumColumnWidth = 120;

    struct Widths {
        double left;
        double right;
    };
    static Widths columnWidths(double totalWidth, double ratio);

    // ratio gives the ratio in force (the live one during a drag, else the setting).
    SplitEditorPair(TextEditView* primary, std::function<double()> ratio, QWidget* parent = nullptr);

    SplitColumnView* column(SplitColumn column) const;
    SplitColumnView* leftColumn() const { return m_left; }
    SplitColumnView* rightColumn() const { return m_right; }
    SplitRatioDivider* divider() const { return m_divider; }

    bool isSplitShown() const { return m_split; }
    void setSplitShown(bool shown);
    // Lays the columns out again (after the ratio changed).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<double()> m_ratio;
    SplitColumnView* m_left = nullptr;
    SplitColumnView* m_right = nullptr;
    SplitRatioDivider* m_divider = nullptr;
    bool m_split = false;
};
