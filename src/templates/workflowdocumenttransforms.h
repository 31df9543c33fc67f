#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "documents/markerkind.h"

class MarkdownDocument;
class WorkspaceViewModel;

// One tier of a pricing table as the pricing-tier sheet hands it on: the name and the
// price as typed, and one text per feature line.
struct PricingTier {
    QString name;
    QString price;
    QStringList features;
    bool operator==(const PricingTier&) const = default;
};

// The edits that the workflow sheets drive in a document of the window (the given one,
// else the current document): a marker
// label renamed everywhere, ingredient quantities scaled, pricing tiers written under
// the pricing heading, a task line ticked off or reopened. Each reads the current text, builds the new one and, when it
// differs, commits it as one edit (the document modified, the window dirty, the
// derived state refreshed); an edit that finds nothing to change leaves the document
// untouched and unmarked. Nothing is reported to the user. The text forms are pure
// functions, for the tests. Main thread only.
namespace WorkflowDocumentTransforms {

// Renames a character, host, speaker or party ("CHAR", "HOST", "SPEAKER", "PARTEI"):
// the marker lines whose label is exactly oldLabel get newLabel; every other line gets
// newLabel for each whole-word occurrence of oldLabel (letters A-Z, a-z and the German
// umlauts bound a word), inserted literally. Nothing for an empty or equal label or
// another kind.
void bulkRenameMarker(WorkspaceViewModel& model, MarkerKind kind, const QString& oldLabel, const QString& newLabel,
                      const std::shared_ptr<MarkdownDocument>& target = {});
QString bulkRenamed(const QString& content, MarkerKind kind, const QString& oldLabel, const QString& newLabel);

// Multiplies the first quantity after "INGR:" on every ingredient line (a comma counts
// as a decimal point; the result is written with a point, "%g" with a fraction, "%.0f"
// without); a line whose product is too large for a number stays as it is. Nothing
// unless the factor is finite, greater than 0 and not 1.
void scaleIngredients(WorkspaceViewModel& model, double factor, const std::shared_ptr<MarkdownDocument>& target = {});
QString scaled(const QString& content, double factor);

// Writes "TIER: name — price" and "FEATURE: ..." lines for the tiers with a name,
// directly under the first "## Pricing" heading, else in a new "## Pricing" section
// before the meta block, else at the end. Nothing when no tier has a name.
void applyPricingTiers(WorkspaceViewModel& model, const QList<PricingTier>& tiers,
                       const std::shared_ptr<MarkdownDocument>& target = {});
QString withPricingTiers(const QString& content, const QList<PricingTier>& tiers);

// Turns the task line at the given line (counted from 1, CR LF ending one line, as the
// marker-line extractor numbers its items) from "TODO:" into "DONE:" for a task, or
// back for a done task; the indentation stays, trailing white space goes. Nothing for
// another kind, a line out of range or a line without the expected marker.
void toggleMarker(WorkspaceViewModel& model, MarkerKind kind, int atLine,
                  const std::shared_ptr<MarkdownDocument>& target = {});
QString toggled(const QString& content, MarkerKind kind, int atLine);

} // namespace WorkflowDocumentTransforms
