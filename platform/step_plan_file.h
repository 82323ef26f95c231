// The plan file on disk, as the engine's run writes it and removes it (its
// text: step_plan_internal.h; reading a plan left behind: step_plan.h).
#pragma once

#include <string_view>

#include "platform/step_plan.h"

namespace plan_engine {

// Writes the plan under its temporary name, syncs it and puts it in place
// (over an older version of it when `replace` is set), then syncs its
// directory. The rename into place also tells how renames are made in that
// directory before the step's first change.
void WritePlanFile(const StepPlan& plan, std::string_view relatedDosName, bool replace);

// Removes the plan file and syncs its directory.
void DiscardPlanFile(const StepPlan& plan);

}  // namespace plan_engine
