#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>

class MarkdownDocument;
class QTimer;

// Hands edited documents on for upload once typing pauses: each change of a document
// cancels that document's waiting hand-over and schedules a new one 2.0 s later, so a
// burst of keystrokes costs one upload. The document is held until it is handed on,
// also when its tab closes meanwhile. Main thread only.
class CloudUploadScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMs = 2000;
    using Upload = std::function<void(const std::shared_ptr<MarkdownDocument>& document)>;

    explicit CloudUploadScheduler(QObject* parent = nullptr);
    ~CloudUploadScheduler() override;

    // What runs when a document's wait ends (the sync manager queues it).
    void setUpload(Upload upload) { m_upload = std::move(upload); }

    void documentDidChange(const std::shared_ptr<MarkdownDocument>& document);
    bool isPending(const QUuid& documentID) const;
    // Drops the document's waiting upload, if any.
    void cancel(const QUuid& documentID);

private:
    struct Pending {
        QTimer* timer = nullptr;
        std::shared_ptr<MarkdownDocument> document;
    };
    QHash<QUuid, Pending> m_pending;
    Upload m_upload;
};
