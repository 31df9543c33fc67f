#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include "workflowitem.h"

// The fields of a template-bound document's meta block: one statistic per marker kind
// the template's marker lines find in the text, figures derived from them for some
// templates, and the custom fields the user keeps in the block. Pure functions of their
// arguments, the marker table and the user's locale; any thread.
namespace MetaEndBlockAggregator {

using Fields = QHash<QString, QString>;

struct AggregatedMeta {
    QString templateID; // exactly as passed to aggregate
    QString templateVersion; // always "1"
    Fields fields; // unordered; the serializer sorts the keys

    bool operator==(const AggregatedMeta&) const = default;
};

// The record for the content of a document bound to templateID. customFields (from the
// old block) are carried over without the keys the block writes itself; a computed
// value replaces a custom one of the same key.
AggregatedMeta aggregate(const QString& content, const QString& templateID, Fields customFields);

// The minutes a time value names: every run of digits counts, "h" after it makes hours,
// anything else minutes ("1h 30min" is 90, "1.5h" is 301). Runs that are not ASCII
// digits or exceed 64 bits are skipped; the sum stops at the largest 64-bit value.
qint64 parseMinutes(QStringView text);

// "45 min", "2h" or "1h 30min".
QString formatTotalTime(qint64 minutes);

// "first ↔ later" for every subnet value that shares its network (the first three
// numbers of the address) with an earlier one, in order.
QStringList findCIDRConflicts(const QStringList& subnets);

// "CTR", "CR" and "CAC" as far as the click, impression, conversion, spend and
// customer figures in the text allow, with two decimals ("2.50%", "30.00").
QHash<QString, QString> computeFunnelMetrics(const QString& content);

// The distinct locations of the scene rows ("INT. KITCHEN - NIGHT" gives KITCHEN), in
// upper case and sorted.
QStringList extractLocations(const QList<WorkflowItem>& scenes);

} // namespace MetaEndBlockAggregator
