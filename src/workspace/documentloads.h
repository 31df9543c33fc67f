#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "documents/markdowndocument.h"
#include "foundation/fileerror.h"

// Files read for tabs away from the window: a file of at least backgroundBytes() is
// read and decoded on a pool thread, so that the window and the scripting interface
// go on answering while hundreds of megabytes come in. Reading one file twice at once
// helps nobody: a request for a file whose read runs joins that read and hears its
// answer. Main thread only.
class DocumentLoads : public QObject {
    Q_OBJECT
public:
    // What became of a request: whether the file was shown in a tab, else why not.
    struct Outcome {
        bool shown = false;
        QString failure;
    };
    using Read = std::expected<MarkdownDocument::FileText, FileError>;
    // Takes a finished read on the main thread, shows its document and says how it went.
    using Arrived = std::function<Outcome(Read read)>;

    explicit DocumentLoads(QObject* parent = nullptr);
    // A read that still runs is given up: its requests' answers are cancelled, and what
    // it reads is let go when it ends.
    ~DocumentLoads() override;

    // From this size on (bytes) a file is read on a pool thread; a shorter one takes
    // less than a frame to read and is read where it is asked for.
    static constexpr qint64 defaultBackgroundBytes = qint64(4) << 20;
    qint64 backgroundBytes() const { return m_backgroundBytes; }
    void setBackgroundBytes(qint64 bytes) { m_backgroundBytes = bytes; }
    // Whether the file at path is read on a pool thread: a regular file of at least
    // backgroundBytes().
    bool readsInBackground(const QString& path) const;

    // The answer of the read of `path` (absolute) that runs, if one does.
    std::optional<QFuture<Outcome>> running(const QString& path) const;
    // What a read waits for before it reads: the end of a save of the file that runs, if
    // one does. Asked again each time what it answered has ended.
    using Wait = std::function<std::optional<QFuture<void>>()>;
    // Starts reading `path` (absolute) on a pool thread, once nothing `wait` names runs;
    // `arrived` takes the read once it is done (not once this object is gone). The
    // answer is arrived's.
    QFuture<Outcome> start(const QString& path, Arrived arrived, Wait wait = {});
    bool isReading() const { return !m_running.isEmpty(); }
    // The files (absolute) whose reads run, each once; running() gives each one's answer.
    QStringList reading() const { return m_running.keys(); }
    // Runs on the pool thread before each read; tests hold a read up with it.
    void setBeforeReadForTesting(std::function<void()> hook) { m_beforeRead = std::move(hook); }

signals:
    void readingChanged(bool reading);
    // A read started, or one ended (after its answer was taken): which files are read
    // changed, also while others are read all along.
    void readsChanged();

private:
    using Promise = std::shared_ptr<QPromise<Outcome>>;
    void readAfter(const QString& path, const Promise& promise, Arrived arrived, Wait wait);
    void read(const QString& path, const Promise& promise, Arrived arrived);

    qint64 m_backgroundBytes = defaultBackgroundBytes;
    std::function<void()> m_beforeRead;
    QHash<QString, std::shared_ptr<QPromise<Outcome>>> m_running;
};
