#pragma once

#include <QWidget>

#include "updatestate.h"

class QLabel;
class QProgressBar;
class UpdateChecker;

// One line that shows an updater state: a symbol, a small busy indicator or a download
// bar, and a short text. Nothing in it can be pressed. Give it a state with setState,
// or let it follow a checker with follow.
class UpdateStatusIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Leading { symbol, spinner, bar };

    explicit UpdateStatusIndicator(const UpdateState& state = UpdateState::idle(), QWidget* parent = nullptr);

    void setState(const UpdateState& state);
    const UpdateState& state() const { return m_state; }
    // Shows the checker's state from now on, and every change of it.
    void follow(UpdateChecker& checker);

    // What the indicator shows, for the state it holds.
    QString text() const;
    Leading leading() const { return m_leadingKind; }
    QString symbol() const { return m_symbol; }
    double barValue() const;

    // The whole percentage a download has reached, cut towards zero.
    static int downloadPercent(const DownloadProgress& progress);
    // The text for a state, as the indicator writes it.
    static QString textFor(const UpdateState& state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    UpdateState m_state;
    Leading m_leadingKind = Leading::symbol;
    QString m_symbol;
    QLabel* m_icon = nullptr;
    QProgressBar* m_spinner = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_text = nullptr;
};
