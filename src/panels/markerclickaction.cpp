/*
 * Two separate lookups by marker kind, one for the click's action and one for the header's hint;
 * neither consults the other.
 */
#include "markerclickaction.h"

namespace MarkerClickActions {

MarkerClickAction forKind(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::character:
    case MarkerKind::host:
    case MarkerKind::speaker:
    case MarkerKind::party: return MarkerClickAction::bulkRename;
    case MarkerKind::task:
    case MarkerKind::taskDone: return MarkerClickAction::toggleTask;
    case MarkerKind::tier: return MarkerClickAction::openPricingBuilder;
    case MarkerKind::ingredient: return MarkerClickAction::scaleIngredients;
    // A kind without a case of its own lands here, so a newly added one jumps to its line.
    default: return MarkerClickAction::jumpToLine;
    }
}

// A kind given its own action in forKind() must be listed here too, or its header shows no hint.
bool showsActionHint(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::scene:
    case MarkerKind::character:
    case MarkerKind::ingredient:
    case MarkerKind::tier:
    case MarkerKind::task:
    case MarkerKind::taskDone:
    case MarkerKind::tool:
    case MarkerKind::host:
    case MarkerKind::speaker:
    case MarkerKind::party: return true;
    default: return false;
    }
}

} // namespace MarkerClickActions
