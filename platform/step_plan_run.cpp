// Carrying a plan out: the single changes one by one, each directory synced
// before a change that depends on it, the copies and renames that may be
// given up taken back when the step gives up, and RunStep.
#include "platform/step_plan_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "platform/changing_step.h"
#include "platform/console.h"
#include "platform/content_hash.h"
#include "platform/dos_attributes.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/linux_path.h"
#include "platform/run_end.h"
#include "platform/step_plan_disk.h"
#include "platform/step_plan_file.h"

namespace plan_engine {

namespace {

// "他のプログラムが変更したため中止しました。"
constexpr std::string_view kChangedMeanwhileText =
    "\x91\xBC\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xAA\x95\xCF\x8DX\x82\xB5\x82\xBD\x82\xBD\x82\xDF"
    "\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";

// Whether two directory texts name one directory: a directory may be reached
// as "." and by its absolute path, or through different spellings. Known by
// its device and inode, looked up once a text.
std::map<std::string, std::pair<dev_t, ino_t>> g_directoryIdentities;

bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  auto identity = [](const std::string& directory) {
    auto it = g_directoryIdentities.find(directory);
    if (it == g_directoryIdentities.end()) {
      struct stat st {};
      std::pair<dev_t, ino_t> id{0, 0};
      if (::stat(directory.c_str(), &st) == 0) id = {st.st_dev, st.st_ino};
      it = g_directoryIdentities.emplace(directory, id).first;
    }
    return it->second;
  };
  std::pair<dev_t, ino_t> first = identity(a);
  return first.second != 0 && first == identity(b);
}

void SyncDirectory(const DirtyDirectory& d) {
  if (int error = SyncDirectoryPath(d.directory); error != 0 && !IsAbsence(error)) {
    EndRunWithReport(error, "flush", d.name);
  }
}

// Syncs the directories changed so far but those given.
void SyncDirtyBut(Execution& e, const std::string& keep1, const std::string& keep2 = {}) {
  std::vector<DirtyDirectory> kept;
  for (const DirtyDirectory& d : e.dirty) {
    if (SameDirectory(d.directory, keep1) || SameDirectory(d.directory, keep2)) kept.push_back(d);
    else SyncDirectory(d);
  }
  e.dirty = std::move(kept);
}

// The Linux directory of a name: from the path the plan knows, or looked up
// ("" when it is not there: nothing in it can change).
std::string DirectoryOf(std::string_view dosName, const std::string& knownPath) {
  if (!knownPath.empty()) return LinuxDirectoryOf(knownPath);
  ResolvedName resolved = ResolveForCreate(dosName, {});
  if (IsAbsence(resolved.error)) return {};
  if (resolved.error != 0) EndRunWithReport(resolved.error, "open", dosName);
  return LinuxDirectoryOf(resolved.path);
}

// Puts the file renamed to `target` back at `name`. Between two directories
// the one it comes back to reaches the disk first, so that a power cut
// between the two syncs leaves it under both names rather than under none.
void RenameBack(Execution& e, const std::string& name, const std::string& target) {
  std::string back = DirectoryOf(name, {});
  std::string away = DirectoryOf(target, {});
  MustRename(target, name);
  if (SameDirectory(back, away)) {
    NoteDirty(e, back, name);
    return;
  }
  SyncDirectory({back, name});
  SyncDirectory({away, target});
}

// Takes back what a step given up did: its renames that may be given up, put
// back latest first, and the copies it made that are still the very files it
// made (the same inode and content); a file another program put there stays.
void TakeBack(Execution& e) {
  const StepPlan& plan = *e.plan;
  for (auto it = e.renames.rbegin(); it != e.renames.rend(); ++it) {
    const PlanAction& a = plan.actions[*it];
    RenameBack(e, a.name, a.target);
  }
  for (const Execution::Made& made : e.copies) {
    PlanIdentity now = IdentityOnDisk(made.name, true);
    if (now.kind == PlanIdentity::kFile && now.inode == made.inode && now.content == made.content) {
      MustRemove(made.name);
      NoteDirty(e, DirectoryOf(made.name, {}), made.name);
    }
  }
  e.renames.clear();
  e.copies.clear();
  SyncAllDirty(e);
}

// The copy through its temporary name: made, synced, checked against the
// content the plan knows of its source, renamed into place.
enum class CopyDone { kCopied, kNotMade, kSourceChanged };
CopyDone DoCopy(Execution& e, const PlanAction& a, CopyOutcome& copy) {
  RemoveIfPresent(a.temp);
  copy = CopyFileContents(a.name, a.temp);
  if (copy.kind == CopyOutcome::kFailed) EndRunWithReport(copy.error, copy.operation, copy.name);
  if (copy.kind != CopyOutcome::kCopied) return CopyDone::kNotMade;
  (void)CopyDosAttributes(a.name, a.temp);  // a failure here is ignored, as for every copy
  FileContent made;
  if (!ContentAt(a.temp, made)) EndRunWithReport(kDosFileNotFound, "open", a.temp);
  if (a.nameBefore.content.Known() && made != a.nameBefore.content) {
    RemoveIfPresent(a.temp);
    return CopyDone::kSourceChanged;
  }
  if (int error = RenameDosFile(a.temp, a.target); error != 0) {
    // A file put in the copy's place meanwhile is no copy: the step gives up
    // (or, past its copies, reports) and that file is left as it is.
    RemoveIfPresent(a.temp);
    if (error != kDosAccessDenied) EndRunWithReport(error, "rename", a.temp);
    copy.kind = CopyOutcome::kDestinationNotCreated;
    copy.error = error;
    copy.operation = "rename";
    copy.name = a.temp;
    return CopyDone::kNotMade;
  }
  // The copy is on disk under its name before anything removes its source.
  if (int error = SyncDirectoryOf(a.target); error != 0) EndRunWithReport(error, "flush", a.target);
  PlanIdentity target = IdentityOnDisk(a.target, false);
  e.copies.push_back({a.target, target.inode, made});
  return CopyDone::kCopied;
}

// How often KeepAside copies a file that keeps changing under it.
constexpr int kMaxCopyRounds = 8;

// Gives the file at `dosName` the second name `asideDosName` (which must be
// free): a hard link, or where the file system has none a copy, made whole and
// synced under a temporary name first, so that the second name is never a
// piece of the file.
void KeepAside(const std::string& dosName, const std::string& asideDosName) {
  ResolvedName from = ResolveExisting(dosName);
  if (from.error != 0) EndRunWithReport(from.error, "rename", dosName);
  ResolvedName aside = ResolveForCreate(asideDosName, from.path);
  if (aside.error != 0) EndRunWithReport(aside.error, "rename", dosName);
  if (aside.exists) EndRunWithReport(kDosAccessDenied, "rename", dosName);
  int error = LinkResolvedPath(from.path, aside.path);
  if (error == 0) return;
  if (error != kLinkUnsupported) EndRunWithReport(error, "rename", dosName);
  std::string temp = CopyTempName(asideDosName);
  // The copy is made again while the file changed under it (the host writing
  // to a list or IDS.BBS): the file is about to be replaced, and what the host
  // wrote must be in the copy, not lost with the replaced file.
  for (int round = 0;; ++round) {
    RemoveIfPresent(temp);
    CopyOutcome copy = CopyFileContents(dosName, temp);
    if (copy.kind == CopyOutcome::kDiskFull) EndRunWithReport(kRuntimeShortWrite, copy.operation, copy.name);
    if (copy.kind != CopyOutcome::kCopied) EndRunWithReport(copy.error, copy.operation, copy.name);
    if (round + 1 >= kMaxCopyRounds || IdentityOnDisk(dosName, true).content == IdentityOnDisk(temp, true).content) {
      break;
    }
  }
  (void)CopyDosAttributes(dosName, temp);
  MustRename(temp, asideDosName);
}

// Whether the primitive can work on the paths the plan looked up.
bool PathsKnown(const Execution& e, const PlanPrimitive& p, const PlanAction& action) {
  if (!e.pathsHold || p.exchangePart >= 0 || action.namePath.empty()) return false;
  return p.kind == PlanPrimitive::kRemove || (p.kind == PlanPrimitive::kRename && !action.targetPath.empty());
}

// Removes the file the first action made when it is still that file: with
// `onlyEmpty`, only while nothing was written into it.
void RemoveFirstFileMade(Execution& e, bool onlyEmpty) {
  if (!e.firstFileMade) return;
  e.firstFileMade = false;
  const std::string& name = e.plan->actions.front().name;
  PlanIdentity now = IdentityOnDisk(name, true);
  if (now.kind != PlanIdentity::kFile || now.inode != e.firstFileInode) return;
  if (onlyEmpty && now.content != ContentOfBytes({})) return;
  MustRemove(name);
  if (int error = SyncDirectoryOf(name); error != 0) EndRunWithReport(error, "flush", name);
}

// A step stopped by its own look once it has begun (StepHooks::rollBack):
// its renames are made back, latest first; then the plan goes, and the file
// its first action made. What it removed stays removed.
void RollBack(Execution& e) {
  for (std::size_t i = e.next; i-- > 0;) {
    const PlanPrimitive& p = e.primitives[i];
    if (p.kind == PlanPrimitive::kRename && p.exchangePart < 0) RenameBack(e, p.from, p.to);
  }
  SyncAllDirty(e);
  if (e.recorded) DiscardPlanFile(*e.plan);
  e.recorded = false;
  RemoveFirstFileMade(e, false);
}

StepResult GiveUpOrStop(Execution& e, std::size_t action, std::string differing) {
  StepResult result;
  result.action = action;
  result.differing = std::move(differing);
  if (e.undoable && !e.recovering) {
    TakeBack(e);
    if (e.recorded) DiscardPlanFile(*e.plan);
    e.recorded = false;
    // The empty file made for the first action goes after the plan, while it
    // is still that file and empty: a cut between leaves only an empty
    // companion, never a plan without it.
    RemoveFirstFileMade(e, true);
    result.kind = StepResult::kGivenUp;
  } else if (!e.recovering && e.hooks->rollBack) {
    RollBack(e);
    result.kind = StepResult::kRolledBack;
  } else {
    // Every file whole and durable; the plan tells the next run.
    SyncAllDirty(e);
    result.kind = StepResult::kStopped;
  }
  return result;
}

void ActionDone(Execution& e, std::size_t action) {
  if (e.hooks->done != nullptr) e.hooks->done(e.hooks->context, action);
}

// The devices whose renames a probe or a plan's own rename has shown to work.
std::set<dev_t> g_renamingDevices;

dev_t DeviceOf(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return 0;  // gone: nothing is renamed there
  return st.st_dev;
}

// Makes sure, before the step's first change, that renames can be made in
// every directory the step renames in: the plan's own directory learns it
// from the plan's rename into place; a directory on another device is tried
// once with a temporary file of the step's own, created, renamed and removed
// there. A device where no kind of rename works ends the run through the I/O
// error report with nothing changed.
void ProbeRenames(const StepPlan& plan, bool recorded) {
  std::set<std::string> directories;
  for (const PlanAction& a : plan.actions) {
    if (a.op == PlanAction::kRename || a.op == PlanAction::kExchange) {
      directories.insert(DirectoryOf(a.name, a.namePath));
    }
    if (a.op == PlanAction::kRename || a.op == PlanAction::kCopy) {
      directories.insert(DirectoryOf(a.target, a.targetPath));
    }
  }
  directories.erase(std::string());
  dev_t planDevice = recorded ? DeviceOf(DirectoryOf(plan.file, {})) : 0;
  if (recorded) g_renamingDevices.insert(planDevice);
  for (const std::string& directory : directories) {
    dev_t device = DeviceOf(directory);
    if (device == 0 || g_renamingDevices.count(device) != 0) continue;
    std::string first = directory + "/MIRUNPRB.$P1";
    std::string second = directory + "/MIRUNPRB.$P2";
    for (const std::string* left : {&first, &second}) {  // left by a run cut short here
      struct stat st {};
      if (::lstat(left->c_str(), &st) == 0) (void)RemoveResolvedPath(*left, false);
    }
    int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) EndRunWithReport(DosErrorFromErrno(errno, IoDirection::kWrite), "create", first);
    (void)::close(fd);  // nothing was written to it: it is only renamed and removed
    int error = RenameResolvedPath(first, second);
    (void)RemoveResolvedPath(error == 0 ? second : first, false);
    if (error != 0) EndRunWithReport(error, "rename", directory);
    g_renamingDevices.insert(device);
  }
}

}  // namespace

void SyncAllDirty(Execution& e) {
  for (const DirtyDirectory& d : e.dirty) SyncDirectory(d);
  e.dirty.clear();
}

void NoteDirty(Execution& e, const std::string& directory, std::string_view name) {
  if (directory.empty()) return;
  for (const DirtyDirectory& d : e.dirty) {
    if (SameDirectory(d.directory, directory)) return;
  }
  e.dirty.push_back({directory, std::string(name)});
}

bool DoWrite(const PlanAction& a, std::uint64_t madeInode) {
  DosFile file;
  bool makes = a.after.Known() && a.nameBefore.kind == PlanIdentity::kAbsent;
  if (makes && madeInode != 0) {
    struct stat st {};
    if (OpenExistingFile(file, a.name, st) == 0 && st.st_ino == madeInode && st.st_size == 0) {
      makes = false;
    } else if (file.IsOpen()) {
      (void)CloseFile(file);
    }
  }
  if (makes) {
    // A file the write makes (spelled like `target`, the file it belongs to).
    MustCreate(file, a.name, a.target);
  } else if (!file.IsOpen()) {
    MustOpenExisting(file, a.name);
  }
  std::vector<std::uint8_t> joined;
  std::int64_t offset = a.offset;
  if (offset > 0 && MustSize(file) == offset) {
    // An append begins with the file's last byte, written again with its own
    // value, read beforehand through a descriptor of its own: fusefat refuses
    // a write beginning right at a file's end, and writes at the wrong place
    // through a descriptor that was read from.
    bool present = false;
    joined = BytesAt(a.name, offset - 1, 1, present);
    if (joined.size() != 1) EndRunWithReport(kRuntimeReadPastEnd, "read", a.name);
    --offset;
  }
  joined.insert(joined.end(), a.bytes.begin(), a.bytes.end());
  MustSeek(file, offset);
  MustWrite(file, joined);
  MustSync(file);
  MustClose(file);
  return makes;
}

StepResult RunPrimitives(Execution& e) {
  StepPlan& plan = *e.plan;
  while (e.next < e.primitives.size()) {
    const PlanPrimitive p = e.primitives[e.next];
    const PlanAction& action = plan.actions[p.action];
    std::size_t refusedAction = 0;
    std::string differing;
    // The syncs of other directories that come before a removal, an exchange
    // or a write are made before the look at the files, so that the look is
    // the last thing before the change (a sync may take long).
    if (p.exchangePart == 0) {
      bool paths = e.pathsHold && !action.namePath.empty() && !action.targetPath.empty();
      SyncDirtyBut(e, DirectoryOf(action.name, paths ? action.namePath : std::string()));
    } else if (p.kind == PlanPrimitive::kRemove && p.exchangePart < 0) {
      SyncDirtyBut(e, DirectoryOf(p.from, PathsKnown(e, p, action) ? action.namePath : std::string()));
    } else if (p.kind == PlanPrimitive::kWrite) {
      SyncDirtyBut(e, DirectoryOf(p.from, {}));
    }
    switch (CheckBefore(e, p, refusedAction, differing)) {
      case Checked::kHolds:
        break;
      case Checked::kAmended:
        continue;
      case Checked::kRefused:
        return GiveUpOrStop(e, refusedAction, differing);
    }
    bool lastOfAction = e.next + 1 >= e.primitives.size() || e.primitives[e.next + 1].action != p.action;
    if (p.exchangePart == 0) {
      // The whole exchange in one call where the file system can (the changes
      // in other directories are on disk, above).
      bool paths = e.pathsHold && !action.namePath.empty() && !action.targetPath.empty();
      std::string directory = DirectoryOf(action.name, paths ? action.namePath : std::string());
      int error = paths ? ExchangeResolvedPaths(action.namePath, action.targetPath)
                        : ExchangeDosFiles(action.name, action.target);
      if (error == 0) {
        NoteDirty(e, directory, action.name);
        e.next += 3;
        e.undoable = false;
        ActionDone(e, p.action);
        continue;
      }
      if (error != kExchangeUnsupported) EndRunWithReport(error, "rename", action.name);
      // Three renames may spell the names anew: the later paths no longer hold.
      e.pathsHold = false;
    }
    bool paths = PathsKnown(e, p, action);
    switch (p.kind) {
      case PlanPrimitive::kRemove: {
        std::string directory = DirectoryOf(p.from, paths ? action.namePath : std::string());
        if (paths) {
          if (int error = RemoveResolvedPath(action.namePath, true); error != 0) {
            EndRunWithReport(error, "erase", p.from);
          }
        } else {
          MustRemove(p.from);
        }
        NoteDirty(e, directory, p.from);
        e.undoable = false;
        break;
      }
      case PlanPrimitive::kRename: {
        std::string from = DirectoryOf(p.from, paths ? action.namePath : std::string());
        std::string to = DirectoryOf(p.to, paths ? action.targetPath : std::string());
        SyncDirtyBut(e, from, to);
        int error = paths ? RenameResolvedPath(action.namePath, action.targetPath) : RenameDosFile(p.from, p.to);
        if (error != 0) {
          bool refused = error == kDosAccessDenied || IsAbsence(error);
          if (action.mayGiveUp && refused && e.undoable && !e.recovering) {
            return GiveUpOrStop(e, p.action, {});
          }
          EndRunWithReport(error, "rename", p.from);
        }
        if (!SameDirectory(from, to)) {
          // Into another directory: the target's directory reaches the disk
          // first, so that a power cut between the two syncs leaves the file
          // under both names rather than under none.
          SyncDirectory({to, p.to});
          SyncDirectory({from, p.from});
          std::erase_if(e.dirty, [&](const DirtyDirectory& d) {
            return SameDirectory(d.directory, from) || SameDirectory(d.directory, to);
          });
        } else {
          NoteDirty(e, from, p.from);
        }
        if (action.mayGiveUp && e.undoable) e.renames.push_back(p.action);
        else e.undoable = false;
        break;
      }
      case PlanPrimitive::kKeepAside: {
        std::string directory = DirectoryOf(p.from, {});
        SyncDirtyBut(e, directory);
        KeepAside(p.from, p.to);
        NoteDirty(e, directory, p.to);
        e.undoable = false;
        break;
      }
      case PlanPrimitive::kReplace: {
        std::string directory = DirectoryOf(p.to, {});
        SyncDirtyBut(e, directory);
        ResolvedName from = ResolveExisting(p.from);
        ResolvedName to = ResolveExisting(p.to);
        if (from.error != 0 || to.error != 0) {
          EndRunWithReport(from.error != 0 ? from.error : to.error, "rename", p.from);
        }
        if (int error = ReplaceResolvedPath(from.path, to.path); error != 0) EndRunWithReport(error, "rename", p.from);
        NoteDirty(e, directory, p.to);
        e.undoable = false;
        break;
      }
      case PlanPrimitive::kCopy: {
        SyncDirtyBut(e, DirectoryOf(action.target, {}));
        CopyOutcome copy;
        CopyDone done = DoCopy(e, action, copy);
        if (done != CopyDone::kCopied) {
          if (e.undoable && !e.recovering) {
            return GiveUpOrStop(e, p.action, done == CopyDone::kSourceChanged ? action.name : std::string());
          }
          if (done == CopyDone::kSourceChanged) return GiveUpOrStop(e, p.action, action.name);
          EndRunWithReport(copy.kind == CopyOutcome::kDiskFull ? kRuntimeShortWrite : copy.error, copy.operation,
                           copy.name);
        }
        break;
      }
      case PlanPrimitive::kWrite: {
        // A file the write makes is a change in its own directory (the changes
        // in other directories reached the disk before, above).
        if (DoWrite(action, e.next == 0 && e.firstFileMade ? e.firstFileInode : 0)) {
          NoteDirty(e, DirectoryOf(p.from, {}), p.from);
        }
        e.undoable = false;
        break;
      }
      case PlanPrimitive::kUpdate:
        if (e.hooks->update != nullptr) e.hooks->update(e.hooks->context, p.action);
        e.undoable = false;
        break;
    }
    ++e.next;
    if (lastOfAction) ActionDone(e, p.action);
  }
  return {};
}

void Finish(Execution& e) {
  SyncAllDirty(e);
  if (e.recorded) DiscardPlanFile(*e.plan);
}

}  // namespace plan_engine

using namespace plan_engine;

StepResult RunStep(StepPlan& plan, std::string_view relatedDosName, const StepHooks& hooks) {
  BeginChangingStep();
  Execution e;
  e.plan = &plan;
  e.hooks = &hooks;
  e.primitives = FlattenPlan(plan);
  ProbeRenames(plan, e.primitives.size() > 1);
  if (e.primitives.size() > 1) {
    // A file the first action makes, in the plan's own directory, is made
    // (empty) before the plan is put in place: the plan's directory sync then
    // covers it, and a cut before the plan leaves only an empty companion.
    const PlanAction& first = plan.actions.front();
    if (first.op == PlanAction::kWrite && first.after.Known() && first.nameBefore.kind == PlanIdentity::kAbsent &&
        SameDirectory(DirectoryOf(first.name, {}), DirectoryOf(plan.file, {}))) {
      DosFile made;
      MustCreate(made, first.name, first.target);
      struct stat st {};
      if (::fstat(made.Descriptor(), &st) != 0) {
        EndRunWithReport(DosErrorFromErrno(errno, IoDirection::kRead), "size", first.name);
      }
      MustClose(made);
      e.firstFileMade = true;
      e.firstFileInode = static_cast<std::uint64_t>(st.st_ino);
    }
    WritePlanFile(plan, relatedDosName, false);
    e.recorded = true;
  }
  StepResult result = RunPrimitives(e);
  if (result.kind == StepResult::kDone) Finish(e);
  EndChangingStep();
  return result;
}

void ShowChangedMeanwhile(std::string_view dosName) {
  std::string line(kChangedMeanwhileText);
  line += " (";
  line += dosName;
  line += ')';
  WriteLine(line);
}
