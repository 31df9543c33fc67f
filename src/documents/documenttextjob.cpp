#include "documenttextjob.h"

#include "foundation/futures.h"
#include "markdowndocument.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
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
    if (document != m_document.data()) {
        // A result for another document is of no use any more.
        ++m_generation;
        m_document = document;
    }
    m_pending = std::move(compute);
    if (!m_running)
        startPending();
}

void DocumentTextJob::cancel()
{
    ++m_generation;
    m_pending = nullptr;
}

namespace {

// The text of one content revision, put together once on a pool thread from the text as
// the document last held it and the edits noted since, for every job that asks for that
// revision: the jobs that follow a pause in typing start together.
struct AssembledText {
    quint64 revision = 0;
    std::mutex mutex;
    std::optional<MarkdownDocument::ContentSnapshot> parts;
    std::shared_ptr<const QString> text;

    std::shared_ptr<const QString> take()
    {
        const std::lock_guard lock(mutex);
        if (!text) {
            text = std::make_shared<const QString>(parts->text());
            parts.reset();
        }
        return text;
    }
};

// The assembly a document's jobs share while one is wanted; a child of the document,
// gone with it.
class AssembledTextSlot : public QObject {
public:
    explicit AssembledTextSlot(QObject* parent)
        : QObject(parent)
    {
        setObjectName(name());
    }
    std::weak_ptr<AssembledText> current;

    static std::shared_ptr<AssembledText> of(MarkdownDocument& document)
    {
        // Found by name: without a meta-object of its own, findChild would take any child.
        auto* slot = dynamic_cast<AssembledTextSlot*>(
            document.findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
        if (!slot)
            slot = new AssembledTextSlot(&document);
        const quint64 revision = document.contentRevision();
        std::shared_ptr<AssembledText> assembly = slot->current.lock();
        if (!assembly || assembly->revision != revision) {
            assembly = std::make_shared<AssembledText>();
            assembly->revision = revision;
            assembly->parts = document.contentSnapshot();
            slot->current = assembly;
        }
        return assembly;
    }

private:
    static QString name() { return QStringLiteral("documentTextJobAssembly"); }
};

} // namespace

void DocumentTextJob::startPending()
{
    if (!m_pending || !m_document) {
        m_pending = nullptr;
        return;
    }
    Compute compute = std::move(m_pending);
    m_pending = nullptr;
    MarkdownDocument* const document = m_document.data();
    const quint64 revision = document->contentRevision();
    // The edits noted since the text was last read are laid onto it on the pool thread,
    // not here: here the text would be copied whole while a run before still holds it
    // (a third of a second for a 300 MB note, after every pause in typing). The text
    // put together is handed back to the document, which then need not do it again.
    const bool edited = !document->contentSnapshot().edits.isEmpty();
    QString snapshot = edited ? QString() : document->content();
    std::shared_ptr<AssembledText> assembly = edited ? AssembledTextSlot::of(*document) : nullptr;
    const quint64 generation = m_generation;
    m_running = true;
    const QFuture<Outcome> future =
        QtConcurrent::run(&pool(),
                          [snapshot = std::move(snapshot), assembly = std::move(assembly),
                           compute = std::move(compute)]() mutable -> Outcome {
                              std::shared_ptr<const QString> assembled;
                              if (assembly)
                                  assembled = assembly->take();
                              Outcome outcome{compute(assembled ? *assembled : snapshot), assembled};
                              // Kept until here: a job of the same revision that starts
                              // meanwhile finds this text instead of putting it together
                              // again.
                              assembly.reset();
                              snapshot = QString();
                              compute = nullptr;
                              return outcome;
                          });
    Futures::then(future, this, [this, generation, document, revision](const QFuture<Outcome>& done) {
        Outcome outcome = done.isCanceled() ? Outcome() : done.result();
        finished(generation, document, revision, std::move(outcome));
    });
}

void DocumentTextJob::finished(quint64 generation, MarkdownDocument* document, quint64 revision, Outcome outcome)
{
    m_running = false;
    const bool alive = document == m_document.data() && m_document;
    if (alive && outcome.assembled)
        m_document->adoptContentText(*std::exchange(outcome.assembled, nullptr), revision);
    const bool current = generation == m_generation && alive && m_document->contentRevision() == revision;
    if (current && outcome.apply) {
        outcome.apply();
        emit applied();
    }
    if (!m_running)
        startPending();
}
