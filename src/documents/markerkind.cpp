/*
 * Keeps one constant table row for each marker kind and answers questions about a kind from its
 * row: the raw text, the symbol and the key in the end block. The row is found by index alone,
 * which is why the table's order is checked at compile time. The list of all kinds is built from
 * the same rows, and the JSON functions go through the raw value in both directions, with bad
 * input reported as an error value.
 */
#include "markerkind.h"

#include <array>

namespace {

// The strings are literals with static storage, so the plain pointers stay valid for the whole run
// and the table can be a compile-time constant.
struct KindInfo {
    MarkerKind kind;
    const char16_t* raw;
    const char16_t* symbol;
    const char16_t* endBlockKey; // nullptr: none
};

// In case order; kindInfo() relies on the index being the case's value.
constexpr std::array<KindInfo, 37> kinds = {{
    {MarkerKind::scene, u"scene", u"film", u"scenes"},
    {MarkerKind::character, u"character", u"person.2", u"characters"},
    {MarkerKind::parenthesis, u"parenthesis", u"quote.bubble", u"parentheses"},
    {MarkerKind::transition, u"transition", u"arrow.right", u"transitions"},
    {MarkerKind::ingredient, u"ingredient", u"carrot", u"ingredients"},
    {MarkerKind::step, u"step", u"list.number", u"steps"},
    {MarkerKind::time, u"time", u"clock", nullptr},
    {MarkerKind::block, u"block", u"square.grid.2x2", u"blocks_filled"},
    {MarkerKind::risk, u"risk", u"exclamationmark.triangle", u"risks"},
    {MarkerKind::stage, u"stage", u"funnel", u"stages"},
    {MarkerKind::metric, u"metric", u"chart.bar", u"metrics_count"},
    {MarkerKind::kpi, u"kpi", u"target", u"kpis"},
    {MarkerKind::feature, u"feature", u"star", u"features"},
    {MarkerKind::tier, u"tier", u"layers", u"tiers"},
    {MarkerKind::task, u"task", u"square", u"tasks_open"},
    {MarkerKind::taskDone, u"taskDone", u"checkmark.square", u"tasks_done"},
    {MarkerKind::note, u"note", u"note.text", nullptr},
    {MarkerKind::tool, u"tool", u"wrench", u"tools"},
    {MarkerKind::boundary, u"boundary", u"lock.shield", u"boundaries"},
    {MarkerKind::memory, u"memory", u"brain", u"memories"},
    {MarkerKind::host, u"host", u"desktopcomputer", u"hosts"},
    {MarkerKind::subnet, u"subnet", u"network", u"subnets"},
    {MarkerKind::vlan, u"vlan", u"arrow.branch", u"vlans"},
    {MarkerKind::speaker, u"speaker", u"mic", u"speakers"},
    {MarkerKind::beat, u"beat", u"waveform", u"beats"},
    {MarkerKind::quote, u"quote", u"quote.opening", u"quotes"},
    {MarkerKind::cta, u"cta", u"hand.tap", u"ctas"},
    {MarkerKind::slide, u"slide", u"play.rectangle", u"slides"},
    {MarkerKind::headline, u"headline", u"textformat", u"headlines"},
    {MarkerKind::visual, u"visual", u"photo", u"visuals"},
    {MarkerKind::hero, u"hero", u"sparkles", u"heroes"},
    {MarkerKind::usp, u"usp", u"checkmark.seal", u"usps"},
    {MarkerKind::party, u"party", u"building.columns", u"parties"},
    {MarkerKind::clause, u"clause", u"doc.text", u"clauses"},
    {MarkerKind::citation, u"citation", u"text.quote", u"citations"},
    {MarkerKind::method, u"method", u"testtube.2", u"methods"},
    {MarkerKind::finding, u"finding", u"lightbulb", u"findings"},
}};

constexpr bool tableInCaseOrder()
{
    // A row left out of the initialiser would be zero-filled and read as scene, value 0, so it
    // fails this comparison at its index just as a misplaced row does.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (static_cast<std::size_t>(kinds[i].kind) != i)
            return false;
    // Catches cases at the end of the enum that have no row. finding stands for the last case, so
    // a case appended behind it has to take its place here.
    return static_cast<std::size_t>(MarkerKind::finding) + 1 == kinds.size();
}
static_assert(tableInCaseOrder(), "the kind table must list every case in case order");

const KindInfo& kindInfo(MarkerKind kind)
{
    // There is no range check: the argument must be a declared case, since a number cast from
    // elsewhere could index past the table.
    return kinds[static_cast<std::size_t>(kind)];
}

} // namespace

QString rawValue(MarkerKind kind)
{
    return QString::fromUtf16(kindInfo(kind).raw);
}

template <>
const QList<MarkerKind>& allCases<MarkerKind>()
{
    // Built on the first call and shared from then on; the language makes this initialisation
    // thread-safe, and the returned reference stays valid.
    static const QList<MarkerKind> cases = [] {
        QList<MarkerKind> list;
        list.reserve(qsizetype(kinds.size()));
        for (const KindInfo& info : kinds)
            list.append(info.kind);
        return list;
    }();
    return cases;
}

namespace MarkerKinds {

QString displayName(MarkerKind kind)
{
    return QStringLiteral("marker.") + rawValue(kind);
}

QString systemImage(MarkerKind kind)
{
    return QString::fromUtf16(kindInfo(kind).symbol);
}

std::optional<QString> endBlockKey(MarkerKind kind)
{
    const char16_t* key = kindInfo(kind).endBlockKey;
    // Tested before the conversion, because fromUtf16 turns a null pointer into a null QString,
    // which would pass for a key that is present.
    if (!key)
        return std::nullopt;
    return QString::fromUtf16(key);
}

OrderedJson toJson(MarkerKind kind)
{
    return OrderedJson(rawValue(kind));
}

JsonResult<MarkerKind> fromJson(const QJsonValue& value)
{
    // Checked first because toString() gives an empty string for numbers and objects, and the
    // error would then complain of an unknown value instead of the wrong type.
    if (!value.isString())
        return std::unexpected(JsonError{QStringLiteral("MarkerKind: expected a string")});
    if (auto kind = fromRawValue<MarkerKind>(value.toString()))
        return *kind;
    return std::unexpected(JsonError{QStringLiteral("MarkerKind: unknown value \"%1\"").arg(value.toString())});
}

} // namespace MarkerKinds
