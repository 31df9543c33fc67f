#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include "actiongroup.h"
#include "actionparam.h"
#include "actionprecondition.h"

// One palette action. Its identity is its id: two actions with the same id are equal
// and hash alike whatever their other fields hold.
struct ScriptAction {
    QString id;
    ActionGroup group = ActionGroup::einsteigen;
    QString title;
    QString outcomeHint;
    QString symbol; // symbol name, shown through the icon table
    QString detail;
    QList<ActionParam> params; // asked for before the run, in display order
    ActionPrecondition precondition = ActionPrecondition::none;

    bool operator==(const ScriptAction& other) const { return id == other.id; }
};

inline size_t qHash(const ScriptAction& action, size_t seed = 0) noexcept
{
    return qHash(action.id, seed);
}
