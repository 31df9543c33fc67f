#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "documents/markdowndocument.h"

// The keys typed one after another into one property's field of the inspector: every
// edit of the run after its first continues the edit before it in the editors' undo
// history, so that Undo takes back what was typed into the field as one step, as it does
// for typing in the editor. A run is one property of one document; it ends when the
// focus moves (to another field, the editor, another window) and when the property is
// removed, and any other change of the document in between ends it too (the document
// continues only the edit it offered last). Main thread only.
class PropertyTypingRun : public QObject {
    Q_OBJECT
public:
    explicit PropertyTypingRun(QObject* parent = nullptr);

    // How an edit of the key in the document stands to the run; the edit becomes the
    // run's latest.
    MarkdownDocument::EditStep step(const std::shared_ptr<MarkdownDocument>& document, const QString& key);
    void end();

private:
    std::weak_ptr<MarkdownDocument> m_document;
    QString m_key;
    bool m_running = false;
};
