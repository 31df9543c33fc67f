#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class MarkdownDocument;
class QThreadPool;

// Runs work over the whole text of a document away from the main thread, so that what
// follows an edit (counts, lists, miniatures) never keeps the next keystroke waiting.
//
// run() takes a snapshot of the document's text (a shared copy, no bytes move) and hands
// it to `compute` on a pool thread; edits the document noted but has not laid onto its
// text yet are laid onto it there (once for all the jobs that ask for the same
// revision), and the document takes the text so put together. What compute returns is
// called back on the owner's thread, and only while the document still holds the text
// the snapshot was taken of
// (same document, same content revision): a result for a text that has changed since
// is dropped. One run at a time: a run asked for while one is in flight waits for it
// and then starts with the text of that moment (only the latest request is kept).
//
// A document's jobs put together one text at a time: a run that would put together the
// text of a newer revision waits while one is put together for an older revision, or
// while a run of any of the document's jobs still reads a text the document has left
// behind, and then starts with the text of that moment. So however runs and typing
// overlap, the runs hold at most one text besides the one the document holds. The text
// the document gives up for one put together, and one nothing holds any more, is let go
// on a pool thread.
//
// compute must not touch the document or any main-thread object, and what it returns
// must not share the snapshot (copies of parts of it are fine): the snapshot is let go
// before the result is announced, so that the document's next edit copies nothing.
// Main thread only.
class DocumentTextJob : public QObject {
    Q_OBJECT
public:
    // Runs on the owner's thread with the result; captured by value.
    using Apply = std::function<void()>;
    // Runs on a pool thread with the snapshot.
    using Compute = std::function<Apply(const QString& text)>;

    explicit DocumentTextJob(QObject* parent = nullptr);
    ~DocumentTextJob() override;

    void run(MarkdownDocument* document, Compute compute);
    // Runs on a pool thread with the snapshot and the content revision it is the text of.
    using ComputeAt = std::function<Apply(const QString& text, quint64 revision)>;
    // As run(), but what compute returns is called back also when the document was
    // edited while its text was read (so long as no other run was asked for meanwhile):
    // the caller tells by the revision whether the result still answers for the text.
    void runEveryResult(MarkdownDocument* document, ComputeAt compute);
    // Drops the waiting request and the result of the run in flight.
    void cancel();
    // A run in flight or waiting.
    bool isBusy() const { return m_running || bool(m_pending); }

    // The pool the jobs share; a few threads, apart from the global pool that folder
    // scans and indexing fill.
    static QThreadPool& pool();

signals:
    // After a result was applied.
    void applied();
    // A run ended on a text the document has left behind (it was edited meanwhile), and
    // no run waits: its result was dropped, and a caller that still needs one runs again.
    void outdated();

private:
    void startPending();
    void finished(quint64 generation, const QPointer<MarkdownDocument>& document, quint64 revision, Apply apply);

    void request(MarkdownDocument* document, ComputeAt compute, bool everyResult);

    QPointer<MarkdownDocument> m_document;
    ComputeAt m_pending;
    bool m_pendingEveryResult = false;
    // The run in flight hands over its result whatever the revision (runEveryResult).
    bool m_runEveryResult = false;
    bool m_running = false;
    quint64 m_generation = 0;
    // The request waits for the document's text (see above); m_waits tells a wake-up
    // of this wait from one of a wait given up since.
    bool m_waiting = false;
    quint64 m_waits = 0;
};
