#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"

// The kind of a marker line ("SCENE: ...", "TODO: ...") in a template-bound document.
// The order of the cases is the order of allCases and of every walk over all kinds.
// The raw value of each case is its name, taskDone with its capital letter.
enum class MarkerKind {
    scene,
    character,
    parenthesis,
    transition,
    ingredient,
    step,
    time,
    block,
    risk,
    stage,
    metric,
    kpi,
    feature,
    tier,
    task,
    taskDone,
    note,
    tool,
    boundary,
    memory,
    host,
    subnet,
    vlan,
    speaker,
    beat,
    quote,
    cta,
    slide,
    headline,
    visual,
    hero,
    usp,
    party,
    clause,
    citation,
    method,
    finding,
};

QString rawValue(MarkerKind kind);
template <>
const QList<MarkerKind>& allCases<MarkerKind>();

inline size_t qHash(MarkerKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

// fromRawValue<MarkerKind>(text) gives the kind whose raw value equals the text exactly.
namespace MarkerKinds {

// The localisation key of the kind's display name: "marker." followed by the raw value.
QString displayName(MarkerKind kind);
// The symbol shown beside the kind's rows; IconTable turns it into an icon.
QString systemImage(MarkerKind kind);
// The key of the kind's field in the meta block; time and note have none.
std::optional<QString> endBlockKey(MarkerKind kind);

// The JSON form: the raw value as a bare string, read back only on an exact match.
OrderedJson toJson(MarkerKind kind);
JsonResult<MarkerKind> fromJson(const QJsonValue& value);

} // namespace MarkerKinds
