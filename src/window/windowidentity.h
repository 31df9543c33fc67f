#pragma once

#include <QWidget>
#include <functional>
#include <optional>

// The identity of a top-level window: compares equal for the same window object and
// is never reused for another window during the life of the process.
using WindowID = quint64;

namespace WindowIdentity {
// The identity of the top-level window that holds widget (assigned on first request).
WindowID of(QWidget* topLevel);
} // namespace WindowIdentity

// A zero-size child that tells its owner which window hosts it. It reports one
// event-loop turn after it enters, leaves, is shown in or hidden with a window, and
// whenever publishWindow() is called; it never takes mouse events.
class WindowIdentityProbe : public QWidget {
    Q_OBJECT
public:
    explicit WindowIdentityProbe(QWidget* parent = nullptr);

    std::function<void(QWidget* window)> onWindowChange;

    void publishWindow();

protected:
    bool event(QEvent* event) override;
};
