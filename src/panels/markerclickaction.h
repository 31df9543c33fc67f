#pragma once

#include "documents/markerkind.h"

// What a click on a row of the inspector's marker section does, by the kind of the
// row's group alone.
enum class MarkerClickAction {
    bulkRename, // character, host, speaker, party: rename the label everywhere
    toggleTask, // task, taskDone: switch the line between open and done
    openPricingBuilder, // tier
    scaleIngredients, // ingredient
    jumpToLine, // every other kind
};

namespace MarkerClickActions {

MarkerClickAction forKind(MarkerKind kind);

// Whether the group's header carries the "(Klick = Aktion)" hint: scene, character,
// ingredient, tier, task, taskDone, tool, host, speaker and party. Scene and tool jump
// to the line like the kinds without the hint.
bool showsActionHint(MarkerKind kind);

} // namespace MarkerClickActions
