#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class EditorTextView;
class QTimer;
class WorkspaceViewModel;

// The window's wait for what was typed for its notes before it closes tabs, the window
// or the program, or moves notes to the trash: keys and commands held for a note whose
// file is still read or whose text still comes into the editor (HeldInput) land first,
// so that the question about unsaved edits sees them as edits and a Save writes them.
// The wait is a state of the window, not a loop of its own: the action is kept, each
// tab that holds input is shown in turn until its queue is empty, and then the action
// runs. From the start of the wait to the end of the action (its questions included)
// the window holds its tabs: work handed to whenFree (the window's commands, the tab
// strip's and the sidebar's gestures) waits behind it and runs in order afterwards, and
// script calls that would change the window's tabs or notes are refused (holds()).
// Main thread only.
class HeldInputWait : public QObject {
    Q_OBJECT
public:
    // `shownView` gives the editor view tabs are shown in to land what they hold.
    HeldInputWait(WorkspaceViewModel& model, std::function<EditorTextView*()> shownView, QObject* parent);
    ~HeldInputWait() override;

    // The tabs whose notes hold input not landed yet (or wait for a file read into them).
    QList<QUuid> holdingTabs() const;
    // Whether the tab's note is ready to be asked about: nothing held for it, no read
    // that is to take its place.
    bool isSettled(const QUuid& tab) const;

    // Runs `then` once what is held for these tabs' notes has landed: at once when nothing
    // is (or the tabs are gone), else later. Asked while another wait runs, it starts
    // once that one's action has ended.
    void landThen(QList<QUuid> tabs, std::function<void()> then);
    // The same, for an action with an answer: the answer when it ran at once, else none
    // (and `later` hears it once it is in).
    std::optional<bool> answer(QList<QUuid> tabs, std::function<bool()> ask, std::function<void(bool)> later);

    // Holds the window's tabs as a wait does, until the token given goes: for work that
    // waits on its own before it comes to its questions (a move to the trash that waits
    // for the read of a note inside).
    std::shared_ptr<void> holdTabs();

    // Waiting, running the action it waited for, or held by a token.
    bool holds() const { return m_waiting || m_acting > 0 || m_tokens > 0; }
    bool isWaiting() const { return m_waiting; }
    // Runs the work now unless the window holds its tabs; then once it lets go, after
    // the work handed on before it.
    void whenFree(std::function<void()> work);

signals:
    // The wait and its action are over, and what waited behind it ran.
    void released();

private:
    void scheduleLook();
    void look();
    void act();
    void replayBehind();

    WorkspaceViewModel& m_model;
    std::function<EditorTextView*()> m_shownView;
    bool m_waiting = false;
    int m_acting = 0;
    int m_tokens = 0;
    QList<QUuid> m_tabs;
    std::function<void()> m_then;
    std::deque<std::function<void()>> m_behind;
    QTimer* m_lookSoon = nullptr;
    // Looked at again now and then: a queue emptied without a signal (handed to another
    // note) is seen too.
    QTimer* m_lookAgain = nullptr;
    QMetaObject::Connection m_queueSignal;
    QMetaObject::Connection m_drainSignal;
    QList<QMetaObject::Connection> m_viewSignals;
};
