// Drafting a plan: each action as the step draws it, with what every name it
// touches will stand for once the actions so far are done.
#include <algorithm>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/linux_path.h"
#include "platform/run_end.h"
#include "platform/step_plan.h"
#include "platform/step_plan_disk.h"
#include "platform/text_map.h"

using plan_engine::ContentAt;
using plan_engine::IdentityOnDisk;

PlanDraft StartPlan(std::string_view planFile, std::string_view step, std::vector<long> boards) {
  PlanDraft draft;
  draft.plan.file = std::string(planFile);
  draft.plan.step = std::string(step);
  draft.plan.boards = std::move(boards);
  return draft;
}

namespace {

// What the draft answers for a file the step makes.
constexpr PlanDraft::Name::Found kMadeFile{true, false, true, false};

// An action on names as built (empty where it has none).
PlanAction NewAction(PlanAction::Op op, std::string_view name, std::string_view target = {},
                     std::string_view temp = {}) {
  PlanAction a;
  a.op = op;
  a.name = std::string(name);
  a.target = std::string(target);
  a.temp = std::string(temp);
  return a;
}

// The draft's record of a name, looked up on disk the first time.
PlanDraft::Name& DraftName(PlanDraft& draft, std::string_view dosName) {
  UpperText key(dosName);
  auto it = draft.names.find(key.View());
  if (it == draft.names.end()) {
    PlanDraft::Name name;
    name.identity = IdentityOnDisk(dosName, false, &name.path);
    it = draft.names.emplace(std::string(key.View()), std::move(name)).first;
  }
  return it->second;
}

}  // namespace

NameProbe LookAtName(PlanDraft& draft, std::string_view dosName, bool testOpen) {
  UpperText key(dosName);
  auto it = draft.names.find(key.View());
  if (it == draft.names.end() || it->second.look == PlanDraft::Name::kNotLooked ||
      (it->second.look == PlanDraft::Name::kLooked && testOpen)) {
    NameProbe probe = ProbeName(dosName, testOpen);
    if (it == draft.names.end()) {
      PlanDraft::Name name;
      if (probe.identified) name.identity = {PlanIdentity::kFile, probe.inode, {}};
      name.path = std::move(probe.path);
      it = draft.names.emplace(std::string(key.View()), std::move(name)).first;
    }
    it->second.look = testOpen ? PlanDraft::Name::kSettled : PlanDraft::Name::kLooked;
    it->second.found = {probe.isFile, probe.isDirectory, probe.openable, probe.refusesChange};
  }
  const PlanDraft::Name& name = it->second;
  NameProbe answer;
  answer.exists = name.identity.kind != PlanIdentity::kAbsent;
  answer.isFile = name.found.isFile;
  answer.isDirectory = name.found.isDirectory;
  answer.openable = name.found.openable;
  answer.path = name.path;
  answer.identified = name.identity.kind == PlanIdentity::kFile;
  answer.inode = name.identity.inode;
  answer.refusesChange = name.found.refusesChange;
  return answer;
}

int DirectoryErrorOf(PlanDraft& draft, const NameProbe& found) {
  std::string directory = LinuxDirectoryOf(found.path);
  auto it = draft.directoryErrors.find(directory);
  if (it == draft.directoryErrors.end()) {
    it = draft.directoryErrors.emplace(directory, DirectoryChangeError(directory)).first;
  }
  return it->second;
}

void PlanRemove(PlanDraft& draft, std::string_view dosName) {
  PlanAction a = NewAction(PlanAction::kRemove, dosName);
  PlanDraft::Name& name = DraftName(draft, dosName);
  a.nameBefore = name.identity;
  if (name.identity.kind == PlanIdentity::kFile) a.namePath = name.path;
  name.identity = {};  // its path keeps telling the directory
  name.look = PlanDraft::Name::kSettled;
  name.found = {};
  draft.plan.actions.push_back(std::move(a));
}

void PlanRename(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName, bool mayGiveUp) {
  PlanAction a = NewAction(PlanAction::kRename, fromDosName, toDosName);
  a.mayGiveUp = mayGiveUp;
  // References into the draft stay valid as names are added to it.
  PlanDraft::Name& from = DraftName(draft, fromDosName);
  PlanDraft::Name& to = DraftName(draft, toDosName);
  a.nameBefore = from.identity;
  if (from.identity.kind == PlanIdentity::kFile && !from.path.empty() && to.identity.kind == PlanIdentity::kAbsent &&
      !to.path.empty()) {
    // Spelled as the rename will spell it: the target is not there then.
    a.namePath = from.path;
    a.targetPath = CreationPathIn(LinuxDirectoryOf(to.path), toDosName, from.path);
  }
  std::string fromPath = from.path;
  to = {a.nameBefore, a.targetPath, PlanDraft::Name::kSettled, from.found};
  from = {{}, std::move(fromPath), PlanDraft::Name::kSettled, {}};
  draft.plan.actions.push_back(std::move(a));
}

void PlanExchange(PlanDraft& draft, std::string_view firstDosName, const FileContent& firstContent,
                  std::string_view secondDosName, const FileContent& secondContent, std::string_view tempDosName) {
  PlanAction a = NewAction(PlanAction::kExchange, firstDosName, secondDosName, tempDosName);
  PlanDraft::Name& first = DraftName(draft, firstDosName);
  PlanDraft::Name& second = DraftName(draft, secondDosName);
  a.nameBefore = first.identity;
  a.targetBefore = second.identity;
  a.nameBefore.content = firstContent;
  a.targetBefore.content = secondContent;
  if (first.identity.kind == PlanIdentity::kFile && second.identity.kind == PlanIdentity::kFile) {
    a.namePath = first.path;
    a.targetPath = second.path;
  }
  // The temporary name must be free where the exchange goes through it.
  if (DraftName(draft, tempDosName).identity.kind != PlanIdentity::kAbsent) {
    EndRunWithReport(kDosAccessDenied, "rename", firstDosName);
  }
  // Exchanged in one call, both names keep their spellings.
  PlanDraft::Name::Found firstFound = first.found;
  first = {a.targetBefore, a.namePath, PlanDraft::Name::kSettled, second.found};
  second = {a.nameBefore, a.targetPath, PlanDraft::Name::kSettled, firstFound};
  draft.plan.actions.push_back(std::move(a));
}

void PlanCopy(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName,
              std::string_view tempDosName) {
  PlanAction a = NewAction(PlanAction::kCopy, fromDosName, toDosName, tempDosName);
  PlanDraft::Name& from = DraftName(draft, fromDosName);
  a.nameBefore = from.identity;
  if (from.identity.kind == PlanIdentity::kFile && !ContentAt(fromDosName, a.nameBefore.content)) {
    a.nameBefore.content = {};
  }
  from.identity.content = a.nameBefore.content;
  // The copy is renamed into place, never over a file: its target must be free.
  PlanDraft::Name& to = DraftName(draft, toDosName);
  if (to.identity.kind != PlanIdentity::kAbsent) EndRunWithReport(kDosAccessDenied, "create", toDosName);
  to = {{PlanIdentity::kNew, 0, a.nameBefore.content}, {}, PlanDraft::Name::kSettled, kMadeFile};
  draft.plan.actions.push_back(std::move(a));
}

void PlanWrite(PlanDraft& draft, std::string_view dosName, std::int64_t offset, std::vector<std::uint8_t> bytes,
               std::vector<std::uint8_t> oldBytes) {
  PlanAction a = NewAction(PlanAction::kWrite, dosName);
  a.offset = offset;
  a.bytes = std::move(bytes);
  a.oldBytes = std::move(oldBytes);
  draft.plan.actions.push_back(std::move(a));
}

void PlanWriteInto(PlanDraft& draft, std::string_view dosName, std::span<const std::uint8_t> fileBytes,
                   std::int64_t offset, std::vector<std::uint8_t> bytes, std::string_view relatedDosName) {
  PlanAction a = NewAction(PlanAction::kWrite, dosName, relatedDosName);
  a.offset = offset;
  PlanDraft::Name& name = DraftName(draft, dosName);
  a.nameBefore = name.identity;
  // A file the write makes is absent before it, whatever its content.
  if (name.identity.kind != PlanIdentity::kAbsent) a.nameBefore.content = ContentOfBytes(fileBytes);
  a.after = ContentWithRegion(fileBytes, offset, bytes);
  auto size = static_cast<std::int64_t>(fileBytes.size());
  if (offset < size) {
    auto end = std::min<std::int64_t>(size, offset + static_cast<std::int64_t>(bytes.size()));
    a.oldBytes.assign(fileBytes.begin() + offset, fileBytes.begin() + end);
  }
  a.bytes = std::move(bytes);
  if (name.identity.kind == PlanIdentity::kAbsent) {
    name.identity.kind = PlanIdentity::kNew;
    name.look = PlanDraft::Name::kSettled;
    name.found = kMadeFile;
  }
  name.identity.content = a.after;
  draft.plan.actions.push_back(std::move(a));
}

std::string CopyTempName(const std::string& dosName) {
  std::size_t dot = dosName.rfind('.');
  std::size_t separator = dosName.find_last_of("\\/:");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) dot = dosName.size();
  return dosName.substr(0, dot) + ".$CP";
}

void PlanUpdate(PlanDraft& draft, std::string_view dosName) {
  draft.plan.actions.push_back(NewAction(PlanAction::kUpdate, dosName));
}
