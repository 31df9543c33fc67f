#pragma once

#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

#include "pendingnote.h"

// The batches of notes that a scan's walk hands over, read on the threads of a pool in
// the order they came and taken back in that order.
//
// Each reading thread stays with the queue, taking batch after batch, rather than going
// back to the pool for each: a task per batch had the walk and every reader meet at the
// pool's lock (and wait there while the pool made a thread, a millisecond or more on some
// machines). Threads are made by the readers themselves, each starting the next, so the
// walk waits for one being made at most once. The thread that takes the batches
// back reads those that no reader has taken yet while it waits.
class ReadingQueue {
public:
    // Reads a batch; may run on several threads at once, never after the last batch was
    // taken back.
    using Read = std::function<void(std::vector<NoteRun>&)>;
    // Lets a reading thread give back what it kept for the next batch, when none is there.
    using Idle = std::function<void()>;

    // At most readers threads of pool read at once. Eager, the readers start each other
    // up to that many as soon as the queue is made (for a walk that hands over many);
    // else, and once they have started, one more only for a batch that no reader is free
    // to take. Eager with notesPerReader, the first three start at once and the others
    // with the first batch pushed to be read, but once the last batches are said to be
    // coming (lastBatchesComing()), only as many as give each reader that many of the
    // notes in all the batches pushed to be read.
    ReadingQueue(QThreadPool* pool, int readers, bool eager, Read read, Idle idle, qsizetype notesPerReader = 0);
    ~ReadingQueue();
    ReadingQueue(const ReadingQueue&) = delete;
    ReadingQueue& operator=(const ReadingQueue&) = delete;

    // A batch to be read (or, with read false, one taken back as it is).
    void push(std::vector<NoteRun> batch, bool read = true);
    // The batches pushed from now on are the last (see the constructor).
    void lastBatchesComing();
    // How many batches were pushed.
    size_t size() const;
    // The next batch in the order pushed, once read; every batch is taken once.
    std::vector<NoteRun> takeNext();

private:
    struct State;
    static void startReader(const std::shared_ptr<State>& state);
    static void readOn(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
