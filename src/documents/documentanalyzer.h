#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "settings/documenttemplatemetadata.h"

class DocumentTextJob;
class MarkdownDocument;

// Brings a document's caches of values derived from its text (statistics, template
// detection, template sidebar; see DocumentDerivedValues) up to date on a pool thread,
// so that the views that show them after an edit read them from the caches instead of
// working through the whole text on the main thread. A result whose text has changed
// in the meantime is dropped. One per document (a child of it), shared by every view
// that shows it. Main thread only.
class DocumentAnalyzer : public QObject {
    Q_OBJECT
public:
    static DocumentAnalyzer& of(MarkdownDocument& document);

    // Whether the caches answer for the current text now.
    bool isCurrent() const;
    // Works the caches out anew unless they are current; analysed() follows once they
    // are (at once when they already are).
    void request();
    // A request in flight or waiting.
    bool isBusy() const;

signals:
    void analysed();

private:
    explicit DocumentAnalyzer(MarkdownDocument& document);

    // What the last run was asked for: a request for the same text, title and binding
    // while it is still on its way waits for its answer instead of queueing another.
    struct Request {
        quint64 revision = 0;
        QString title;
        std::optional<DocumentTemplateMetadata> templateMetadata;
        bool operator==(const Request&) const = default;
    };

    MarkdownDocument& m_document;
    DocumentTextJob* m_job = nullptr;
    std::optional<Request> m_lastRequest;
};
