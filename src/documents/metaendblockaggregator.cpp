/*
 * Computes the fields of a document's meta block from its text. The custom fields come in first
 * and lose the names the block writes itself; then the template's marker extractors run over the
 * text and their rows are grouped by kind. Each group yields one statistic, and some groups yield
 * further fields, such as total time, progress, conflicts or locations. Funnel templates also get
 * ratios computed from figures found directly in the text, without the markers. Counts and times
 * stop at the 64-bit limit instead of wrapping round.
 */
#include "metaendblockaggregator.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "foundation/textrules.h"
#include "markerextractorregistry.h"
#include "markerkind.h"

namespace MetaEndBlockAggregator {

namespace {

constexpr qint64 maxValue = std::numeric_limits<qint64>::max();

// Both arguments are at least zero; the sum stops at the largest value.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    // Compared by subtraction, because a + b could itself overflow before it was tested.
    return a > maxValue - b ? maxValue : a + b;
}

qint64 saturatingMultiply(qint64 a, qint64 factor)
{
    // factor must be above zero, since it is divided by; parseMinutes passes 60.
    return a > maxValue / factor ? maxValue : a * factor;
}

// ASCII digits only, within 64 bits.
std::optional<qint64> parseDigits(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const int digit = u - u'0';
        // Refuses a digit that would pass the maximum: before a final 7 the value may be up to
        // 922337203685477580, before a final 8 only up to 922337203685477579.
        if (value > (maxValue - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A decimal integer with an optional sign, within 64 bits.
std::optional<qint64> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    // This magnitude is one above the largest positive value, so parseDigits would refuse it; the
    // smallest number is therefore matched as text.
    if (negative && text == u"9223372036854775808")
        return std::numeric_limits<qint64>::min();
    const auto magnitude = parseDigits(text);
    if (!magnitude)
        return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

QRegularExpression compiled(const QString& pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

const QRegularExpression& minutesPattern()
{
    // The unit is optional: a bare number matches too, and parseMinutes counts it as minutes.
    static const QRegularExpression pattern = compiled(QStringLiteral("(\\d+)\\s*(h|min|m)?"));
    return pattern;
}

const QRegularExpression& funnelPattern()
{
    // The figure's group takes digits, dots and commas in any arrangement; parseFigure decides
    // later whether they make a number.
    static const QRegularExpression pattern = compiled(QStringLiteral(
        "(?i)(klicks?|clicks?|impressions?|conversions?|spend|customers?|signups?)\\s*[:=]\\s*([\\d.,]+)"));
    return pattern;
}

// The scene prefix of a screenplay heading. A prefix without its dot must end the word,
// so that INTERIOR or EXTRA keep their letters.
const QRegularExpression& scenePrefixPattern()
{
    // The double prefixes stand first. If INT were tried before them, "INT./EXT. CAR" would lose
    // only "INT." and keep "/EXT. CAR".
    static const QRegularExpression pattern =
        compiled(QStringLiteral("^\\s*(?:INT\\./EXT|EXT\\./INT|INT|EXT)(?:\\.|\\b)\\s*"));
    return pattern;
}

// The key a kind's statistic is written under.
QString fieldKey(MarkerKind kind)
{
    if (const auto key = MarkerKinds::endBlockKey(kind))
        return *key;
    // Reached by time and note, which have no key in the table and so become "times" and "notes".
    return rawValue(kind) + u's';
}

// The count a row carries in its detail ("3×"); 1 when it carries none.
qint64 itemCount(const WorkflowItem& item)
{
    if (!item.detail())
        return 1;
    // Works on a copy, as remove() changes the string in place. "3×" becomes "3"; a detail that
    // isn't a number counts as 1.
    const QString number = TextRules::trimmedWhitespace(QString(*item.detail()).remove(u'\u00D7'));
    return parseDecimal(number).value_or(1);
}

QStringList sortedLabels(const QList<WorkflowItem>& items)
{
    QStringList labels;
    labels.reserve(items.size());
    for (const WorkflowItem& item : items)
        labels.append(item.label());
    TextRules::sortStandard(labels);
    return labels;
}

QString perKindValue(MarkerKind kind, const QList<WorkflowItem>& items)
{
    // Kinds that name participants list each label with its count, as in "Anna(3), Ben(1)";
    // ingredients list labels only; the rest give just the number of rows.
    switch (kind) {
    case MarkerKind::character:
    case MarkerKind::host:
    case MarkerKind::speaker:
    case MarkerKind::party: {
        QList<WorkflowItem> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(), [](const WorkflowItem& a, const WorkflowItem& b) {
            return TextRules::lessStandard(a.label(), b.label());
        });
        QStringList entries;
        entries.reserve(sorted.size());
        for (const WorkflowItem& item : std::as_const(sorted))
            entries.append(item.label() + u'(' + QString::number(itemCount(item)) + u')');
        return entries.join(u", ");
    }
    case MarkerKind::ingredient: return sortedLabels(items).join(u", ");
    default: return QString::number(items.size());
    }
}

// Case folded under the user's locale, for the tool and boundary comparison.
QString folded(const QString& text)
{
    // Brought to canonical form first, so that two encodings of the same accented letter compare
    // as equal.
    return QLocale().toLower(TextRules::canonical(text));
}

QStringList conflictingTools(const QList<WorkflowItem>& tools, const QList<WorkflowItem>& boundaries)
{
    QStringList boundaryLabels;
    boundaryLabels.reserve(boundaries.size());
    for (const WorkflowItem& item : boundaries)
        boundaryLabels.append(folded(item.label()));
    QStringList conflicts;
    for (const WorkflowItem& item : tools) {
        const QString tool = folded(item.label());
        const bool collides =
            std::any_of(boundaryLabels.cbegin(), boundaryLabels.cend(), [&tool](const QString& boundary) {
                // Containment in either direction counts: the tool "Web Search" collides with the
                // boundary "web", and the tool "web" with the boundary "Web Search". Labels must
                // not be empty, as an empty string is contained in everything; the extractor drops
                // empty values.
                return tool.contains(boundary) || boundary.contains(tool);
            });
        if (collides)
            conflicts.append(item.label());
    }
    return conflicts;
}

// A funnel figure: dots are thousands separators, the comma is the decimal separator.
// Only ASCII digits with at most one decimal separator make a number.
std::optional<double> parseFigure(QStringView text)
{
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    bool separator = false;
    bool digit = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Dropped wherever it stands, so "1.234,50" is collected as "1234.50" and read as 1234.5.
        if (u == u'.')
            continue;
        if (u == u',') {
            if (separator)
                return std::nullopt;
            separator = true;
            ascii.push_back('.');
        } else if (u >= u'0' && u <= u'9') {
            digit = true;
            ascii.push_back(char(u));
        } else {
            return std::nullopt;
        }
    }
    // The pattern also lets through text such as "..." or ",", which holds no digit at all.
    if (!digit)
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the "." put in for the comma is always read as the decimal
    // point.
    const auto [end, error] =
        std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::fixed);
    // The whole text must be used up, and a number beyond the range of double is refused.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> canonicalFigure(const QString& name)
{
    // Keys are lower case, so callers lower the name first. Singular and plural share a figure,
    // "klicks" counts as clicks, and signups are filed under customers, where the later of the two
    // replaces the earlier.
    static const QHash<QString, QString> figures = {
        {u"klick"_qs, u"clicks"_qs},
        {u"klicks"_qs, u"clicks"_qs},
        {u"click"_qs, u"clicks"_qs},
        {u"clicks"_qs, u"clicks"_qs},
        {u"impression"_qs, u"impressions"_qs},
        {u"impressions"_qs, u"impressions"_qs},
        {u"conversion"_qs, u"conversions"_qs},
        {u"conversions"_qs, u"conversions"_qs},
        {u"spend"_qs, u"spend"_qs},
        {u"customer"_qs, u"customers"_qs},
        {u"customers"_qs, u"customers"_qs},
        {u"signup"_qs, u"customers"_qs},
        {u"signups"_qs, u"customers"_qs},
    };
    const auto found = figures.constFind(name);
    if (found == figures.cend())
        return std::nullopt;
    return *found;
}

// Two decimals with "." whatever the locale; nothing for a value too large to show.
std::optional<QString> twoDecimals(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Large enough for any finite double: the largest has 309 digits before the point, which with
    // sign, point and two decimals makes 313 characters.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    if (error != std::errc())
        return std::nullopt;
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

} // namespace

AggregatedMeta aggregate(const QString& content, const QString& templateID, Fields customFields)
{
    AggregatedMeta meta{templateID, QStringLiteral("1"), std::move(customFields)};
    // The record holds the template and its version in members of their own, and the time of the
    // update is handed to the serializer separately, so custom fields must not carry these names.
    meta.fields.remove(QStringLiteral("template"));
    meta.fields.remove(QStringLiteral("template_version"));
    meta.fields.remove(QStringLiteral("last_updated"));
    // Clears the statistics taken over from an earlier block. Without this, "scenes" would keep
    // its old count after the last scene marker had been deleted.
    for (const MarkerKind kind : allCases<MarkerKind>())
        if (const auto key = MarkerKinds::endBlockKey(kind))
            meta.fields.remove(*key);

    const QList<MarkerLineExtractor>* extractors = MarkerExtractorRegistry::markers(templateID);
    // Remembers the order in which kinds first turn up, because iterating over the hash would give
    // no dependable order for the fields.
    QList<MarkerKind> kindOrder;
    QHash<MarkerKind, QList<WorkflowItem>> groups;
    // A template without registered extractors gives a null pointer; the groups then stay empty
    // and the marker fields below are left out.
    if (extractors) {
        for (const QList<WorkflowItem>& items : MarkerLineExtractor::extractEach(*extractors, content)) {
            for (const WorkflowItem& item : items) {
                if (!item.markerKind())
                    continue;
                const MarkerKind kind = *item.markerKind();
                if (!groups.contains(kind))
                    kindOrder.append(kind);
                // Several extractors may share a kind; their rows are joined here and give one
                // field together.
                groups[kind].append(item);
            }
        }
    }

    for (const MarkerKind kind : std::as_const(kindOrder))
        meta.fields.insert(fieldKey(kind), perKindValue(kind, groups.value(kind)));

    if (groups.contains(MarkerKind::time)) {
        qint64 total = 0;
        for (const WorkflowItem& item : groups.value(MarkerKind::time))
            total = saturatingAdd(total, parseMinutes(item.label()));
        // Times without a readable number add nothing, and a total of zero writes no field.
        if (total > 0)
            meta.fields.insert(QStringLiteral("total_time"), formatTotalTime(total));
    }

    const qint64 open = groups.value(MarkerKind::task).size();
    const qint64 done = groups.value(MarkerKind::taskDone).size();
    // Also keeps the division below from dividing by zero.
    if (open + done >= 1) {
        const qint64 all = open + done;
        // Adding half the divisor before the integer division does the rounding: 1 of 3 gives 203
        // / 6 = 33, 2 of 3 gives 403 / 6 = 67, and 1 of 8 gives 208 / 16 = 13.
        const qint64 percent = (200 * done + all) / (2 * all); // nearest, halves up
        meta.fields.insert(QStringLiteral("progress"), QString::number(percent) + u'%');
    }

    if (groups.contains(MarkerKind::tool) && groups.contains(MarkerKind::boundary)) {
        const QStringList conflicts =
            conflictingTools(groups.value(MarkerKind::tool), groups.value(MarkerKind::boundary));
        if (!conflicts.isEmpty())
            meta.fields.insert(QStringLiteral("conflicts"), conflicts.join(u", "));
    }

    if (groups.contains(MarkerKind::subnet)) {
        QStringList subnets;
        for (const WorkflowItem& item : groups.value(MarkerKind::subnet))
            subnets.append(item.label());
        // The rows arrive by falling count, so the subnet named as the first of a network is the
        // one used most, not necessarily the one highest in the text.
        const QStringList conflicts = findCIDRConflicts(subnets);
        if (!conflicts.isEmpty())
            meta.fields.insert(QStringLiteral("cidr_conflicts"), conflicts.join(u", "));
    }

    if (templateID == u"marketing-funnel" || templateID == u"marketing-funnel-de") {
        const QHash<QString, QString> metrics = computeFunnelMetrics(content);
        if (!metrics.isEmpty()) {
            QStringList entries;
            for (auto it = metrics.cbegin(); it != metrics.cend(); ++it)
                entries.append(it.key() + u'=' + it.value());
            // A QHash iterates in an order that can change from run to run; sorting keeps the
            // field the same for the same figures.
            TextRules::sortStandard(entries);
            meta.fields.insert(QStringLiteral("computed_metrics"), entries.join(u", "));
        }
    }

    if (groups.contains(MarkerKind::scene)) {
        const QStringList locations = extractLocations(groups.value(MarkerKind::scene));
        if (!locations.isEmpty())
            meta.fields.insert(QStringLiteral("locations"), locations.join(u", "));
    }

    return meta;
}

qint64 parseMinutes(QStringView text)
{
    const QRegularExpression& pattern = minutesPattern();
    if (!pattern.isValid())
        return 0;
    // The pattern knows only lower-case units, so "2H" has to be lowered before it can count as
    // hours.
    const QString lowered = text.toString().toLower();
    qint64 total = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(lowered);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const auto number = parseDigits(match.capturedView(1));
        // \d also matches digits of other scripts, which parseDigits refuses, as it does a number
        // beyond 64 bits; such a number is passed over and the rest still count.
        if (!number)
            continue;
        // Only the first letter of a longer word is captured, which is enough: "2 hours 15
        // minutes" gives 2 * 60 + 15 = 135.
        const bool hours = match.hasCaptured(2) && match.capturedView(2).startsWith(u'h');
        total = saturatingAdd(total, hours ? saturatingMultiply(*number, 60) : *number);
    }
    return total;
}

QString formatTotalTime(qint64 minutes)
{
    // 45 gives "45 min", 120 gives "2h" and 135 gives "2h 15min"; only the form below an hour has
    // a space before the unit.
    if (minutes <= 59)
        return QString::number(minutes) + QStringLiteral(" min");
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + u'h';
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QStringLiteral("min");
}

QStringList findCIDRConflicts(const QStringList& subnets)
{
    // Keeps the first label of each network, and each later one is paired with it. Three subnets
    // A, B and C in one network give "A ↔ B" and "A ↔ C", but not "B ↔ C".
    QHash<QString, QString> firstByNetwork;
    QStringList conflicts;
    for (const QString& label : subnets) {
        const QStringList pieces = label.split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() != 2)
            continue;
        QList<qint64> numbers;
        for (const QString& piece : pieces.constFirst().split(u'.', Qt::SkipEmptyParts))
            if (const auto number = parseDecimal(piece))
                numbers.append(*number);
        if (numbers.size() != 4)
            continue;
        // The network is made of the first three numbers, the same rule detectCIDRConflictLabels
        // uses for the row status; the two have to change together or the rows and this field
        // would disagree.
        const QString network =
            QString::number(numbers[0]) + u'.' + QString::number(numbers[1]) + u'.' + QString::number(numbers[2]);
        const auto first = firstByNetwork.constFind(network);
        if (first != firstByNetwork.cend())
            conflicts.append(*first + QStringLiteral(" \u2194 ") + label);
        else
            firstByNetwork.insert(network, label);
    }
    return conflicts;
}

QHash<QString, QString> computeFunnelMetrics(const QString& content)
{
    const QRegularExpression& pattern = funnelPattern();
    if (!pattern.isValid())
        return {};

    QHash<QString, double> figures;
    for (const QString& line : TextRules::newlineSplit(content)) {
        QRegularExpressionMatchIterator matches = pattern.globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // The pattern ignores case while the table's keys are lower case.
            const auto figure = canonicalFigure(match.captured(1).toLower());
            const auto value = parseFigure(match.capturedView(2));
            if (figure && value)
                figures.insert(*figure, *value);
        }
    }

    QHash<QString, QString> metrics;
    const auto ratio = [&figures](const QString& numerator, const QString& denominator,
                                  double factor) -> std::optional<QString> {
        if (!figures.contains(numerator) || !figures.contains(denominator))
            return std::nullopt;
        const double divisor = figures.value(denominator);
        // Written as a negation so that zero and NaN are both turned away.
        if (!(divisor > 0))
            return std::nullopt;
        // 1200 clicks on 40000 impressions give 1200 / 40000 * 100, shown as "3.00". A quotient
        // too large for a double becomes infinite, and twoDecimals then yields nothing.
        return twoDecimals(figures.value(numerator) / divisor * factor);
    };
    if (const auto ctr = ratio(u"clicks"_qs, u"impressions"_qs, 100))
        metrics.insert(QStringLiteral("CTR"), *ctr + u'%');
    if (const auto cr = ratio(u"conversions"_qs, u"clicks"_qs, 100))
        metrics.insert(QStringLiteral("CR"), *cr + u'%');
    if (const auto cac = ratio(u"spend"_qs, u"customers"_qs, 1))
        metrics.insert(QStringLiteral("CAC"), *cac);
    return metrics;
}

QStringList extractLocations(const QList<WorkflowItem>& scenes)
{
    const QRegularExpression& prefix = scenePrefixPattern();
    QStringList locations;
    QSet<QString> seen;
    for (const WorkflowItem& item : scenes) {
        QStringView rest(item.label());
        const QRegularExpressionMatch match = prefix.match(rest);
        // A heading without a prefix is kept whole and still gives a location.
        if (match.hasMatch())
            rest = rest.sliced(match.capturedEnd(0));
        const QString trimmed = TextRules::trimmedWhitespace(rest);
        const QStringList pieces = trimmed.split(u'-', Qt::SkipEmptyParts);
        // The location is the part before the first hyphen: "INT. KITCHEN - DAY" gives "KITCHEN".
        // Text made of hyphens alone has no pieces, so it is used as it stands.
        const QString location =
            (pieces.isEmpty() ? trimmed : TextRules::trimmedWhitespace(pieces.constFirst())).toUpper();
        if (location.isEmpty())
            continue;
        // Taken after the change to upper case, so "Kitchen" and "KITCHEN" are one location.
        const QString key = TextRules::canonical(location);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        locations.append(location);
    }
    TextRules::sortStandard(locations);
    return locations;
}

} // namespace MetaEndBlockAggregator
