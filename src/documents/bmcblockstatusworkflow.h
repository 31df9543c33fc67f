#pragma once

#include <QList>
#include <QStringList>

#include "templateworkflowextractor.h"

// How filled each of the nine blocks of a business model canvas is: the bullets under
// the headings that name a block, counted per block.
class BMCBlockStatusWorkflow final : public TemplateWorkflowExtractor {
public:
    struct Block {
        QString name; // the row label
        QStringList aliases; // heading words that select the block, in order
        QString key; // the table key of the label as the inspector shows it
    };

    QString sectionTitle() const override;
    // Always nine rows, one per block in table order.
    QList<WorkflowItem> extract(const QString& text) const override;

    static const QList<Block>& headingAliases();
};
