#include "readingqueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace {

// How long a reader with nothing to read waits for the walk's next batch before it gives
// its thread back to the pool (another scan's readers may be waiting for one).
constexpr std::chrono::milliseconds readerPatience{50};

} // namespace

struct ReadingQueue::State {
    enum class BatchState { queued, reading, read };

    QThreadPool* pool = nullptr;
    int most = 1;
    bool eager = false;
    // Eager readers bounded by the notes: that many notes for each, 0 for no bound.
    qsizetype notesPerReader = 0;
    Read read;
    Idle idle;

    std::mutex mutex;
    std::condition_variable batchQueued; // readers with nothing to read wait for it
    std::condition_variable batchRead; // the taker (and the end) wait for it
    // Only added to at the back: a batch stays where it is, and a reader holds on to it
    // without the lock while it reads.
    std::deque<std::vector<NoteRun>> batches;
    std::deque<BatchState> states;
    size_t nextToRead = 0; // no batch before it is queued
    size_t nextToTake = 0;
    bool closed = false; // no batch is read any more
    int readers = 0; // reader tasks started and not ended
    int waiting = 0; // readers waiting for a batch
    int reading = 0; // batches being read
    qsizetype notesToRead = 0; // in the batches pushed to be read so far
    bool pushed = false; // a batch to be read was pushed
    bool lastComing = false; // the batches pushed from now on are the last

    // The next queued batch, now being read; with the lock held.
    std::optional<size_t> takeQueued()
    {
        while (nextToRead < states.size() && states[nextToRead] != BatchState::queued)
            ++nextToRead;
        if (closed || nextToRead >= states.size())
            return std::nullopt;
        states[nextToRead] = BatchState::reading;
        ++reading;
        return nextToRead++;
    }

    // Reads the batch taken at with the lock held, giving the lock up meanwhile.
    void readTaken(std::unique_lock<std::mutex>& lock, size_t at)
    {
        std::vector<NoteRun>& batch = batches[at];
        lock.unlock();
        read(batch);
        lock.lock();
        states[at] = BatchState::read;
        --reading;
        batchRead.notify_all();
    }

    // Whether a batch is queued that no reader has taken yet.
    bool anyQueued() const
    {
        for (size_t i = nextToRead; i < states.size(); ++i) {
            if (states[i] == BatchState::queued)
                return true;
        }
        return false;
    }

    // How many readers the eager ones, bounded by the notes, make up: before the walk's
    // first batch the first three; then every one, unless the batches still to come
    // are the last, when the notes of all the batches give each reader notesPerReader.
    int eagerReaders() const
    {
        if (!pushed)
            return std::min(most, 3);
        if (!lastComing)
            return most;
        const qsizetype wanted = (notesToRead + notesPerReader - 1) / notesPerReader;
        return int(std::clamp<qsizetype>(wanted, 1, most));
    }

    // Whether a reader should start one more, and counts it as started: while there is
    // room for another, and (unless eagerly) a batch is queued that no waiting reader
    // will take. Bounded by the notes, eager readers start one more only up to
    // eagerReaders().
    bool wantsAnotherReader(bool eagerly)
    {
        if (closed || readers >= most)
            return false;
        if (eagerly ? notesPerReader > 0 && readers >= eagerReaders() : waiting > 0 || !anyQueued())
            return false;
        ++readers;
        return true;
    }

    // Whether a reader at work should start one more: for a batch that no reader is free
    // to take, or, bounded by the notes, while a batch is queued and the eager readers
    // are not all there.
    bool wantsAnotherReaderNow()
    {
        if (eager && notesPerReader > 0)
            return anyQueued() && wantsAnotherReader(true);
        return wantsAnotherReader(false);
    }
};

ReadingQueue::ReadingQueue(QThreadPool* pool, int readers, bool eager, Read read, Idle idle,
                           qsizetype notesPerReader)
    : m_state(std::make_shared<State>())
{
    m_state->pool = pool;
    m_state->most = std::max(1, readers);
    m_state->eager = eager;
    m_state->notesPerReader = std::max<qsizetype>(0, notesPerReader);
    m_state->read = std::move(read);
    m_state->idle = std::move(idle);
    if (eager) {
        ++m_state->readers;
        startReader(m_state);
    }
}

ReadingQueue::~ReadingQueue()
{
    std::unique_lock lock(m_state->mutex);
    // Nothing is read from here on, and what is being read is waited for: a read uses
    // what the owner of the queue holds.
    m_state->closed = true;
    m_state->batchRead.wait(lock, [this] { return m_state->reading == 0; });
    lock.unlock();
    m_state->batchQueued.notify_all();
}

void ReadingQueue::push(std::vector<NoteRun> batch, bool read)
{
    std::unique_lock lock(m_state->mutex);
    if (read) {
        for (const NoteRun& run : batch)
            m_state->notesToRead += run.end - run.begin;
        m_state->pushed = true;
    }
    m_state->batches.push_back(std::move(batch));
    m_state->states.push_back(read ? State::BatchState::queued : State::BatchState::read);
    if (!read)
        return;
    if (m_state->waiting > 0) {
        lock.unlock();
        m_state->batchQueued.notify_one();
        return;
    }
    // Only the first reader is started here; it starts the others.
    if (m_state->readers == 0 && m_state->wantsAnotherReader(false)) {
        lock.unlock();
        startReader(m_state);
    }
}

void ReadingQueue::lastBatchesComing()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->lastComing = true;
}

size_t ReadingQueue::size() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->batches.size();
}

std::vector<NoteRun> ReadingQueue::takeNext()
{
    using BatchState = State::BatchState;
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    const size_t at = state.nextToTake++;
    bool readHere = false;
    while (state.states[at] != BatchState::read) {
        // A batch no reader has taken yet (this one, or one after it) is read here
        // rather than waited for.
        if (const std::optional<size_t> own = state.takeQueued()) {
            state.readTaken(lock, *own);
            readHere = true;
            continue;
        }
        state.batchRead.wait(lock);
    }
    std::vector<NoteRun> batch = std::move(state.batches[at]);
    lock.unlock();
    if (readHere)
        state.idle();
    return batch;
}

void ReadingQueue::startReader(const std::shared_ptr<State>& state)
{
    state->pool->start([state] { readOn(state); });
}

void ReadingQueue::readOn(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    bool kept = false; // this thread keeps something of a batch it read
    bool waitedInVain = false;
    // Eager, each reader starts two more as it starts, so that all are there before the
    // reading takes the process's memory map (a thread's stack is mapped under its lock):
    // made one after another, the last ones came when most of the notes were read. Later
    // on, a reader starts another only for a batch no one is free to take (bounded by the
    // notes, as long as eager readers are missing): one that waited in vain leaves
    // without a successor.
    for (int more = 0; more < 2 && state->eager && state->wantsAnotherReader(true); ++more) {
        lock.unlock();
        startReader(state);
        lock.lock();
    }
    while (true) {
        // The next reader is started by this one, not by the walk.
        if (state->wantsAnotherReaderNow()) {
            lock.unlock();
            startReader(state);
            lock.lock();
        }
        if (const std::optional<size_t> at = state->takeQueued()) {
            state->readTaken(lock, *at);
            kept = true;
            waitedInVain = false;
            continue;
        }
        if (state->closed || waitedInVain)
            break;
        if (kept) {
            // Given back before waiting: the next batch may be long in coming.
            lock.unlock();
            state->idle();
            kept = false;
            lock.lock();
            continue;
        }
        ++state->waiting;
        waitedInVain = state->batchQueued.wait_for(lock, readerPatience) == std::cv_status::timeout;
        --state->waiting;
    }
    --state->readers;
    lock.unlock();
    if (kept)
        state->idle();
}
