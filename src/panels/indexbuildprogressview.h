#pragma once

#include <QWidget>
#include <functional>

#include "documents/indexbuildprogress.h"

class QLabel;
class QProgressBar;
class QToolButton;
class BusySpinner;

// One value of an index build's progress in a thin band: a bar with "current / total"
// once the total is known, else a spinner with the number of files seen; a button at
// the end cancels.
class IndexBuildProgressView : public QWidget {
    Q_OBJECT
public:
    explicit IndexBuildProgressView(QWidget* parent = nullptr);

    void setProgress(const IndexBuildProgress& progress);
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    // The text beside the indicator for a value.
    static QString text(const IndexBuildProgress& progress);
    bool showsBar() const;

    QLabel* label() const { return m_label; }
    QProgressBar* bar() const { return m_bar; }
    BusySpinner* spinner() const { return m_spinner; }
    QToolButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QProgressBar* m_bar = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
    QToolButton* m_cancel = nullptr;
    std::function<void()> m_onCancel;
};
