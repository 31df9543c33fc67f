#include "workflowdocumenttransforms.h"

#include "documents/markdowndocument.h"
#include "documents/metaendblockreplacer.h"
#include "documents/textedit.h"
#include "foundation/textrules.h"
#include "workspace/workspaceviewmodel.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Calls edit(line, number) for each line of the text as the line enumeration cuts them,
// by which the inspector's rows give their line (numbered from 1): LF, CR, NEL, U+2028
// and U+2029 end a line, CR LF ending one line only (so a CR LF document does not gain
// empty lines); a form feed or vertical tab stays inside its line. A final break leaves
// an empty last line. Each line keeps its own break, so an edit changes only the lines
// it rewrites, whatever their line ends.
template <typename Edit>
QString withEditedLines(const QString& text, Edit&& edit)
{
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    int number = 0;
    const auto take = [&](qsizetype end, qsizetype breakLength) {
        QString line = text.mid(start, end - start);
        edit(line, ++number);
        result += line;
        result += QStringView(text).mid(end, breakLength);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!TextRules::isLineBreak(c) || c == u'\v' || c == u'\f')
            continue;
        const qsizetype breakLength = c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
        take(i, breakLength);
        i += breakLength - 1;
        start = i + 1;
    }
    take(text.size(), 0);
    return result;
}

QString indentation(const QString& line)
{
    qsizetype n = 0;
    while (n < line.size() && (line.at(n) == u' ' || line.at(n) == u'\t'))
        ++n;
    return line.left(n);
}

using Target = std::shared_ptr<MarkdownDocument>;

// The document the edit goes to: the one given, else the current document.
Target targetOf(const WorkspaceViewModel& model, const Target& target)
{
    return target ? target : model.document();
}

// The change goes to the document as the edits of the lines it rewrites, offered to the
// editors that show it: one step of their undo history, the caret staying with its text.
// The document is modified while it differs from its saved state.
void commit(WorkspaceViewModel& model, const Target& document, const QString& before, const QString& after)
{
    if (after == before || !document || document->content() != before)
        return;
    if (!document->editContent(TextEdits::lineDifferences(before, after)))
        return;
    model.noteDocumentEdited(document);
    if (document == model.document())
        model.refreshDerivedState();
}

QString currentText(const Target& document)
{
    return document ? document->content() : QString();
}

std::optional<QString> renameWord(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::character: return QStringLiteral("CHAR");
    case MarkerKind::host: return QStringLiteral("HOST");
    case MarkerKind::speaker: return QStringLiteral("SPEAKER");
    case MarkerKind::party: return QStringLiteral("PARTEI");
    default: return std::nullopt;
    }
}

// Replaces every match by the text as it stands (no back-references).
QString replaceLiterally(const QString& line, const QRegularExpression& pattern, const QString& replacement)
{
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : pattern.globalMatch(line)) {
        out += QStringView(line).mid(from, m.capturedStart() - from);
        out += replacement;
        from = m.capturedEnd();
    }
    out += QStringView(line).mid(from);
    return out;
}

QString formatQuantity(double value)
{
    if (std::trunc(value) == value)
        return QString::asprintf("%.0f", value);
    return QString::asprintf("%g", value);
}

} // namespace

QString WorkflowDocumentTransforms::bulkRenamed(const QString& content, MarkerKind kind, const QString& oldLabel,
                                                const QString& newLabel)
{
    if (oldLabel.isEmpty() || newLabel.isEmpty() || oldLabel == newLabel)
        return content;
    const std::optional<QString> word = renameWord(kind);
    if (!word)
        return content;
    const QString prefix = *word + QStringLiteral(": ");
    const QRegularExpression wholeWord(QStringLiteral("(?<![A-ZÄÖÜa-zäöü])") + QRegularExpression::escape(oldLabel)
                                       + QStringLiteral("(?![A-ZÄÖÜa-zäöü])"));
    return withEditedLines(content, [&](QString& line, int) {
        const QString trimmed = TextRules::trimmedWhitespace(line);
        if (trimmed.startsWith(prefix) && QStringView(trimmed).mid(prefix.size()) == oldLabel)
            line = indentation(line) + prefix + newLabel;
        else if (wholeWord.isValid())
            line = replaceLiterally(line, wholeWord, newLabel);
    });
}

void WorkflowDocumentTransforms::bulkRenameMarker(WorkspaceViewModel& model, MarkerKind kind, const QString& oldLabel,
                                                  const QString& newLabel,
                                                  const std::shared_ptr<MarkdownDocument>& target)
{
    const Target document = targetOf(model, target);
    const QString before = currentText(document);
    commit(model, document, before, bulkRenamed(before, kind, oldLabel, newLabel));
}

QString WorkflowDocumentTransforms::scaled(const QString& content, double factor)
{
    if (!(factor > 0) || factor == 1 || !std::isfinite(factor))
        return content;
    static const QRegularExpression ingredient(QStringLiteral("^([\\s]*INGR:\\s*)(\\d+(?:[.,]\\d+)?)(\\s*)(.*)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return withEditedLines(content, [&](QString& line, int) {
        const QRegularExpressionMatch m = ingredient.match(line);
        if (!m.hasMatch())
            return;
        QString quantity = m.captured(2);
        quantity.replace(u',', u'.');
        // Only ASCII digits read; other scripts' digits leave the line as it is.
        bool ascii = true;
        for (QChar c : std::as_const(quantity))
            ascii = ascii && (c == u'.' || (c >= u'0' && c <= u'9'));
        bool ok = false;
        const double value = ascii ? quantity.toDouble(&ok) : 0;
        // A product too large for a number would be written as "inf": the line stays.
        if (!ok || !std::isfinite(value * factor))
            return;
        line = m.captured(1) + formatQuantity(value * factor) + m.captured(3) + m.captured(4);
    });
}

void WorkflowDocumentTransforms::scaleIngredients(WorkspaceViewModel& model, double factor,
                                                  const std::shared_ptr<MarkdownDocument>& target)
{
    const Target document = targetOf(model, target);
    const QString before = currentText(document);
    commit(model, document, before, scaled(before, factor));
}

QString WorkflowDocumentTransforms::withPricingTiers(const QString& content, const QList<PricingTier>& tiers)
{
    QString block;
    bool any = false;
    for (const PricingTier& tier : tiers) {
        if (TextRules::trimmedWhitespace(tier.name).isEmpty())
            continue;
        any = true;
        block += QStringLiteral("TIER: ") + tier.name + QStringLiteral(" \u2014 ") + tier.price + u'\n';
        for (const QString& feature : tier.features)
            if (!TextRules::trimmedWhitespace(feature).isEmpty())
                block += QStringLiteral("FEATURE: ") + feature + u'\n';
        block += u'\n';
    }
    if (!any)
        return content;
    block = TextRules::trimmedWhitespaceAndNewlines(block);

    static const QRegularExpression heading(QStringLiteral("^(##\\s*Pricing.*)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch m = heading.match(content); m.hasMatch()) {
        const qsizetype end = m.capturedEnd(1);
        return content.left(end) + QStringLiteral("\n\n") + block + u'\n' + content.mid(end);
    }
    // The meta block as the documents library knows it, hand-written openings included
    // (more blanks, another letter case, blanks after the marker, any line ends).
    const QString section = QStringLiteral("## Pricing\n\n") + block;
    if (const std::optional<qsizetype> meta = MetaEndBlockReplacer::firstOpening(content))
        return TextRules::trimmedWhitespaceAndNewlines(QStringView(content).left(*meta)) + QStringLiteral("\n\n")
            + section + QStringLiteral("\n\n") + content.mid(*meta);
    return TextRules::trimmedWhitespaceAndNewlines(content) + QStringLiteral("\n\n") + section + u'\n';
}

void WorkflowDocumentTransforms::applyPricingTiers(WorkspaceViewModel& model, const QList<PricingTier>& tiers,
                                                   const std::shared_ptr<MarkdownDocument>& target)
{
    const Target document = targetOf(model, target);
    const QString before = currentText(document);
    commit(model, document, before, withPricingTiers(before, tiers));
}

QString WorkflowDocumentTransforms::toggled(const QString& content, MarkerKind kind, int atLine)
{
    if (atLine < 1)
        return content;
    QString expected;
    QString replacement;
    switch (kind) {
    case MarkerKind::task:
        expected = QStringLiteral("TODO:");
        replacement = QStringLiteral("DONE:");
        break;
    case MarkerKind::taskDone:
        expected = QStringLiteral("DONE:");
        replacement = QStringLiteral("TODO:");
        break;
    default: return content;
    }
    return withEditedLines(content, [&](QString& line, int number) {
        if (number != atLine)
            return;
        const QString trimmed = TextRules::trimmedWhitespace(line);
        if (trimmed.startsWith(expected))
            line = indentation(line) + replacement + trimmed.mid(expected.size());
    });
}

void WorkflowDocumentTransforms::toggleMarker(WorkspaceViewModel& model, MarkerKind kind, int atLine,
                                              const std::shared_ptr<MarkdownDocument>& target)
{
    const Target document = targetOf(model, target);
    const QString before = currentText(document);
    commit(model, document, before, toggled(before, kind, atLine));
}
