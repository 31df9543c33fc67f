/*
 * Walks the note's lines once and turns the bullets of the ingredients sections into rows. Each
 * heading switches collecting on or off for the lines after it, and each bullet collected is split
 * by ingredientRegex() into a label and a detail, keeping its line number.
 */
#include "recipeingredientsworkflow.h"

#include "foundation/textrules.h"
#include "workflowlines.h"

QString RecipeIngredientsWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.recipe.ingredients");
}

const QRegularExpression& RecipeIngredientsWorkflow::ingredientRegex()
{
    // "250 g Mehl" gives "250", "g" and "Mehl". White space must follow the unit, so the "l" in "2
    // large eggs" is not taken for litres: the unit stays empty and the name is "large eggs".
    static const QRegularExpression regex(
        QStringLiteral("^(\\d+(?:[,.]\\d+)?)\\s*(g|kg|ml|l|EL|TL|Stk|tsp|tbsp|cup|pc|pcs|Stück)?\\s+(.+)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

QList<WorkflowItem> RecipeIngredientsWorkflow::extract(const QString& text) const
{
    const QRegularExpression& regex = ingredientRegex();
    if (!regex.isValid())
        return {};

    QList<WorkflowItem> rows;
    bool inIngredients = false;
    for (const WorkflowLines::NumberedLine& numbered : WorkflowLines::splitNumbered(text)) {
        const QString line = TextRules::trimmedWhitespace(numbered.text);
        if (const auto heading = WorkflowLines::sectionHeading(line)) {
            const QString lower = WorkflowLines::lowered(*heading);
            // A heading with neither word ends the section; a later one with either word starts
            // collecting again.
            inIngredients = lower.contains(u"zutaten") || lower.contains(u"ingredients");
            continue;
        }
        if (!inIngredients)
            continue;
        const auto bullet = WorkflowLines::bulletText(line);
        if (!bullet)
            continue;

        // The quantity stays text: it is shown as written, never computed with.
        QString label = *bullet;
        QStringList detailParts;
        const QRegularExpressionMatch match = regex.match(*bullet);
        // A bullet without a leading quantity, such as "Salz", keeps its whole text as the label
        // and has no detail.
        if (match.hasMatch()) {
            detailParts << match.captured(1);
            if (match.hasCaptured(2))
                detailParts << match.captured(2);
            label = match.captured(3);
        }
        const std::optional<QString> detail =
            detailParts.isEmpty() ? std::nullopt : std::optional<QString>(detailParts.join(u' '));
        rows.append(WorkflowItem::make(label, detail, numbered.lineNumber, WorkflowItemStatus::neutral));
    }
    return rows;
}
