/*
 * Holds the fixed order of the action groups and the conversion between a group and its string
 * value. fromString() searches all() by way of stringValue(), so a new group needs an entry in
 * both to be found again.
 */
#include "actiongroup.h"

namespace ActionGroups {

const QList<ActionGroup>& all()
{
    static const QList<ActionGroup> groups = {ActionGroup::einsteigen,    ActionGroup::reinholen,
                                              ActionGroup::strukturieren, ActionGroup::rausgeben,
                                              ActionGroup::analysieren,   ActionGroup::skills};
    return groups;
}

QString stringValue(ActionGroup group)
{
    switch (group) {
    case ActionGroup::einsteigen: return QStringLiteral("einsteigen");
    case ActionGroup::reinholen: return QStringLiteral("reinholen");
    case ActionGroup::strukturieren: return QStringLiteral("strukturieren");
    case ActionGroup::rausgeben: return QStringLiteral("rausgeben");
    case ActionGroup::analysieren: return QStringLiteral("analysieren");
    case ActionGroup::skills: return QStringLiteral("skills");
    }
    // Reached only by a value outside the enumeration, which gives an empty text.
    return {};
}

std::optional<ActionGroup> fromString(const QString& value)
{
    for (ActionGroup group : all())
        if (stringValue(group) == value)
            return group;
    return std::nullopt;
}

} // namespace ActionGroups
