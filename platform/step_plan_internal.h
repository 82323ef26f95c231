// The parts of the plan engine that only its tests look at: the plan file's
// text, the plan's single changes on names, and the matching of a plan's
// points against a disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/step_plan.h"

// The plan file's bytes, and the plan they hold; false for bytes that are not
// a whole plan (a plan cut short while it was written: its step never began).
// A whole plan of the older format decodes with `oldFormat` set and its step
// and boards only.
std::string EncodePlan(const StepPlan& plan);
bool DecodePlan(std::string_view bytes, StepPlan& plan);

// The plan's actions as single changes on names. An exchange is done by one
// call where the file system can; elsewhere it is three changes that never
// leave the first name without a file: the first file gets a second name, the
// temporary one (a hard link, or a copy where links are refused), the second
// file replaces the first name, and the temporary name becomes the second.
struct PlanPrimitive {
  enum Kind : std::uint8_t { kRemove, kRename, kCopy, kWrite, kUpdate, kKeepAside, kReplace } kind = kRemove;
  std::size_t action = 0;  // the action it belongs to
  int exchangePart = -1;   // 0, 1, 2 for the changes of an exchange
  std::string from;        // remove, write: the name; rename, copy: the source
  std::string to;
};
std::vector<PlanPrimitive> FlattenPlan(const StepPlan& plan);

// The disk as the matching sees it. `identity` gives what a name stands for
// now, its content too when `withContent` is set; `torn` tells whether the
// file of a write that tracks the whole file holds, where the write goes, a
// mix of the old and the new bytes and elsewhere what the write leaves.
struct DiskView {
  PlanIdentity (*identity)(std::string_view dosName, bool withContent, void* context) = nullptr;
  bool (*torn)(const PlanAction& write, void* context) = nullptr;
  void* context = nullptr;
};

// The point of a plan that the disk shows: the number of single changes done
// (an exchange counts as three renames), or -1 when none matches. At that
// point the next write may have been cut half-way (`torn`), or a rename done
// as a link and an unlink cut between the two (`linkLeft`: the old name is
// still a second name of the file). For a plan that matches no point,
// `differing` is a name that differs at the point closest to the disk.
struct PlanMatch {
  long done = -1;
  bool torn = false;
  bool linkLeft = false;
  std::string differing;
};
PlanMatch MatchPlanProgress(const StepPlan& plan, const DiskView& disk);
