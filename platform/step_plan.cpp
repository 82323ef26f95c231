#include "platform/step_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "platform/changing_step.h"
#include "platform/dos_attributes.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/run_end.h"
#include "platform/sjis.h"

namespace {

constexpr std::string_view kMagic = "MIRUN STEP PLAN 1\n";
// "前回中断された処理を完了しました。"
constexpr std::string_view kCompletedText =
    "\x91O\x89\xF1\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xF0\x8A\xAE\x97\xB9\x82\xB5"
    "\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// "前回中断された処理を完了できません。"
constexpr std::string_view kCannotCompleteText =
    "\x91O\x89\xF1\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xF0\x8A\xAE\x97\xB9\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// A plan holds a tidy's renames or a move's records: far below this.
constexpr std::int64_t kMaxPlanBytes = 256 * 1024 * 1024;

std::string KeyOf(std::string_view dosName) { return SjisUpperCase(dosName); }

// What every name of the plan stands for before the step: the identity each
// action recorded for the names it found, absence for the names it made.
std::map<std::string, PlanIdentity> InitialState(const StepPlan& plan) {
  std::map<std::string, PlanIdentity> state;
  auto first = [&](std::string_view name, PlanIdentity identity) {
    state.emplace(KeyOf(name), identity);  // only the first touch counts
  };
  for (const PlanAction& a : plan.actions) {
    switch (a.op) {
      case PlanAction::kRemove:
        first(a.name, a.nameBefore);
        break;
      case PlanAction::kRename:
        first(a.name, a.nameBefore);
        first(a.target, {});
        break;
      case PlanAction::kExchange:
        first(a.name, a.nameBefore);
        first(a.target, a.targetBefore);
        first(a.temp, {});
        break;
      case PlanAction::kCopy:
        first(a.target, {});
        break;
      case PlanAction::kWrite:
        break;
    }
  }
  return state;
}

// The names a primitive changes, with what they stand for after it.
void Apply(const PlanPrimitive& p, std::map<std::string, PlanIdentity>& state,
           std::vector<std::pair<std::string, PlanIdentity>>& changes) {
  changes.clear();
  switch (p.kind) {
    case PlanPrimitive::kRemove:
      changes.emplace_back(KeyOf(p.from), PlanIdentity{});
      break;
    case PlanPrimitive::kRename:
      changes.emplace_back(KeyOf(p.to), state[KeyOf(p.from)]);
      changes.emplace_back(KeyOf(p.from), PlanIdentity{});
      break;
    case PlanPrimitive::kCopy:
      changes.emplace_back(KeyOf(p.to), PlanIdentity{PlanIdentity::kNew, 0});
      break;
    case PlanPrimitive::kWrite:
      break;
  }
  for (const auto& [key, identity] : changes) state[key] = identity;
}

bool Agrees(const PlanIdentity& planned, const PlanIdentity& disk) {
  if (planned.kind == PlanIdentity::kNew) return disk.kind != PlanIdentity::kAbsent;
  return planned == disk;
}

// ---------------------------------------------------------------------------
// The plan file's text: a line a field, texts as <length>:<bytes>.

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void PutField(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

void PutIdentity(std::string& out, const PlanIdentity& identity) {
  switch (identity.kind) {
    case PlanIdentity::kAbsent: out += 'a'; break;
    case PlanIdentity::kNew: out += 'n'; break;
    case PlanIdentity::kFile: out += 'f' + std::to_string(identity.inode); break;
  }
}

// A bounded reader over the plan's bytes; every read fails cleanly at the end.
struct Cursor {
  std::string_view rest;
  bool ok = true;

  bool Literal(std::string_view text) {
    if (!ok || rest.substr(0, text.size()) != text) return ok = false;
    rest.remove_prefix(text.size());
    return true;
  }
  template <typename Number>
  bool Read(Number& value) {
    if (!ok) return false;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() || end == rest.data()) return ok = false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return true;
  }
  bool Field(std::string& text) {
    std::size_t length = 0;
    if (!Read(length) || !Literal(":") || length > rest.size()) return ok = false;
    text = std::string(rest.substr(0, length));
    rest.remove_prefix(length);
    return true;
  }
  bool Identity(PlanIdentity& identity) {
    if (!ok || rest.empty()) return ok = false;
    char kind = rest.front();
    rest.remove_prefix(1);
    if (kind == 'a') identity = {};
    else if (kind == 'n') identity = {PlanIdentity::kNew, 0};
    else if (kind == 'f') {
      identity.kind = PlanIdentity::kFile;
      return Read(identity.inode);
    } else {
      return ok = false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Carrying the actions out.

std::string TextOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

[[noreturn]] void Fail(int error, const char* operation, std::string_view name) {
  EndRunWithReport(error, operation, name);
}

void DoWrite(const PlanAction& a) {
  DosFile file;
  MustOpenExisting(file, a.name);
  MustSeek(file, a.offset);
  MustWrite(file, a.bytes);
  MustSync(file);
  MustClose(file);
}

void RemoveIfPresent(std::string_view dosName) {
  bool present = false;
  std::uint64_t inode = 0;
  if (int error = IdentifyFile(dosName, present, inode); error != 0) Fail(error, "open", dosName);
  if (present) MustRemove(dosName);
}

// The copy through its temporary name: made, synced, renamed into place.
CopyOutcome DoCopy(const PlanAction& a) {
  RemoveIfPresent(a.temp);
  CopyOutcome copy = CopyFileContents(a.name, a.temp);
  if (copy.kind == CopyOutcome::kFailed) Fail(copy.error, copy.operation, copy.name);
  if (copy.kind != CopyOutcome::kCopied) return copy;
  (void)CopyDosAttributes(a.name, a.temp);  // a failure here is ignored, as for every copy
  if (int error = RenameDosFile(a.temp, a.target); error != 0) {
    // A file put in the copy's place meanwhile is no copy: the step gives up
    // (or, past its copies, reports) and the file is left as it is.
    RemoveIfPresent(a.temp);
    if (error != kDosAccessDenied) Fail(error, "rename", a.temp);
    copy.kind = CopyOutcome::kDestinationNotCreated;
    copy.error = error;
    copy.operation = "rename";
    copy.name = a.temp;
    return copy;
  }
  // The copy is on disk under its name before anything removes its source.
  if (int error = SyncDirectoryOf(a.target); error != 0) Fail(error, "flush", a.target);
  return copy;
}

// Syncs each directory once. A name not known by its directory is looked up:
// one that is gone has nothing to sync; a lookup that fails otherwise ends the
// run when `strict` is set (the step's end), and is passed over otherwise.
void SyncDirectories(const std::vector<PlanExecution::Changed>& names, bool strict) {
  std::set<std::string> directories;
  for (const PlanExecution::Changed& changed : names) {
    std::string directory = changed.directory;
    if (directory.empty()) {
      ResolvedName resolved = ResolveForCreate(changed.name, {});
      if (resolved.error != 0) {
        if (strict && !IsAbsence(resolved.error)) Fail(resolved.error, "flush", changed.name);
        continue;
      }
      directory = LinuxDirectoryOf(resolved.path);
    }
    if (!directories.insert(directory).second) continue;
    if (int error = SyncDirectoryPath(directory); error != 0 && !IsAbsence(error)) Fail(error, "flush", changed.name);
  }
}

void SyncChanged(PlanExecution& e) {
  SyncDirectories(e.changed, false);
  e.changed.clear();
}

// Takes back the copies of a step given up before anything else changed.
void UndoCopies(PlanExecution& e) {
  for (const std::string& name : e.copies) RemoveIfPresent(name);
  for (const std::string& name : e.copies) {
    if (int error = SyncDirectoryOf(name); error != 0 && !IsAbsence(error)) Fail(error, "flush", name);
  }
  e.copies.clear();
}

// A change in the directory of `path`: noted once for a run of changes there.
void NoteChanged(PlanExecution& e, const std::string& name, const std::string& path) {
  std::string directory = LinuxDirectoryOf(path);
  for (const PlanExecution::Changed& changed : e.changed) {
    if (changed.directory == directory) return;
  }
  e.changed.push_back({name, std::move(directory)});
}

// Whether the primitive can work on the paths the plan looked up.
bool PathsKnown(const PlanExecution& e, const PlanPrimitive& p, const PlanAction& action) {
  if (!e.pathsHold || p.exchangePart >= 0 || action.namePath.empty()) return false;
  return p.kind == PlanPrimitive::kRemove || (p.kind == PlanPrimitive::kRename && !action.targetPath.empty());
}

// Runs primitives up to `end`; false when a copy was given up.
bool RunPrimitives(PlanExecution& e, std::size_t end) {
  const StepPlan& plan = *e.plan;
  while (e.next < end) {
    const PlanPrimitive& p = e.primitives[e.next];
    const PlanAction& action = plan.actions[p.action];
    if (p.exchangePart == 0 && e.next + 2 < end) {
      // The whole exchange is still to do: one call where the file system can,
      // after the changes before it are on disk.
      SyncChanged(e);
      bool paths = e.pathsHold && !action.namePath.empty() && !action.targetPath.empty();
      int error = paths ? ExchangeResolvedPaths(action.namePath, action.targetPath)
                        : ExchangeDosFiles(action.name, action.target);
      if (error == 0) {
        e.changed.push_back({action.name, paths ? LinuxDirectoryOf(action.namePath) : std::string()});
        e.next += 3;
        e.onlyCopiesSoFar = false;
        continue;
      }
      if (error != kExchangeUnsupported) Fail(error, "rename", action.name);
      // Three renames may spell the names anew: the later paths no longer hold.
      e.pathsHold = false;
    }
    bool paths = PathsKnown(e, p, action);
    switch (p.kind) {
      case PlanPrimitive::kRemove:
        if (paths) {
          if (int error = RemoveResolvedPath(action.namePath, true); error != 0) Fail(error, "erase", p.from);
          NoteChanged(e, p.from, action.namePath);
        } else {
          MustRemove(p.from);
          e.changed.push_back({p.from, {}});
        }
        break;
      case PlanPrimitive::kRename:
        if (paths) {
          if (int error = RenameResolvedPath(action.namePath, action.targetPath); error != 0) {
            Fail(error, "rename", p.from);
          }
          // A rename into another directory changes both.
          NoteChanged(e, p.from, action.namePath);
          NoteChanged(e, p.to, action.targetPath);
        } else {
          MustRename(p.from, p.to);
          e.changed.push_back({p.from, {}});
          e.changed.push_back({p.to, {}});
        }
        break;
      case PlanPrimitive::kCopy: {
        CopyOutcome copy = DoCopy(action);
        if (copy.kind != CopyOutcome::kCopied) {
          if (e.onlyCopiesSoFar) return false;
          Fail(copy.kind == CopyOutcome::kDiskFull ? kRuntimeShortWrite : copy.error, copy.operation, copy.name);
        }
        e.copies.push_back(action.target);
        break;
      }
      case PlanPrimitive::kWrite:
        DoWrite(action);
        break;
    }
    if (p.kind != PlanPrimitive::kCopy) e.onlyCopiesSoFar = false;
    ++e.next;
  }
  return true;
}

// What a name stands for on disk now, and its Linux path (as PlanDraft::Name
// holds it).
PlanIdentity DiskIdentityOf(std::string_view dosName, std::string& path) {
  bool present = false;
  std::uint64_t inode = 0;
  if (int error = IdentifyFile(dosName, present, inode, path); error != 0) Fail(error, "open", dosName);
  if (!present) return {};
  return {PlanIdentity::kFile, inode};
}

PlanIdentity DiskIdentityOf(std::string_view dosName, void*) {
  std::string path;
  return DiskIdentityOf(dosName, path);
}

}  // namespace

// ---------------------------------------------------------------------------

PlanDraft StartPlan(std::string_view planFile, std::string_view step, std::vector<long> boards) {
  PlanDraft draft;
  draft.plan.file = std::string(planFile);
  draft.plan.step = std::string(step);
  draft.plan.boards = std::move(boards);
  return draft;
}

namespace {

// The draft's record of a name, looked up on disk the first time.
PlanDraft::Name& DraftName(PlanDraft& draft, std::string_view dosName) {
  UpperText key(dosName);
  auto it = draft.names.find(key.View());
  if (it == draft.names.end()) {
    PlanDraft::Name name;
    name.identity = DiskIdentityOf(dosName, name.path);
    it = draft.names.emplace(std::string(key.View()), std::move(name)).first;
  }
  return it->second;
}

void SetDraftName(PlanDraft& draft, std::string_view dosName, PlanIdentity identity, std::string path) {
  UpperText key(dosName);
  auto it = draft.names.find(key.View());
  if (it == draft.names.end()) it = draft.names.emplace(std::string(key.View()), PlanDraft::Name{}).first;
  it->second = {identity, std::move(path)};
}

}  // namespace

void KnowDiskName(PlanDraft& draft, std::string_view dosName, PlanIdentity identity, std::string path) {
  UpperText key(dosName);
  if (draft.names.find(key.View()) == draft.names.end()) {
    draft.names.emplace(std::string(key.View()), PlanDraft::Name{identity, std::move(path)});
  }
}

void PlanRemove(PlanDraft& draft, std::string_view dosName) {
  PlanAction a;
  a.op = PlanAction::kRemove;
  a.name = std::string(dosName);
  PlanDraft::Name& name = DraftName(draft, dosName);
  a.nameBefore = name.identity;
  if (name.identity.kind == PlanIdentity::kFile) a.namePath = name.path;
  name.identity = {};  // its path keeps telling the directory
  draft.plan.actions.push_back(std::move(a));
}

void PlanRename(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName) {
  PlanAction a;
  a.op = PlanAction::kRename;
  a.name = std::string(fromDosName);
  a.target = std::string(toDosName);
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
  to = {a.nameBefore, a.targetPath};
  from = {{}, std::move(fromPath)};
  draft.plan.actions.push_back(std::move(a));
}

void PlanExchange(PlanDraft& draft, std::string_view firstDosName, std::string_view secondDosName,
                  std::string_view tempDosName) {
  PlanAction a;
  a.op = PlanAction::kExchange;
  a.name = std::string(firstDosName);
  a.target = std::string(secondDosName);
  a.temp = std::string(tempDosName);
  PlanDraft::Name& first = DraftName(draft, firstDosName);
  PlanDraft::Name& second = DraftName(draft, secondDosName);
  a.nameBefore = first.identity;
  a.targetBefore = second.identity;
  if (first.identity.kind == PlanIdentity::kFile && second.identity.kind == PlanIdentity::kFile) {
    a.namePath = first.path;
    a.targetPath = second.path;
  }
  // The temporary name must be free where the exchange goes through it.
  if (DraftName(draft, tempDosName).identity.kind != PlanIdentity::kAbsent) {
    Fail(kDosAccessDenied, "rename", firstDosName);
  }
  // Exchanged in one call, both names keep their spellings.
  first = {a.targetBefore, a.namePath};
  second = {a.nameBefore, a.targetPath};
  draft.plan.actions.push_back(std::move(a));
}

void PlanCopy(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName,
              std::string_view tempDosName) {
  PlanAction a;
  a.op = PlanAction::kCopy;
  a.name = std::string(fromDosName);
  a.target = std::string(toDosName);
  a.temp = std::string(tempDosName);
  // The copy is renamed into place, never over a file: its target must be free.
  if (DraftName(draft, toDosName).identity.kind != PlanIdentity::kAbsent) {
    Fail(kDosAccessDenied, "create", toDosName);
  }
  SetDraftName(draft, toDosName, {PlanIdentity::kNew, 0}, {});
  draft.plan.actions.push_back(std::move(a));
}

void PlanWrite(PlanDraft& draft, std::string_view dosName, std::int64_t offset,
               std::vector<std::uint8_t> bytes) {
  PlanAction a;
  a.op = PlanAction::kWrite;
  a.name = std::string(dosName);
  a.offset = offset;
  a.bytes = std::move(bytes);
  draft.plan.actions.push_back(std::move(a));
}

std::string EncodePlan(const StepPlan& plan) {
  std::string out(kMagic);
  out += "step ";
  PutField(out, plan.step);
  out += "\nboards ";
  out += std::to_string(plan.boards.size());
  for (long board : plan.boards) out += ' ' + std::to_string(board);
  out += '\n';
  for (const PlanAction& a : plan.actions) {
    out += "act ";
    out += std::to_string(static_cast<int>(a.op));
    out += ' ';
    PutField(out, a.name);
    out += ' ';
    PutField(out, a.target);
    out += ' ';
    PutField(out, a.temp);
    out += ' ';
    PutIdentity(out, a.nameBefore);
    out += ' ';
    PutIdentity(out, a.targetBefore);
    out += ' ';
    out += std::to_string(a.offset);
    out += ' ';
    PutField(out, TextOf(a.bytes));
    out += '\n';
  }
  char end[64];
  std::snprintf(end, sizeof end, "end %zu %016llx\n", plan.actions.size(),
                static_cast<unsigned long long>(Fnv1a(out)));
  return out + end;
}

bool DecodePlan(std::string_view bytes, StepPlan& plan) {
  plan = {};
  std::size_t endAt = bytes.rfind("end ");
  if (endAt == std::string_view::npos) return false;
  Cursor trailer{bytes.substr(endAt)};
  std::size_t count = 0;
  std::uint64_t hash = 0;
  trailer.Literal("end ");
  trailer.Read(count);
  trailer.Literal(" ");
  if (trailer.ok) {
    std::string_view hex = trailer.rest.substr(0, 16);
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), hash, 16);
    if (ec != std::errc() || p != hex.data() + 16) return false;
    trailer.rest.remove_prefix(16);
  }
  if (!trailer.Literal("\n") || !trailer.rest.empty()) return false;
  if (Fnv1a(bytes.substr(0, endAt)) != hash) return false;

  Cursor c{bytes.substr(0, endAt)};
  std::size_t boards = 0;
  c.Literal(kMagic);
  c.Literal("step ");
  c.Field(plan.step);
  c.Literal("\nboards ");
  c.Read(boards);
  for (std::size_t i = 0; c.ok && i < boards; ++i) {
    long board = 0;
    c.Literal(" ");
    c.Read(board);
    plan.boards.push_back(board);
  }
  c.Literal("\n");
  while (c.ok && !c.rest.empty()) {
    PlanAction a;
    int op = -1;
    std::string data;
    c.Literal("act ");
    c.Read(op);
    c.Literal(" ");
    c.Field(a.name);
    c.Literal(" ");
    c.Field(a.target);
    c.Literal(" ");
    c.Field(a.temp);
    c.Literal(" ");
    c.Identity(a.nameBefore);
    c.Literal(" ");
    c.Identity(a.targetBefore);
    c.Literal(" ");
    c.Read(a.offset);
    c.Literal(" ");
    c.Field(data);
    c.Literal("\n");
    if (!c.ok || op < PlanAction::kRemove || op > PlanAction::kWrite || a.offset < 0) return false;
    a.op = static_cast<PlanAction::Op>(op);
    a.bytes.assign(data.begin(), data.end());
    plan.actions.push_back(std::move(a));
  }
  return c.ok && plan.actions.size() == count;
}

void RecordPlan(const StepPlan& plan, std::string_view relatedDosName) {
  std::string text = EncodePlan(plan);
  DosFile file;
  MustCreate(file, plan.file, relatedDosName, false);  // spelled like it, owned like its directory
  MustWrite(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  MustSync(file);
  MustClose(file);
  if (int error = SyncDirectoryOf(plan.file); error != 0) Fail(error, "flush", plan.file);
}

std::vector<PlanPrimitive> FlattenPlan(const StepPlan& plan) {
  std::vector<PlanPrimitive> primitives;
  for (std::size_t i = 0; i < plan.actions.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    switch (a.op) {
      case PlanAction::kRemove:
        primitives.push_back({PlanPrimitive::kRemove, i, -1, a.name, {}});
        break;
      case PlanAction::kRename:
        primitives.push_back({PlanPrimitive::kRename, i, -1, a.name, a.target});
        break;
      case PlanAction::kExchange:
        primitives.push_back({PlanPrimitive::kRename, i, 0, a.name, a.temp});
        primitives.push_back({PlanPrimitive::kRename, i, 1, a.target, a.name});
        primitives.push_back({PlanPrimitive::kRename, i, 2, a.temp, a.target});
        break;
      case PlanAction::kCopy:
        primitives.push_back({PlanPrimitive::kCopy, i, -1, a.name, a.target});
        break;
      case PlanAction::kWrite:
        primitives.push_back({PlanPrimitive::kWrite, i, -1, a.name, {}});
        break;
    }
  }
  return primitives;
}

PlanExecution StartExecution(const StepPlan& plan) {
  PlanExecution execution;
  execution.plan = &plan;
  execution.primitives = FlattenPlan(plan);
  return execution;
}

PlanRun RunPlanActions(PlanExecution& execution, std::size_t actionEnd) {
  std::size_t end = execution.next;
  while (end < execution.primitives.size() && execution.primitives[end].action < actionEnd) ++end;
  if (!RunPrimitives(execution, end)) {
    UndoCopies(execution);
    return PlanRun::kAbandoned;
  }
  return PlanRun::kDone;
}

namespace {

// Runs a recorded plan's actions and takes its file away after them.
PlanRun RunRecordedPlan(PlanExecution& execution) {
  const StepPlan& plan = *execution.plan;
  if (RunPlanActions(execution, plan.actions.size()) == PlanRun::kAbandoned) {
    DiscardPlan(plan);
    return PlanRun::kAbandoned;
  }
  FinishExecution(execution);
  return PlanRun::kDone;
}

}  // namespace

PlanRun RunWholePlan(const StepPlan& plan) {
  PlanExecution execution = StartExecution(plan);
  return RunRecordedPlan(execution);
}

PlanRun CarryOutStep(const StepPlan& plan, std::string_view relatedDosName) {
  BeginChangingStep();
  PlanExecution execution = StartExecution(plan);
  PlanRun outcome = PlanRun::kDone;
  if (execution.primitives.size() > 1) {
    RecordPlan(plan, relatedDosName);
    outcome = RunRecordedPlan(execution);
  } else {
    outcome = RunPlanActions(execution, plan.actions.size());
    SyncChanged(execution);
  }
  EndChangingStep();
  return outcome;
}

void FinishPlan(const StepPlan& plan) {
  std::vector<PlanExecution::Changed> names;
  for (const PlanAction& a : plan.actions) {
    if (!a.name.empty()) names.push_back({a.name, a.namePath.empty() ? std::string() : LinuxDirectoryOf(a.namePath)});
    if (!a.target.empty()) {
      names.push_back({a.target, a.targetPath.empty() ? std::string() : LinuxDirectoryOf(a.targetPath)});
    }
  }
  SyncDirectories(names, true);
  DiscardPlan(plan);
}

void FinishExecution(PlanExecution& execution) {
  // The directories synced since their last change need no second sync.
  SyncDirectories(execution.changed, true);
  execution.changed.clear();
  DiscardPlan(*execution.plan);
}

void DiscardPlan(const StepPlan& plan) {
  MustRemove(plan.file);
  if (int error = SyncDirectoryOf(plan.file); error != 0) Fail(error, "flush", plan.file);
}

long MatchPlanProgress(const StepPlan& plan, DiskIdentity disk, void* context) {
  std::vector<PlanPrimitive> primitives = FlattenPlan(plan);
  std::map<std::string, PlanIdentity> state = InitialState(plan);
  // The disk's identity of every name the plan touches, asked once.
  std::map<std::string, PlanIdentity> onDisk;
  std::map<std::string, std::string> nameOfKey;
  for (const PlanAction& a : plan.actions) {
    for (const std::string* name : {&a.name, &a.target, &a.temp}) {
      if (!name->empty()) nameOfKey.emplace(KeyOf(*name), *name);
    }
  }
  for (const auto& [key, identity] : state) onDisk[key] = disk(nameOfKey[key], context);
  // Mismatches between the plan's point and the disk, kept up to date as the
  // primitives are applied one by one: linear in the plan's length.
  long mismatches = 0;
  for (const auto& [key, identity] : state) {
    if (!Agrees(identity, onDisk[key])) ++mismatches;
  }
  long best = mismatches == 0 ? 0 : -1;
  std::vector<std::pair<std::string, PlanIdentity>> changes;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const PlanPrimitive& p = primitives[i];
    std::vector<std::string> touched;
    for (const std::string* name : {&p.from, &p.to}) {
      if (!name->empty() && state.count(KeyOf(*name)) != 0) touched.push_back(KeyOf(*name));
    }
    for (const std::string& key : touched) {
      if (!Agrees(state[key], onDisk[key])) --mismatches;
    }
    Apply(p, state, changes);
    for (const std::string& key : touched) {
      if (!Agrees(state[key], onDisk[key])) ++mismatches;
    }
    if (mismatches == 0) best = static_cast<long>(i + 1);
  }
  return best;
}

PlanFileState InspectPlanFile(std::string_view planDosName, StepPlan& plan) {
  plan = {};
  DosFile file;
  int error = OpenFileForReading(file, planDosName);
  if (IsAbsence(error)) return PlanFileState::kAbsent;
  if (error != 0) Fail(error, "open", planDosName);
  std::int64_t size = MustSize(file);
  if (size > kMaxPlanBytes) Fail(kRuntimeReadPastEnd, "read", planDosName);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  MustRead(file, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  MustClose(file);
  bool whole = DecodePlan(bytes, plan);
  if (!whole) plan = {};
  plan.file = std::string(planDosName);
  return whole ? PlanFileState::kWhole : PlanFileState::kTorn;
}

bool ReadPlanFile(std::string_view planDosName, StepPlan& plan) {
  PlanFileState state = InspectPlanFile(planDosName, plan);
  if (state == PlanFileState::kTorn) {
    // Cut short while it was written: its step had not begun.
    DiscardPlan(plan);
    plan = {};
  }
  return state == PlanFileState::kWhole;
}

Recovery CompletePlan(const StepPlan& plan) {
  long done = MatchPlanProgress(plan, DiskIdentityOf, nullptr);
  if (done < 0) return Recovery::kCannotComplete;
  PlanExecution execution = StartExecution(plan);
  // The writes up to that point may or may not have reached the disk.
  for (std::size_t i = 0; i < static_cast<std::size_t>(done); ++i) {
    const PlanPrimitive& p = execution.primitives[i];
    if (p.kind == PlanPrimitive::kWrite) DoWrite(plan.actions[p.action]);
  }
  execution.next = static_cast<std::size_t>(done);
  execution.onlyCopiesSoFar = false;
  for (const PlanAction& a : plan.actions) {
    if (a.op == PlanAction::kCopy) RemoveIfPresent(a.temp);
  }
  // Past its copies a step never gives up: a failure ends the run.
  RunPrimitives(execution, execution.primitives.size());
  FinishPlan(plan);
  return Recovery::kCompleted;
}

std::string RecoveryLine(Recovery outcome, std::string_view planDosName) {
  std::string line(outcome == Recovery::kCompleted ? kCompletedText : kCannotCompleteText);
  line += " (";
  line += planDosName;
  line += ')';
  return line;
}
