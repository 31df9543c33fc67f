#pragma once

// The skill browser as the window's hosted sheet, over the shared platform client's
// skill catalogue and the shared skill store. Registered once; later calls do nothing.
namespace SkillSheets {
void registerViews();
}
