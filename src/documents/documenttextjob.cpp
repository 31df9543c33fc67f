#include "documenttextjob.h"

#include "foundation/futures.h"
#include "markdowndocument.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

DocumentTextJob::DocumentTextJob(QObject* parent)
    : QObject(parent)
{
}

DocumentTextJob::~DocumentTextJob() = default;

QThreadPool& DocumentTextJob::pool()
{
    static QThreadPool* const shared = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        threads->setObjectName(QStringLiteral("documentTextJobs"));
        return threads;
    }();
    return *shared;
}

void DocumentTextJob::run(MarkdownDocument* document, Compute compute)
{
    request(document, [compute = std::move(compute)](const QString& text, quint64) { return compute(text); }, false);
}

void DocumentTextJob::runEveryResult(MarkdownDocument* document, ComputeAt compute)
{
    request(document, std::move(compute), true);
}

void DocumentTextJob::request(MarkdownDocument* document, ComputeAt compute, bool everyResult)
{
    if (document != m_document.data()) {
        // A result for another document is of no use any more, nor is a wait for its text.
        ++m_generation;
        m_document = document;
        m_waiting = false;
    }
    m_pending = std::move(compute);
    m_pendingEveryResult = everyResult;
    if (!m_running && !m_waiting)
        startPending();
}

void DocumentTextJob::cancel()
{
    ++m_generation;
    m_pending = nullptr;
}

namespace {

// From this length on a text is let go on a pool thread.
constexpr qsizetype letGoAwayLength = qsizetype(1) << 20;

// The text of one content revision as the runs that start with it read it: the content as
// the document holds it (a shared copy), or, with edits noted since the document last put
// it together, put together once on a pool thread from the content and those edits for
// every run that asks for that revision (the jobs that follow a pause in typing start
// together).
class AssembledText {
public:
    AssembledText(quint64 revision, MarkdownDocument::ContentSnapshot parts)
        : m_revision(revision)
    {
        if (parts.edits.isEmpty()) {
            m_text = std::move(parts.base);
            m_ready = true;
        } else {
            m_parts = std::move(parts);
        }
    }

    quint64 revision() const { return m_revision; }
    // Nothing but the task that lets it go holds it any more (the owner's thread only).
    bool isLetGo() const { return m_letGo; }
    void markLetGo() { m_letGo = true; }

    // Puts the text together on the first call (the others wait for it). The lock is not
    // held meanwhile: the owner's thread asks after the text without waiting.
    QString take()
    {
        std::unique_lock lock(m_mutex);
        if (!m_ready && !m_assembling) {
            m_assembling = true;
            QString text;
            {
                const MarkdownDocument::ContentSnapshot parts = *std::exchange(m_parts, std::nullopt);
                lock.unlock();
                text = parts.text();
            }
            lock.lock();
            m_text = std::move(text);
            m_ready = true;
            m_assembled.notify_all();
        }
        m_assembled.wait(lock, [this] { return m_ready; });
        return m_text;
    }
    // Put together (or never to be), and the text then.
    std::optional<QString> text()
    {
        const std::lock_guard lock(m_mutex);
        return m_ready ? std::optional<QString>(m_text) : std::nullopt;
    }
    // The text is `base` (the document's content), not one of its own.
    bool sharesWith(const QString& base)
    {
        const std::lock_guard lock(m_mutex);
        // Compared by buffer: a text of a literal, and the empty text, have no shared data.
        return m_ready && m_text.constData() == base.constData() && m_text.size() == base.size();
    }

private:
    const quint64 m_revision;
    std::mutex m_mutex;
    std::condition_variable m_assembled;
    std::optional<MarkdownDocument::ContentSnapshot> m_parts;
    QString m_text;
    bool m_assembling = false;
    bool m_ready = false;
    bool m_letGo = false;
};

// The thread texts are let go on: apart from the pools that scans, indexing and the jobs
// fill, so that a text is let go as soon as nothing holds it any more.
QThreadPool& letGoPool()
{
    static QThreadPool* const shared = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        threads->setObjectName(QStringLiteral("documentTextLetGo"));
        return threads;
    }();
    return *shared;
}

// Lets `held` go on a pool thread when it may be the last hold of a long text: handing
// hundreds of megabytes back to the system takes time the window need not wait. Then
// `done` on the context's thread, if it is still there.
template <class T>
void letGoAway(T held, qsizetype length, QObject* context = nullptr, std::function<void()> done = {})
{
    if (length < letGoAwayLength) {
        held = T();
        if (done)
            done();
        return;
    }
    QFuture<void> gone = QtConcurrent::run(&letGoPool(), [held = std::move(held)]() mutable { held = T(); });
    if (context && done)
        Futures::then(gone, context, std::move(done));
}

// What the jobs of one document share: the text put together for a revision while it is
// wanted, the texts their runs read, and the runs that wait to put another together. A
// child of the document, gone with it. Main thread only.
class AssembledTextSlot : public QObject {
public:
    static AssembledTextSlot& of(MarkdownDocument& document)
    {
        // Found by name: without a meta-object of its own, findChild would take any child.
        if (auto* slot =
                dynamic_cast<AssembledTextSlot*>(document.findChild<QObject*>(name(), Qt::FindDirectChildrenOnly)))
            return *slot;
        return *new AssembledTextSlot(document);
    }

    ~AssembledTextSlot() override
    {
        // The document is going: the runs that wait for its text find it gone.
        wakeWaiting();
    }

    // The text of the document's revision of this moment for a run to read; none while
    // another is not to be put together yet (see DocumentTextJob), and then `wake` is
    // called once that may have changed.
    std::shared_ptr<AssembledText> textFor(std::function<void()> wake)
    {
        const quint64 revision = m_document.contentRevision();
        if (m_assembling && m_assembling->revision() == revision)
            return m_assembling;
        takeAssembled();
        MarkdownDocument::ContentSnapshot parts = m_document.contentSnapshot();
        const bool edited = !parts.edits.isEmpty();
        if (edited && (m_assembling || holdsOtherThan(parts.base))) {
            m_waiting.append(std::move(wake));
            return nullptr;
        }
        auto text = std::make_shared<AssembledText>(revision, std::move(parts));
        m_handedOut.push_back(text);
        if (edited) {
            m_assembling = text;
            // Runs that wait for this revision join it.
            wakeWaitingSoon();
        }
        return text;
    }

    // Hears of the end of a run that reads the document's text.
    template <class T>
    void watch(const QFuture<T>& run)
    {
        Futures::then(run, this, [this](const QFuture<T>&) {
            takeAssembled();
            wakeWaitingSoon();
        });
    }

private:
    explicit AssembledTextSlot(MarkdownDocument& document)
        : QObject(&document)
        , m_document(document)
    {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("documentTextJobAssembly"); }

    // Once the text is put together, the document takes it while it is still that of
    // its revision, and the slot lets go of it either way (the runs that read it hold it
    // on).
    void takeAssembled()
    {
        if (!m_assembling)
            return;
        qsizetype length = 0;
        {
            const std::optional<QString> text = m_assembling->text();
            if (!text)
                return;
            length = text->size();
            if (m_assembling->revision() == m_document.contentRevision()) {
                // What the document lets go of for it may be held by nothing else.
                QList<MarkdownDocument::ContentSnapshot> replaced{m_document.contentSnapshot(), m_document.cleanText()};
                m_document.adoptContentText(*text, m_assembling->revision());
                letGoAway(std::move(replaced), length);
            }
        }
        // With no run left to read it, it counts as gone (see holdsOtherThan).
        if (m_assembling.use_count() == 1)
            m_assembling->markLetGo();
        letGoAway(std::exchange(m_assembling, nullptr), length, this, [this] { wakeWaitingSoon(); });
    }

    // Whether a run still reads a text other than `base`, the document's.
    bool holdsOtherThan(const QString& base)
    {
        std::erase_if(m_handedOut, [](const std::weak_ptr<AssembledText>& held) { return held.expired(); });
        bool other = false;
        for (const std::weak_ptr<AssembledText>& held : m_handedOut) {
            std::shared_ptr<AssembledText> text = held.lock();
            if (!text)
                continue;
            if (text->isLetGo())
                continue;
            // Its run ended meanwhile: the hold taken here is the last.
            if (text.use_count() == 1) {
                text->markLetGo();
                letGoAway(std::move(text), base.size());
                continue;
            }
            other = other || !text->sharesWith(base);
        }
        return other;
    }

    void wakeWaiting()
    {
        m_wakeQueued = false;
        for (const std::function<void()>& wake : std::exchange(m_waiting, {}))
            wake();
    }
    // From the event loop, not from within a run's start or end.
    void wakeWaitingSoon()
    {
        if (m_waiting.isEmpty() || std::exchange(m_wakeQueued, true))
            return;
        QMetaObject::invokeMethod(
            this, [this] { wakeWaiting(); }, Qt::QueuedConnection);
    }

    MarkdownDocument& m_document;
    // Being put together, or put together and not yet taken by the document.
    std::shared_ptr<AssembledText> m_assembling;
    // The texts handed to runs (each held while one reads it).
    std::vector<std::weak_ptr<AssembledText>> m_handedOut;
    QList<std::function<void()>> m_waiting;
    bool m_wakeQueued = false;
};

} // namespace

void DocumentTextJob::startPending()
{
    m_waiting = false;
    if (!m_pending || !m_document) {
        m_pending = nullptr;
        return;
    }
    MarkdownDocument* const document = m_document.data();
    AssembledTextSlot& slot = AssembledTextSlot::of(*document);
    // The edits noted since the text was last read are laid onto it on the pool thread,
    // not here: here the text would be copied whole while a run before still holds it
    // (a third of a second for a 300 MB note, after every pause in typing). The text
    // put together is handed back to the document, which then need not do it again.
    // While another text of the document is put together or still read, the request
    // waits (it stays the latest one).
    const quint64 wait = ++m_waits;
    std::shared_ptr<AssembledText> text = slot.textFor([job = QPointer<DocumentTextJob>(this), wait] {
        if (job && job->m_waiting && job->m_waits == wait)
            job->startPending();
    });
    if (!text) {
        m_waiting = true;
        return;
    }
    ComputeAt compute = std::move(m_pending);
    m_pending = nullptr;
    m_runEveryResult = m_pendingEveryResult;
    const quint64 revision = text->revision();
    const quint64 generation = m_generation;
    m_running = true;
    const QFuture<Apply> future = QtConcurrent::run(
        &pool(), [text = std::move(text), compute = std::move(compute), revision]() mutable -> Apply {
            Apply apply = [&] {
                const QString read = text->take();
                return compute(read, revision);
            }();
            // Let go here, not on the owner's thread: this may be the last hold of the text.
            text.reset();
            compute = nullptr;
            return apply;
        });
    slot.watch(future);
    Futures::then(
        future, this,
        [this, generation, document = QPointer<MarkdownDocument>(document), revision](const QFuture<Apply>& done) {
            finished(generation, document, revision, done.isCanceled() ? Apply() : done.result());
        });
}

void DocumentTextJob::finished(quint64 generation, const QPointer<MarkdownDocument>& document, quint64 revision,
                               Apply apply)
{
    m_running = false;
    const bool sameRun = generation == m_generation && document && document == m_document;
    const bool current = sameRun && (m_document->contentRevision() == revision || (m_runEveryResult && !m_pending));
    if (current && apply) {
        apply();
        emit applied();
    } else if (sameRun && apply && !m_pending) {
        emit outdated();
    }
    if (!m_running && !m_waiting)
        startPending();
}
