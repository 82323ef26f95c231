// Taking the user ID file for a run: the lock of the directory that holds it
// (the current one), exclusive for a program that changes the file, shared
// for one that only reads it, and, for a program that changes it, a plan that
// a run cut short left behind (lastid's exchange of ids.bbs and its new file).
#pragma once

#include "platform/host_lock.h"

// The plan file of the user file's steps, beside it.
inline constexpr const char* kUserPlanName = "ids.pln";

// Takes the user file. When another program holds it, writes one line and
// ends the run with status 1. With `completePlan`, a plan left behind is
// completed (or found impossible), its line written, and the run ends with
// status 1: the step that was asked for is not carried out, so that it is
// asked again on the file as it now is. The lock lasts until the run ends.
void TakeUserFile(LockMode mode, bool completePlan);
