// The disk as the plan engine sees it: what a name stands for now, the
// content of a file, the bytes of a region, and whether what a name stands
// for agrees with what a plan expects there. Shared by the engine's own files
// (step_plan_*.cpp); the steps use step_plan.h. Every lookup or read that fails
// otherwise than by absence ends the run through the I/O error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_hash.h"
#include "platform/step_plan.h"

namespace plan_engine {

// The key a name is known by in a plan: names are compared without regard to case.
std::string KeyOf(std::string_view dosName);

// A file whose content the plan tracks is known by that content; any other
// by its inode.
bool Agrees(const PlanIdentity& planned, const PlanIdentity& disk);

// The content of the file at a name; false when it cannot be opened for
// reading (gone).
bool ContentAt(std::string_view dosName, FileContent& content);

// What a name stands for now, its content too when `withContent` is set (a
// file that does not open for reading then has the content of an empty file);
// `path`, when given, gets its Linux path (the name as built in its directory
// when it is not there).
PlanIdentity IdentityOnDisk(std::string_view dosName, bool withContent, std::string* path = nullptr);

// The bytes of a file in [offset, offset + n) that are there (fewer at its end).
std::vector<std::uint8_t> BytesAt(std::string_view dosName, std::int64_t offset, std::size_t n, bool& present);

// Whether each byte of the region on disk is the old byte or the new one (a
// write done, not done, or cut half-way), the region running to the file's end.
bool RegionIsOldOrNew(const PlanAction& write, const std::vector<std::uint8_t>& disk);

void RemoveIfPresent(std::string_view dosName);

}  // namespace plan_engine
