#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "documents/markergroup.h"
#include "documents/workflowitem.h"

class DocumentTextJob;
class MarkdownDocument;
class QTimer;

// What the inspector's workflow section shows for a window's current document: the
// marker groups of its template's marker lines, or else the items of its template's
// workflow extractor with the section title, and always the fields of its trailing
// meta block. A change of the text refreshes it once the text has rested 0.6 s, worked
// out on a pool thread (a result for a text that has changed since is dropped); a
// change of the template binding refreshes it at once. Main thread only.
class WorkflowPanelState : public QObject {
    Q_OBJECT
public:
    static constexpr int restMilliseconds = 600;

    explicit WorkflowPanelState(QObject* parent = nullptr);

    const QList<WorkflowItem>& workflowItems() const { return m_workflowItems; }
    // The section title (a localisation key) of a template workflow.
    const std::optional<QString>& workflowTitle() const { return m_workflowTitle; }
    const QList<MarkerGroup>& markerGroups() const { return m_markerGroups; }
    const QHash<QString, QString>& metaEndBlockFields() const { return m_metaEndBlockFields; }

    // Follows the document: its text and its template binding. The fields of a text of
    // awayFromLength units or more are worked out on a pool thread (none are shown
    // until then), so that opening a long note does not hold the window.
    void setDocument(std::shared_ptr<MarkdownDocument> document);
    static constexpr qsizetype awayFromLength = qsizetype(1) << 20;
    // Recomputes the four fields from the document's text now.
    void update();
    // The same on a pool thread; changed() once the result is in. Nothing is redone
    // for the text and binding already worked through.
    void updateAway();
    bool isUpdating() const;

signals:
    // The four fields were written (together).
    void changed();

private:
    struct Fields {
        std::optional<QString> templateID;
        QList<WorkflowItem> workflowItems;
        std::optional<QString> workflowTitle;
        QList<MarkerGroup> markerGroups;
        QHash<QString, QString> metaEndBlockFields;
    };
    static Fields compute(const QString& text, const std::optional<QString>& templateID);
    void apply(Fields fields, quint64 revision);
    void documentChanged();
    std::optional<QString> templateID() const;

    std::shared_ptr<MarkdownDocument> m_document;
    QMetaObject::Connection m_connection;
    std::optional<QString> m_lastTemplateID;
    quint64 m_lastRevision = 0;
    QTimer* m_rest = nullptr;
    DocumentTextJob* m_job = nullptr;
    // The document and content revision the fields describe.
    const MarkdownDocument* m_fieldsOf = nullptr;
    quint64 m_fieldsRevision = 0;
    QList<WorkflowItem> m_workflowItems;
    std::optional<QString> m_workflowTitle;
    QList<MarkerGroup> m_markerGroups;
    QHash<QString, QString> m_metaEndBlockFields;
};
