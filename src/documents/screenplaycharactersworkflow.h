#pragma once

#include <QRegularExpression>

#include "templateworkflowextractor.h"

// The speaking characters of a screenplay: every line that holds only a name in
// capitals and a colon ("ANNA:"), counted per name, most frequent first.
class ScreenplayCharactersWorkflow final : public TemplateWorkflowExtractor {
public:
    QString sectionTitle() const override;
    QList<WorkflowItem> extract(const QString& text) const override;

    // The name (group 1) of a character heading line.
    static const QRegularExpression& characterHeadingRegex();
};
