/*
 * Keeps an action back until the input held for a list of tabs has landed, working through the
 * event loop instead of blocking. landThen stores the action and the tabs, look works the list off
 * from the front, and act runs the action once the list is empty. Signals of the model, the view
 * and the held queue lead back to look through a timer, with a slower repeating timer beside them.
 * Three things make holds() true (the wait, a running action, a token), and replayBehind runs the
 * queued work only when none of them is left.
 */
#include "heldinputwait.h"

#include "editor/editortextview.h"
#include "editor/heldinput.h"
#include "windowlog.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>
#include <QTimer>

namespace {

// Gives a copy, so the caller can go on using the tab while selectTab changes the model. Empty
// when the tab has closed.
std::optional<WorkspaceTab> tabWithID(const WorkspaceViewModel& model, const QUuid& id)
{
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.id() == id)
            return tab;
    return std::nullopt;
}

} // namespace

HeldInputWait::HeldInputWait(WorkspaceViewModel& model, std::function<EditorTextView*()> shownView, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_shownView(std::move(shownView))
    , m_lookSoon(new QTimer(this))
    , m_lookAgain(new QTimer(this))
{
    m_lookSoon->setSingleShot(true);
    // A zero interval gathers the signals of one turn of the event loop into a single look, which
    // runs after the code that emitted them has returned.
    m_lookSoon->setInterval(0);
    connect(m_lookSoon, &QTimer::timeout, this, &HeldInputWait::look);
    m_lookAgain->setInterval(250);
    connect(m_lookAgain, &QTimer::timeout, this, &HeldInputWait::look);
    for (const auto signal : {&WorkspaceViewModel::openTabsChanged, &WorkspaceViewModel::activeTabIDChanged,
                              &WorkspaceViewModel::documentChanged, &WorkspaceViewModel::isLoadingChanged})
        connect(&m_model, signal, this, &HeldInputWait::scheduleLook);
}

HeldInputWait::~HeldInputWait() = default;

QList<QUuid> HeldInputWait::holdingTabs() const
{
    QList<QUuid> holding;
    for (const WorkspaceTab& tab : m_model.openTabs())
        if (!isSettled(tab.id()))
            holding.append(tab.id());
    return holding;
}

bool HeldInputWait::isSettled(const QUuid& id) const
{
    const std::optional<WorkspaceTab> tab = tabWithID(m_model, id);
    if (!tab)
        return true;
    // A file being read is to take the tab over, with what was typed for it.
    if (m_model.awaitsRead(id))
        return false;
    // An empty queue is not enough: while it is still draining, the tab counts as holding. A tab
    // without a document has nothing to land.
    const HeldInput* held = tab->document() ? HeldInput::find(*tab->document()) : nullptr;
    return !held || (held->isEmpty() && !held->isDraining());
}

void HeldInputWait::landThen(QList<QUuid> tabs, std::function<void()> then)
{
    // One wait at a time: a second one starts once the first one's action has ended.
    if (m_waiting) {
        // The wait makes holds() true, so whenFree queues this call. When its turn comes it runs
        // landThen from the top and checks the tabs afresh.
        whenFree([this, tabs = std::move(tabs), then = std::move(then)]() mutable {
            landThen(std::move(tabs), std::move(then));
        });
        return;
    }
    tabs.removeIf([this](const QUuid& id) { return isSettled(id); });
    m_then = std::move(then);
    // With nothing to wait for, the action runs inside this call, which answer() relies on to
    // return a result directly.
    if (tabs.isEmpty()) {
        act();
        return;
    }
    qCInfo(lcWindow) << "The window waits for what was typed for" << tabs.size() << "tab(s) to land";
    // Must be set before look() and scheduleLook() are called, as both do nothing without a wait.
    m_waiting = true;
    m_tabs = std::move(tabs);
    if (EditorTextView* view = m_shownView ? m_shownView() : nullptr) {
        m_viewSignals << connect(view, &EditorTextView::textLoadingChanged, this, &HeldInputWait::scheduleLook);
        m_viewSignals << connect(view, &EditorTextView::inputHeld, this, &HeldInputWait::scheduleLook);
    }
    m_lookAgain->start();
    look();
}

std::optional<bool> HeldInputWait::answer(QList<QUuid> tabs, std::function<bool()> ask, std::function<void(bool)> later)
{
    // Shared with the lambda, which may run long after this call has returned. If ask runs inside
    // landThen, returned is still false: the answer is the return value and later is not called.
    // If it runs afterwards, the caller has already got an empty optional and later receives the
    // answer.
    const auto result = std::make_shared<std::optional<bool>>();
    const auto returned = std::make_shared<bool>(false);
    landThen(std::move(tabs), [ask = std::move(ask), later = std::move(later), result, returned] {
        const bool answered = ask();
        *result = answered;
        if (*returned && later)
            later(answered);
    });
    *returned = true;
    return *result;
}

std::shared_ptr<void> HeldInputWait::holdTabs()
{
    struct Token {
        QPointer<HeldInputWait> wait;
        ~Token()
        {
            // The token may outlive the window's wait. The count goes down before the replay,
            // which would otherwise find the tabs still held; with two tokens out, only the second
            // one to go starts it.
            if (!wait)
                return;
            --wait->m_tokens;
            wait->replayBehind();
        }
    };
    ++m_tokens;
    auto token = std::make_shared<Token>();
    token->wait = this;
    return token;
}

void HeldInputWait::whenFree(std::function<void()> work)
{
    if (!work)
        return;
    if (!holds()) {
        work();
        return;
    }
    m_behind.push_back(std::move(work));
}

void HeldInputWait::scheduleLook()
{
    if (m_waiting)
        m_lookSoon->start();
}

void HeldInputWait::look()
{
    if (!m_waiting)
        return;
    // Tabs leave the list from the front, either closed or settled. Returning from inside the loop
    // keeps the current tab first, so the next look takes it up again.
    while (!m_tabs.isEmpty()) {
        const QUuid id = m_tabs.first();
        const std::optional<WorkspaceTab> tab = tabWithID(m_model, id);
        if (!tab || isSettled(id)) {
            m_tabs.removeFirst();
            continue;
        }
        // The tab is shown, so that its text comes into the editor and what it holds
        // lands there in order, as it would have had the text been there at once.
        if (m_model.activeTabID() != id)
            m_model.selectTab(*tab);
        const std::shared_ptr<MarkdownDocument> document = tab->document();
        // look() can come back to the same tab many times; without this each pass would add
        // another pair of connections.
        disconnect(m_queueSignal);
        disconnect(m_drainSignal);
        if (document) {
            HeldInput& held = HeldInput::of(*document);
            m_queueSignal = connect(&held, &HeldInput::appended, this, &HeldInputWait::scheduleLook);
            m_drainSignal = connect(&held, &HeldInput::drainEnded, this, &HeldInputWait::scheduleLook);
        }
        // Input lands only when the view already belongs to this document and its text is
        // complete. Until then the signals and the repeating timer bring look() back.
        EditorTextView* view = m_shownView ? m_shownView() : nullptr;
        if (view && document && view->inputOwner() == document.get() && !view->isAwaitingText()
            && !view->isLoadingText())
            view->landHeldInput();
        if (!isSettled(id))
            return;
        m_tabs.removeFirst();
    }
    // Cleared before act(), whose replay needs holds() to be false at its end.
    m_waiting = false;
    m_lookAgain->stop();
    disconnect(m_queueSignal);
    disconnect(m_drainSignal);
    for (const QMetaObject::Connection& connection : std::as_const(m_viewSignals))
        disconnect(connection);
    m_viewSignals.clear();
    act();
}

void HeldInputWait::act()
{
    // Taken out of the member first, so that the action can itself call landThen and store a new
    // one.
    const std::function<void()> then = std::exchange(m_then, {});
    const QPointer<HeldInputWait> self(this);
    // A count, because actions can nest: if the action calls landThen for settled tabs, this goes
    // from 1 to 2 and back to 1, the inner replay finds the tabs still held, and only the outer
    // one runs the queue. The action may also destroy this object, hence the check of self before
    // any member is used.
    ++m_acting;
    if (then)
        then();
    if (!self)
        return;
    --m_acting;
    replayBehind();
}

void HeldInputWait::replayBehind()
{
    const QPointer<HeldInputWait> self(this);
    // Checked anew for each piece of work, since one may start another wait or destroy this
    // object. What is left then stays queued in its order.
    while (self && !holds() && !m_behind.empty()) {
        const std::function<void()> work = std::move(m_behind.front());
        // Removed before it runs, so work that changes the queue or replays it does not meet
        // itself again.
        m_behind.pop_front();
        work();
    }
    if (self && !holds())
        emit released();
}
