#include "pendinginput.h"

#include <QTimer>
#include <utility>

namespace {

constexpr int defaultTurnBudgetMs = 20;
int turnBudget = defaultTurnBudgetMs;

} // namespace

PendingInput::PendingInput(QObject* parent)
    : QObject(parent)
{
}

int PendingInput::turnBudgetMs()
{
    return turnBudget;
}

void PendingInput::setTurnBudgetMs(int milliseconds)
{
    turnBudget = milliseconds < 0 ? defaultTurnBudgetMs : milliseconds;
}

void PendingInput::startTurnClock()
{
    if (m_turnClock.isValid())
        return;
    m_turnClock.start();
    if (std::exchange(m_turnEnding, true))
        return;
    // Called in the next turn: once the events of this one have been sent, and the
    // window's timers have had their turn.
    QTimer::singleShot(0, Qt::PreciseTimer, this, &PendingInput::endTurn);
}

bool PendingInput::turnSpent() const
{
    return m_turnClock.isValid() && m_turnClock.elapsed() >= turnBudget;
}

void PendingInput::endTurn()
{
    m_turnEnding = false;
    const bool spent = turnSpent();
    m_turnClock.invalidate();
    if (spent && !isEmpty())
        emit turnEnded();
}
