#pragma once

#include <QRegularExpression>

#include "templateworkflowextractor.h"

// The ingredients of a recipe: one row per bullet under a heading that names the
// ingredients ("## Zutaten", "## Ingredients"), with its quantity and unit as detail.
class RecipeIngredientsWorkflow final : public TemplateWorkflowExtractor {
public:
    QString sectionTitle() const override;
    QList<WorkflowItem> extract(const QString& text) const override;

    // Quantity (group 1), optional unit (group 2) and name (group 3) of a bullet text.
    static const QRegularExpression& ingredientRegex();
};
