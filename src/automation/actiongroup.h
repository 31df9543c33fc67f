#pragma once

#include <QList>
#include <QString>
#include <optional>

// The palette section of an action: five work phases and the installed skills. The
// string values are stored and compared exactly.
enum class ActionGroup { einsteigen, reinholen, strukturieren, rausgeben, analysieren, skills };

namespace ActionGroups {

// Every group, in palette order.
const QList<ActionGroup>& all();
QString stringValue(ActionGroup group);
// The group with exactly this string value (case-sensitive); none for any other text.
std::optional<ActionGroup> fromString(const QString& value);

} // namespace ActionGroups
