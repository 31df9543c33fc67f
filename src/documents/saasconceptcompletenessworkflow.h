#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "templateworkflowextractor.h"

// How complete a SaaS concept is: the bullets under each of its nine sections,
// recognised by keywords in the headings.
class SaaSConceptCompletenessWorkflow final : public TemplateWorkflowExtractor {
public:
    struct Section {
        QString name; // the row label
        QStringList keywords; // lower-case words a heading must contain, in order
        std::optional<QString> key; // the label's table key; abbreviations are shown as they are
    };

    QString sectionTitle() const override;
    // Always nine rows, one per section in table order.
    QList<WorkflowItem> extract(const QString& text) const override;

    static const QList<Section>& sections();
};
