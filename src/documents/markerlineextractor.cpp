/*
 * Walks a text line by line, collects the values behind marker words and turns them into workflow
 * rows. The work for one or many extractors is the same walk: a cheap search for the word before a
 * colon, then the pattern, then a tally per extractor. After the walk each tally is sorted by
 * count and its rows get a status, for which subnets are first compared with each other. An
 * extractor that can't be used still gets an empty result, so results and extractors line up by
 * index.
 */
#include "markerlineextractor.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "foundation/textrules.h"

namespace {

// "^\s*WORD:\s*(.+)$" over one line. The line enumeration leaves vertical tab and form
// feed inside a line; "(*ANY)" makes them end a line for ".", "^" and "$" as well, so
// a value stops before them and a marker may follow them.
QRegularExpression compileMarkerPattern(const QString& marker)
{
    // The marker is escaped, so a "." or "+" in it is matched literally.
    QRegularExpression pattern(QStringLiteral("(*ANY)^[\\s]*") + QRegularExpression::escape(marker)
                                   + QStringLiteral(":\\s*(.+)$"),
                               QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    pattern.optimize();
    return pattern;
}

// Whether the line holds the marker word directly before a colon, the least a marker
// line needs; most lines fail this without touching the pattern.
bool mayHoldMarker(QStringView line, qsizetype firstColon, QStringView marker)
{
    const qsizetype width = marker.size();
    // Tries each colon, not just the first: in "10:30 CHAR: x" the word stands before the second.
    // The pattern then turns that line down, as it wants the marker at the start. This check may
    // let too much through, but must not hold back a line the pattern would accept.
    for (qsizetype colon = firstColon; colon >= 0; colon = line.indexOf(u':', colon + 1))
        if (colon >= width && line.sliced(colon - width, width) == marker)
            return true;
    return false;
}

struct Tally {
    QString label;
    int count = 0;
    int firstLine = 0;
};

// The distinct values of one marker in order of first occurrence, keyed by their
// canonical form.
struct MarkerTally {
    QList<Tally> entries;
    // Holds positions in entries, so entries may only grow at its end while values are being
    // added.
    QHash<QString, qsizetype> indexByKey;

    void add(const QString& value, int lineNumber)
    {
        const QString key = TextRules::canonical(value);
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.cend()) {
            // A repeat only raises the count; the label and line number stay those of the first
            // occurrence.
            ++entries[*found].count;
            return;
        }
        indexByKey.insert(key, entries.size());
        entries.append({value, 1, lineNumber});
    }
};

WorkflowItemStatus statusFor(MarkerKind kind, int count, bool conflicting)
{
    // A character, host, speaker or party named just once gets a warning, so "Anna" with 1× is
    // flagged and with 2× is not. The conflicting flag matters for subnets alone.
    switch (kind) {
    case MarkerKind::character:
    case MarkerKind::host:
    case MarkerKind::speaker:
    case MarkerKind::party: return count == 1 ? WorkflowItemStatus::warning : WorkflowItemStatus::neutral;
    case MarkerKind::risk:
    case MarkerKind::task: return WorkflowItemStatus::warning;
    case MarkerKind::taskDone: return WorkflowItemStatus::success;
    case MarkerKind::subnet: return conflicting ? WorkflowItemStatus::error : WorkflowItemStatus::neutral;
    default: return WorkflowItemStatus::neutral;
    }
}

QList<WorkflowItem> makeItems(MarkerKind kind, QList<Tally> entries)
{
    QSet<QString> conflicts;
    if (kind == MarkerKind::subnet) {
        QStringList labels;
        labels.reserve(entries.size());
        for (const Tally& entry : entries)
            labels.append(entry.label);
        conflicts = MarkerLineExtractor::detectCIDRConflictLabels(labels);
    }
    // The sort has to be stable: entries arrive in order of first occurrence, and equal counts
    // must keep it. Counts of 1, 3 and 1 for A, B and C give B, A, C.
    std::stable_sort(entries.begin(), entries.end(), [](const Tally& a, const Tally& b) { return a.count > b.count; });
    QList<WorkflowItem> items;
    items.reserve(entries.size());
    for (const Tally& entry : entries)
        items.append(WorkflowItem::make(entry.label, QString::number(entry.count) + u'\u00D7', entry.firstLine,
                                        statusFor(kind, entry.count, conflicts.contains(entry.label)), kind));
    return items;
}

// A decimal integer with an optional sign and digits only, within 64 bits.
std::optional<qint64> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the most negative value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Stops before value * 10 - digit would fall below the minimum. For the digit 8 the limit
        // is -922337203685477580, which still reaches the smallest value; for 9 it is one higher,
        // so the same prefix is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart, so 9223372036854775808 without a minus
        // is refused instead of overflowing in the negation.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

MarkerLineExtractor::MarkerLineExtractor(const QString& marker, MarkerKind kind)
    : m_marker(marker)
    , m_kind(kind)
    , m_pattern(compileMarkerPattern(marker))
{
}

QList<WorkflowItem> MarkerLineExtractor::extract(const QString& text) const
{
    // There is one result per extractor, even when nothing matches, so the first element exists.
    return extractEach({*this}, text).constFirst();
}

QList<QList<WorkflowItem>> MarkerLineExtractor::extractEach(const QList<MarkerLineExtractor>& extractors,
                                                            const QString& text)
{
    const qsizetype count = extractors.size();
    QList<MarkerTally> tallies(count);
    QList<qsizetype> usable;
    // An empty marker would fit before any colon, and an invalid pattern can't match, so neither
    // takes part in the walk.
    for (qsizetype i = 0; i < count; ++i)
        if (extractors[i].m_pattern.isValid() && !extractors[i].m_marker.isEmpty())
            usable.append(i);

    if (!usable.isEmpty()) {
        const QStringView all(text);
        int lineNumber = 0;
        for (const TextRules::LineRange& range : TextRules::enumerateLineRanges(all)) {
            // Counted before any line is skipped, so numbering starts at 1 and includes lines
            // without a marker.
            ++lineNumber;
            const QStringView line = all.sliced(range.start, range.length);
            const qsizetype firstColon = line.indexOf(u':');
            if (firstColon < 0)
                continue;
            for (const qsizetype i : usable) {
                const MarkerLineExtractor& extractor = extractors[i];
                if (!mayHoldMarker(line, firstColon, extractor.m_marker))
                    continue;
                const QRegularExpressionMatch match = extractor.m_pattern.match(line);
                if (!match.hasMatch())
                    continue;
                const QString value = TextRules::trimmedWhitespace(match.capturedView(1));
                // When only blanks follow the colon, the pattern gives one blank back to the group
                // and still matches; the trimmed value is then empty and makes no row.
                if (!value.isEmpty())
                    tallies[i].add(value, lineNumber);
            }
        }
    }

    QList<QList<WorkflowItem>> results;
    results.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        results.append(makeItems(extractors[i].m_kind, std::move(tallies[i].entries)));
    return results;
}

QSet<QString> MarkerLineExtractor::detectCIDRConflictLabels(const QStringList& labels)
{
    QHash<QString, QStringList> labelsByNetwork;
    for (const QString& label : labels) {
        const QStringList pieces = label.split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() != 2)
            continue;
        QList<qint64> numbers;
        for (const QString& piece : pieces.constFirst().split(u'.', Qt::SkipEmptyParts))
            if (const auto number = parseDecimal(piece))
                numbers.append(*number);
        if (numbers.size() != 4)
            continue;
        const QString network =
            QString::number(numbers[0]) + u'.' + QString::number(numbers[1]) + u'.' + QString::number(numbers[2]);
        labelsByNetwork[network].append(label);
    }
    QSet<QString> conflicts;
    // A network with a single label is no conflict. makeItems passes distinct labels, so two
    // members there are two different values.
    for (const QStringList& members : std::as_const(labelsByNetwork))
        if (members.size() >= 2)
            for (const QString& label : members)
                conflicts.insert(label);
    return conflicts;
}
