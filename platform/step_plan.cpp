#include "platform/step_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "platform/changing_step.h"
#include "platform/console.h"
#include "platform/dos_attributes.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/linux_path.h"
#include "platform/run_end.h"
#include "platform/sjis.h"
#include "platform/step_plan_internal.h"

namespace {

constexpr std::string_view kMagic = "MIRUN STEP PLAN 2\n";
constexpr std::string_view kOldMagic = "MIRUN STEP PLAN 1\n";
// "前回中断された処理を完了しました。"
constexpr std::string_view kCompletedText =
    "\x91O\x89\xF1\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xF0\x8A\xAE\x97\xB9\x82\xB5"
    "\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// "前回中断された処理を完了できません。"
constexpr std::string_view kCannotCompleteText =
    "\x91O\x89\xF1\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xF0\x8A\xAE\x97\xB9\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// "（計画と内容が異なるファイル: " ... "）"
constexpr std::string_view kDifferingOpen =
    "\x81i\x8Cv\x89\xE6\x82\xC6\x93\xE0\x97" "e\x82\xAA\x88\xD9\x82\xC8\x82\xE9\x83t\x83@\x83" "C\x83\x8B: ";
constexpr std::string_view kDifferingClose = "\x81j";
// "他のプログラムが変更したため中止しました。"
constexpr std::string_view kChangedMeanwhileText =
    "\x91\xBC\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xAA\x95\xCF\x8DX\x82\xB5\x82\xBD\x82\xBD\x82\xDF"
    "\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// A plan holds a tidy's renames or a move's records: far below this.
constexpr std::int64_t kMaxPlanBytes = 256 * 1024 * 1024;
// A step's own check that keeps amending the plan (a list that keeps growing)
// gives up after this many rounds and stops.
constexpr int kMaxAmendments = 16;

std::string KeyOf(std::string_view dosName) { return SjisUpperCase(dosName); }

[[noreturn]] void Fail(int error, const char* operation, std::string_view name) {
  EndRunWithReport(error, operation, name);
}

// ---------------------------------------------------------------------------
// The points of a plan: what every name stands for after each single change.

using NameStates = std::map<std::string, PlanIdentity>;

// What every name of the plan stands for before the step: the identity each
// action recorded for the names it found, absence for the names it made.
NameStates InitialState(const StepPlan& plan) {
  NameStates state;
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
        first(a.name, a.nameBefore);
        first(a.target, {});
        break;
      case PlanAction::kWrite:
        if (a.after.Known()) first(a.name, a.nameBefore);
        break;
      case PlanAction::kUpdate:
        break;
    }
  }
  return state;
}

// The names a primitive changes, with what they stand for after it.
void Apply(const StepPlan& plan, const PlanPrimitive& p, NameStates& state,
           std::vector<std::pair<std::string, PlanIdentity>>& changes) {
  changes.clear();
  const PlanAction& a = plan.actions[p.action];
  switch (p.kind) {
    case PlanPrimitive::kRemove:
      changes.emplace_back(KeyOf(p.from), PlanIdentity{});
      break;
    case PlanPrimitive::kRename:
    case PlanPrimitive::kReplace:
      changes.emplace_back(KeyOf(p.to), state[KeyOf(p.from)]);
      changes.emplace_back(KeyOf(p.from), PlanIdentity{});
      break;
    case PlanPrimitive::kKeepAside:
      changes.emplace_back(KeyOf(p.to), state[KeyOf(p.from)]);
      break;
    case PlanPrimitive::kCopy:
      changes.emplace_back(KeyOf(p.to), PlanIdentity{PlanIdentity::kNew, 0, a.nameBefore.content});
      break;
    case PlanPrimitive::kWrite:
      if (a.after.Known()) {
        PlanIdentity written = state[KeyOf(p.from)];
        if (written.kind == PlanIdentity::kAbsent) written.kind = PlanIdentity::kNew;  // the write makes it
        written.content = a.after;
        changes.emplace_back(KeyOf(p.from), written);
      }
      break;
    case PlanPrimitive::kUpdate:
      break;
  }
  for (const auto& [key, identity] : changes) state[key] = identity;
}

// A file whose content the plan tracks is known by that content; any other
// by its inode. (A FUSE file system without inodes of its own, such as
// fusefat, numbers a file anew for each spelling it is looked up by.)
bool Agrees(const PlanIdentity& planned, const PlanIdentity& disk) {
  if (planned.kind == PlanIdentity::kAbsent) return disk.kind == PlanIdentity::kAbsent;
  if (disk.kind == PlanIdentity::kAbsent) return false;
  if (planned.content.Known()) return planned.content == disk.content;
  return planned.kind != PlanIdentity::kFile || planned.inode == disk.inode;
}

// ---------------------------------------------------------------------------
// The plan file's text: a line a field group, texts as <length>:<bytes>.

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

constexpr std::string_view kOpWords[] = {"remove", "rename", "exchange", "copy", "write", "update"};

void PutField(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

void PutContent(std::string& out, const FileContent& content) {
  if (content.Known()) out += ContentText(content);
  else out += '-';
}

// "absent", "new", "inode=123", each followed by ",size=...,xxh3=..." when
// the content is tracked.
void PutIdentity(std::string& out, const PlanIdentity& identity) {
  switch (identity.kind) {
    case PlanIdentity::kAbsent: out += "absent"; return;
    case PlanIdentity::kNew: out += "new"; break;
    case PlanIdentity::kFile: out += "inode=" + std::to_string(identity.inode); break;
  }
  if (identity.content.Known()) {
    out += ',';
    out += ContentText(identity.content);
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
  bool Maybe(std::string_view text) {
    if (!ok || rest.substr(0, text.size()) != text) return false;
    rest.remove_prefix(text.size());
    return true;
  }
  template <typename Number>
  bool Read(Number& value, int base = 10) {
    if (!ok) return false;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, base);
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
  bool Bytes(std::vector<std::uint8_t>& bytes) {
    std::string text;
    if (!Field(text)) return false;
    bytes.assign(text.begin(), text.end());
    return true;
  }
  bool Content(FileContent& content) {
    content = {};
    if (!Literal("size=") || !Read(content.size) || !Literal(",xxh3=")) return false;
    std::string_view hex = rest.substr(0, 16);
    if (hex.size() != 16) return ok = false;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + 16, content.hash, 16);
    if (ec != std::errc() || end != hex.data() + 16 || content.size < 0) return ok = false;
    rest.remove_prefix(16);
    return true;
  }
  bool OptionalContent(FileContent& content) {
    content = {};
    if (Maybe("-")) return ok;
    return Content(content);
  }
  bool Identity(PlanIdentity& identity) {
    identity = {};
    if (Maybe("absent")) return ok;
    if (Maybe("new")) {
      identity.kind = PlanIdentity::kNew;
    } else {
      identity.kind = PlanIdentity::kFile;
      if (!Literal("inode=") || !Read(identity.inode)) return false;
    }
    if (Maybe(",")) return Content(identity.content);
    return ok;
  }
  bool Op(PlanAction::Op& op) {
    for (std::size_t i = 0; i < std::size(kOpWords); ++i) {
      if (Maybe(kOpWords[i])) {
        op = static_cast<PlanAction::Op>(i);
        return ok;
      }
    }
    return ok = false;
  }
};

// The plan's trailer "end <count> <checksum>\n": the bytes it covers, or false.
bool CheckTrailer(std::string_view bytes, std::string_view& body, std::size_t& count) {
  std::size_t endAt = bytes.rfind("end ");
  if (endAt == std::string_view::npos) return false;
  Cursor trailer{bytes.substr(endAt)};
  std::uint64_t hash = 0;
  trailer.Literal("end ");
  trailer.Read(count);
  trailer.Literal(" ");
  std::string_view hex = trailer.rest.substr(0, 16);
  if (!trailer.ok || hex.size() != 16) return false;
  auto [p, ec] = std::from_chars(hex.data(), hex.data() + 16, hash, 16);
  if (ec != std::errc() || p != hex.data() + 16) return false;
  trailer.rest.remove_prefix(16);
  if (!trailer.Literal("\n") || !trailer.rest.empty()) return false;
  body = bytes.substr(0, endAt);
  return Fnv1a(body) == hash;
}

bool DecodeHeader(Cursor& c, StepPlan& plan) {
  std::size_t boards = 0;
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
  return c.ok;
}

// ---------------------------------------------------------------------------
// The disk as recovery and the checks see it.

// The content of the file at a name; false when it cannot be opened for
// reading (gone). A read that fails otherwise ends the run.
bool ContentAt(std::string_view dosName, FileContent& content) {
  DosFile file;
  int error = OpenFileForReading(file, dosName);
  if (IsAbsence(error)) return false;
  if (error != 0) Fail(error, "open", dosName);
  if (int read = ContentOfFile(file, content); read != 0) Fail(read, "read", dosName);
  (void)CloseFile(file);  // read only
  return true;
}

PlanIdentity IdentityOnDisk(std::string_view dosName, bool withContent, std::string* path = nullptr) {
  bool present = false;
  std::uint64_t inode = 0;
  std::string found;
  if (int error = IdentifyFile(dosName, present, inode, found); error != 0) Fail(error, "open", dosName);
  if (path != nullptr) *path = found;
  if (!present) return {};
  PlanIdentity identity{PlanIdentity::kFile, inode, {}};
  if (withContent && !ContentAt(dosName, identity.content)) identity.content = {0, 0};
  return identity;
}

PlanIdentity DiskIdentity(std::string_view dosName, bool withContent, void*) {
  return IdentityOnDisk(dosName, withContent);
}

// The bytes of a file in [offset, offset + n) that are there (fewer at its end).
std::vector<std::uint8_t> BytesAt(std::string_view dosName, std::int64_t offset, std::size_t n, bool& present) {
  std::vector<std::uint8_t> bytes(n);
  DosFile file;
  int error = OpenFileForReading(file, dosName);
  present = error == 0;
  if (IsAbsence(error)) return {};
  if (error != 0) Fail(error, "open", dosName);
  std::size_t got = 0;
  if (int read = ReadBytesAt(file, offset, bytes.data(), n, got); read != 0) Fail(read, "read", dosName);
  (void)CloseFile(file);
  bytes.resize(got);
  return bytes;
}

// Whether each byte of the region on disk is the old byte or the new one (a
// write done, not done, or cut half-way), the region running to the file's end.
bool RegionIsOldOrNew(const PlanAction& write, const std::vector<std::uint8_t>& disk) {
  for (std::size_t i = 0; i < disk.size(); ++i) {
    bool isNew = i < write.bytes.size() && disk[i] == write.bytes[i];
    bool isOld = i < write.oldBytes.size() && disk[i] == write.oldBytes[i];
    if (!isNew && !isOld) return false;
  }
  // Bytes the old file had there and that are gone are no torn write.
  return disk.size() >= std::min(write.oldBytes.size(), write.bytes.size());
}

bool DiskTorn(const PlanAction& write, void*) {
  bool present = false;
  std::vector<std::uint8_t> region = BytesAt(write.name, write.offset, write.bytes.size(), present);
  if (!present || !RegionIsOldOrNew(write, region)) return false;
  DosFile file;
  if (OpenFileForReading(file, write.name) != 0) return false;
  FileContent overlaid;
  if (int error = ContentOfFileWithRegion(file, write.offset, write.bytes, overlaid); error != 0) {
    Fail(error, "read", write.name);
  }
  (void)CloseFile(file);
  return overlaid == write.after;
}

// ---------------------------------------------------------------------------
// Carrying the actions out.

// A directory that a change reached, with the name it was reached by (for a report).
struct DirtyDirectory {
  std::string directory;
  std::string name;
};

struct Execution {
  StepPlan* plan = nullptr;
  const StepHooks* hooks = nullptr;
  bool recovering = false;
  std::vector<PlanPrimitive> primitives;
  std::size_t next = 0;        // the next primitive to do
  bool recorded = false;       // the plan file is on disk
  bool checked = false;        // the checks before the first change were made
  // Only copies and renames that may be given up were done so far: the step
  // can still give up and take them back.
  bool undoable = true;
  // The paths the plan holds are used until an exchange had to be made of
  // three renames, which may spell the names anew.
  bool pathsHold = true;
  struct Made {
    std::string name;
    std::uint64_t inode = 0;
    FileContent content;
  };
  std::vector<Made> copies;            // the copies made
  std::vector<std::size_t> renames;    // the renames that may be given up, done
  std::vector<DirtyDirectory> dirty;   // changed since their last sync, in order
  int amendments = 0;                  // the plan amended by the step's own checks so far
  // The file the first action writes was made before the plan was put in
  // place, so that the plan's directory sync made it durable too (its inode).
  bool firstFileMade = false;
  std::uint64_t firstFileInode = 0;
};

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
  if (int error = SyncDirectoryPath(d.directory); error != 0 && !IsAbsence(error)) Fail(error, "flush", d.name);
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

// The Linux directory of a name: from the path the plan knows, or looked up
// ("" when it is not there: nothing in it can change).
std::string DirectoryOf(std::string_view dosName, const std::string& knownPath) {
  if (!knownPath.empty()) return LinuxDirectoryOf(knownPath);
  ResolvedName resolved = ResolveForCreate(dosName, {});
  if (IsAbsence(resolved.error)) return {};
  if (resolved.error != 0) Fail(resolved.error, "open", dosName);
  return LinuxDirectoryOf(resolved.path);
}

void RemoveIfPresent(std::string_view dosName) {
  bool present = false;
  std::uint64_t inode = 0;
  if (int error = IdentifyFile(dosName, present, inode); error != 0) Fail(error, "open", dosName);
  if (present) MustRemove(dosName);
}

void SyncFileAt(std::string_view dosName) {
  DosFile file;
  MustOpenExisting(file, dosName);
  MustSync(file);
  MustClose(file);
}

// The bytes of a file in [offset, offset + n) that are there (fewer at its end).
std::vector<std::uint8_t> BytesAt(std::string_view dosName, std::int64_t offset, std::size_t n, bool& present);

// Writes the action's bytes; true when it made the file's name. `madeInode`
// is the file the run made for it already (empty, before the plan), which is
// written into while it is still that file: made again, its name would not
// be durable.
bool DoWrite(const PlanAction& a, std::uint64_t madeInode = 0) {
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

// Whether the files an action relies on hold what the plan says; the name of
// the first that does not.
bool ContentsHold(const PlanAction& a, std::string& differing) {
  auto holds = [&](const std::string& name, const PlanIdentity& planned) {
    if (!planned.content.Known()) return true;
    if (Agrees(planned, IdentityOnDisk(name, true))) return true;
    differing = name;
    return false;
  };
  switch (a.op) {
    case PlanAction::kExchange:
      return holds(a.name, a.nameBefore) && holds(a.target, a.targetBefore);
    case PlanAction::kWrite: {
      if (a.after.Known()) return holds(a.name, a.nameBefore);
      bool present = false;
      std::vector<std::uint8_t> region = BytesAt(a.name, a.offset, a.bytes.size(), present);
      if (present && RegionIsOldOrNew(a, region)) return true;
      differing = a.name;
      return false;
    }
    default:
      return true;
  }
}

// Takes back what a step given up did: its renames that may be given up, put
// back latest first, and the copies it made that are still the very files it
// made (the same inode and content); a file another program put there stays.
void TakeBack(Execution& e) {
  const StepPlan& plan = *e.plan;
  for (auto it = e.renames.rbegin(); it != e.renames.rend(); ++it) {
    const PlanAction& a = plan.actions[*it];
    MustRename(a.target, a.name);
    for (const std::string* name : {&a.target, &a.name}) NoteDirty(e, DirectoryOf(*name, {}), *name);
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

void DiscardPlanFile(const StepPlan& plan) {
  MustRemove(plan.file);
  if (int error = SyncDirectoryOf(plan.file); error != 0) Fail(error, "flush", plan.file);
}

// The name a plan is written under before it is whole: its extension ".$PL".
std::string PlanTempName(const std::string& planFile) {
  std::size_t dot = planFile.rfind('.');
  return planFile.substr(0, dot == std::string::npos ? planFile.size() : dot) + ".$PL";
}

// Writes the plan under its temporary name, syncs it and puts it in place
// (over an older version of it when `replace` is set), then syncs its
// directory. The rename into place also tells how renames are made in that
// directory before the step's first change.
void WritePlanFile(const StepPlan& plan, std::string_view relatedDosName, bool replace) {
  std::string text = EncodePlan(plan);
  std::string temp = PlanTempName(plan.file);
  RemoveIfPresent(temp);
  DosFile file;
  MustCreate(file, temp, relatedDosName, false);  // spelled like it, owned like its directory
  MustWrite(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  MustSync(file);
  std::string tempPath = file.Path();
  MustClose(file);
  if (replace) {
    ResolvedName target = ResolveExisting(plan.file);
    if (target.error != 0) Fail(target.error, "rename", temp);
    if (int error = ReplaceResolvedPath(tempPath, target.path); error != 0) Fail(error, "rename", temp);
  } else {
    MustRename(temp, plan.file);
  }
  if (int error = SyncDirectoryOf(plan.file); error != 0) Fail(error, "flush", plan.file);
}

// The copy through its temporary name: made, synced, checked against the
// content the plan knows of its source, renamed into place.
enum class CopyDone { kCopied, kNotMade, kSourceChanged };
CopyDone DoCopy(Execution& e, const PlanAction& a, CopyOutcome& copy) {
  RemoveIfPresent(a.temp);
  copy = CopyFileContents(a.name, a.temp);
  if (copy.kind == CopyOutcome::kFailed) Fail(copy.error, copy.operation, copy.name);
  if (copy.kind != CopyOutcome::kCopied) return CopyDone::kNotMade;
  (void)CopyDosAttributes(a.name, a.temp);  // a failure here is ignored, as for every copy
  FileContent made;
  if (!ContentAt(a.temp, made)) Fail(kDosFileNotFound, "open", a.temp);
  if (a.nameBefore.content.Known() && made != a.nameBefore.content) {
    RemoveIfPresent(a.temp);
    return CopyDone::kSourceChanged;
  }
  if (int error = RenameDosFile(a.temp, a.target); error != 0) {
    // A file put in the copy's place meanwhile is no copy: the step gives up
    // (or, past its copies, reports) and that file is left as it is.
    RemoveIfPresent(a.temp);
    if (error != kDosAccessDenied) Fail(error, "rename", a.temp);
    copy.kind = CopyOutcome::kDestinationNotCreated;
    copy.error = error;
    copy.operation = "rename";
    copy.name = a.temp;
    return CopyDone::kNotMade;
  }
  // The copy is on disk under its name before anything removes its source.
  if (int error = SyncDirectoryOf(a.target); error != 0) Fail(error, "flush", a.target);
  PlanIdentity target = IdentityOnDisk(a.target, false);
  e.copies.push_back({a.target, target.inode, made});
  return CopyDone::kCopied;
}

// Gives the file at `dosName` the second name `asideDosName` (which must be
// free): a hard link, or where the file system has none a copy, made whole and
// synced under a temporary name first, so that the second name is never a
// piece of the file.
void KeepAside(const std::string& dosName, const std::string& asideDosName) {
  ResolvedName from = ResolveExisting(dosName);
  if (from.error != 0) Fail(from.error, "rename", dosName);
  ResolvedName aside = ResolveForCreate(asideDosName, from.path);
  if (aside.error != 0) Fail(aside.error, "rename", dosName);
  if (aside.exists) Fail(kDosAccessDenied, "rename", dosName);
  int error = LinkResolvedPath(from.path, aside.path);
  if (error == 0) return;
  if (error != kLinkUnsupported) Fail(error, "rename", dosName);
  std::string temp = CopyTempName(asideDosName);
  RemoveIfPresent(temp);
  CopyOutcome copy = CopyFileContents(dosName, temp);
  if (copy.kind == CopyOutcome::kDiskFull) Fail(kRuntimeShortWrite, copy.operation, copy.name);
  if (copy.kind != CopyOutcome::kCopied) Fail(copy.error, copy.operation, copy.name);
  (void)CopyDosAttributes(dosName, temp);
  MustRename(temp, asideDosName);
}

// Whether the primitive can work on the paths the plan looked up.
bool PathsKnown(const Execution& e, const PlanPrimitive& p, const PlanAction& action) {
  if (!e.pathsHold || p.exchangePart >= 0 || action.namePath.empty()) return false;
  return p.kind == PlanPrimitive::kRemove || (p.kind == PlanPrimitive::kRename && !action.targetPath.empty());
}

StepResult GiveUpOrStop(Execution& e, std::size_t action, std::string differing) {
  StepResult result;
  result.action = action;
  result.differing = std::move(differing);
  if (e.undoable && !e.recovering) {
    TakeBack(e);
    if (e.recorded) DiscardPlanFile(*e.plan);
    e.recorded = false;
    result.kind = StepResult::kGivenUp;
  } else {
    // Every file whole and durable; the plan tells the next run.
    SyncAllDirty(e);
    result.kind = StepResult::kStopped;
  }
  return result;
}

enum class Checked { kHolds, kAmended, kRefused };

// The step's own check of an action and the engine's of its contents. An
// amended plan (actions added at or after `resume`) is flattened again and
// recorded anew, after the changes so far are durable; `next` then points at
// the first change of action `resume`.
Checked CheckAction(Execution& e, std::size_t action, std::size_t resume, std::string& differing,
                    bool amended = false) {
  StepPlan& plan = *e.plan;
  const PlanAction& a = plan.actions[action];
  if (a.op != PlanAction::kWrite && a.op != PlanAction::kExchange) return Checked::kHolds;
  if (e.hooks->check != nullptr || amended) {
    StepCheck checked = amended ? StepCheck::kAmended : e.hooks->check(e.hooks->context, plan, action);
    switch (checked) {
      case StepCheck::kHolds:
        break;
      case StepCheck::kAmended: {
        if (++e.amendments > kMaxAmendments) {
          differing = a.name;
          return Checked::kRefused;
        }
        SyncAllDirty(e);
        e.primitives = FlattenPlan(plan);
        e.next = 0;
        while (e.next < e.primitives.size() && e.primitives[e.next].action < resume) ++e.next;
        if (e.primitives.size() > 1 || e.recorded) {
          WritePlanFile(plan, plan.file, e.recorded);
          e.recorded = true;
        }
        return Checked::kAmended;
      }
      case StepCheck::kChanged:
        differing = a.name;
        return Checked::kRefused;
    }
  }
  return ContentsHold(plan.actions[action], differing) ? Checked::kHolds : Checked::kRefused;
}

// The checks before the step's first change that cannot be taken back: the
// step's own look at each write and exchange still to come, and every file
// whose content the rest of the plan relies on, as it must be now.
Checked CheckRest(Execution& e, std::size_t from, std::size_t& refusedAction, std::string& differing) {
  StepPlan& plan = *e.plan;
  for (std::size_t i = from; i < plan.actions.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    if (a.op != PlanAction::kWrite && a.op != PlanAction::kExchange) continue;
    if (e.hooks->check != nullptr) {
      StepCheck checked = e.hooks->check(e.hooks->context, plan, i);
      if (checked == StepCheck::kAmended) {
        // Recorded anew once the checks that follow hold.
        return CheckAction(e, i, from, differing, true);
      }
      if (checked == StepCheck::kChanged) {
        refusedAction = i;
        differing = a.name;
        return Checked::kRefused;
      }
    }
    if (a.op == PlanAction::kWrite && !a.after.Known() && !ContentsHold(a, differing)) {
      refusedAction = i;
      return Checked::kRefused;
    }
  }
  // Only the names whose content the plan tracks are looked at, each as the
  // first of the remaining actions that touches it has it.
  std::set<std::string> tracked;
  for (std::size_t i = from; i < plan.actions.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    if (a.nameBefore.content.Known()) tracked.insert(KeyOf(a.name));
    if (a.targetBefore.content.Known()) tracked.insert(KeyOf(a.target));
  }
  std::map<std::string, PlanIdentity> first;
  std::map<std::string, std::string> names;
  for (std::size_t i = from; i < plan.actions.size() && first.size() < tracked.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    const std::pair<const std::string*, const PlanIdentity*> touched[] = {
        {&a.name, a.op == PlanAction::kWrite && !a.after.Known() ? nullptr : &a.nameBefore},
        {&a.target, a.op == PlanAction::kExchange ? &a.targetBefore : nullptr},
        {&a.temp, nullptr}};
    for (const auto& [name, identity] : touched) {
      if (name->empty() || (a.op == PlanAction::kWrite && !a.after.Known())) continue;
      std::string key = KeyOf(*name);
      if (tracked.count(key) == 0 || first.count(key) != 0) continue;
      first[key] = identity != nullptr ? *identity : PlanIdentity{};
      names[key] = *name;
    }
  }
  for (const auto& [key, planned] : first) {
    if (!planned.content.Known()) continue;
    if (!Agrees(planned, IdentityOnDisk(names[key], true))) {
      refusedAction = from;
      differing = names[key];
      return Checked::kRefused;
    }
  }
  return Checked::kHolds;
}

// The checks due before the primitive: those before the step's first change
// that cannot be taken back, and the write's or exchange's own right before it.
Checked CheckBefore(Execution& e, const PlanPrimitive& p, std::size_t& refusedAction, std::string& differing) {
  bool undoableChange = p.kind == PlanPrimitive::kCopy || p.kind == PlanPrimitive::kUpdate ||
                        (p.kind == PlanPrimitive::kRename && e.plan->actions[p.action].mayGiveUp);
  if (!e.checked && !undoableChange) {
    Checked checked = CheckRest(e, p.action, refusedAction, differing);
    if (checked != Checked::kHolds) return checked;
    e.checked = true;
  }
  bool first = p.kind == PlanPrimitive::kWrite || p.exchangePart == 0;
  if (!first) return Checked::kHolds;
  Checked checked = CheckAction(e, p.action, p.action, differing);
  if (checked != Checked::kHolds) refusedAction = p.action;
  return checked;
}

void ActionDone(Execution& e, std::size_t action) {
  if (e.hooks->done != nullptr) e.hooks->done(e.hooks->context, action);
}

// Runs primitives to the end of the plan.
StepResult RunPrimitives(Execution& e) {
  StepPlan& plan = *e.plan;
  while (e.next < e.primitives.size()) {
    const PlanPrimitive p = e.primitives[e.next];
    const PlanAction& action = plan.actions[p.action];
    std::size_t refusedAction = 0;
    std::string differing;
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
      // The whole exchange in one call where the file system can, after the
      // changes in other directories are on disk.
      bool paths = e.pathsHold && !action.namePath.empty() && !action.targetPath.empty();
      std::string directory = DirectoryOf(action.name, paths ? action.namePath : std::string());
      SyncDirtyBut(e, directory);
      int error = paths ? ExchangeResolvedPaths(action.namePath, action.targetPath)
                        : ExchangeDosFiles(action.name, action.target);
      if (error == 0) {
        NoteDirty(e, directory, action.name);
        e.next += 3;
        e.undoable = false;
        ActionDone(e, p.action);
        continue;
      }
      if (error != kExchangeUnsupported) Fail(error, "rename", action.name);
      // Three renames may spell the names anew: the later paths no longer hold.
      e.pathsHold = false;
    }
    bool paths = PathsKnown(e, p, action);
    switch (p.kind) {
      case PlanPrimitive::kRemove: {
        std::string directory = DirectoryOf(p.from, paths ? action.namePath : std::string());
        SyncDirtyBut(e, directory);
        if (paths) {
          if (int error = RemoveResolvedPath(action.namePath, true); error != 0) Fail(error, "erase", p.from);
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
          Fail(error, "rename", p.from);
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
        if (from.error != 0 || to.error != 0) Fail(from.error != 0 ? from.error : to.error, "rename", p.from);
        if (int error = ReplaceResolvedPath(from.path, to.path); error != 0) Fail(error, "rename", p.from);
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
          Fail(copy.kind == CopyOutcome::kDiskFull ? kRuntimeShortWrite : copy.error, copy.operation, copy.name);
        }
        break;
      }
      case PlanPrimitive::kWrite: {
        // Changes in other directories reach the disk before the data does;
        // a file the write makes is a change in its own directory.
        std::string directory = DirectoryOf(p.from, {});
        SyncDirtyBut(e, directory);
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

// Syncs the directories still changed and removes the plan file.
void Finish(Execution& e) {
  SyncAllDirty(e);
  if (e.recorded) DiscardPlanFile(*e.plan);
}

// The directories of every name of the plan, for a recovery that cannot know
// which of them its cut left unsynced.
void NoteEveryDirectory(Execution& e) {
  for (const PlanAction& a : e.plan->actions) {
    for (const std::string* name : {&a.name, &a.target}) {
      if (name->empty()) continue;
      ResolvedName resolved = ResolveForCreate(*name, {});
      if (resolved.error != 0) {
        if (!IsAbsence(resolved.error)) Fail(resolved.error, "flush", *name);
        continue;
      }
      NoteDirty(e, LinuxDirectoryOf(resolved.path), *name);
    }
  }
}

// The bytes of a whole file that opens for reading; false when it is gone.
bool ReadWhole(std::string_view dosName, std::vector<std::uint8_t>& bytes) {
  DosFile file;
  int error = OpenFileForReading(file, dosName);
  if (IsAbsence(error)) return false;
  if (error != 0) Fail(error, "open", dosName);
  std::int64_t size = MustSize(file);
  bytes.assign(static_cast<std::size_t>(size), 0);
  std::size_t got = 0;
  if (int read = ReadBytesAt(file, 0, bytes.data(), bytes.size(), got); read != 0) Fail(read, "read", dosName);
  bytes.resize(got);
  (void)CloseFile(file);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drafting.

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
    name.identity = IdentityOnDisk(dosName, false, &name.path);
    it = draft.names.emplace(std::string(key.View()), std::move(name)).first;
  }
  return it->second;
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

void PlanRename(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName, bool mayGiveUp) {
  PlanAction a;
  a.op = PlanAction::kRename;
  a.name = std::string(fromDosName);
  a.target = std::string(toDosName);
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
  to = {a.nameBefore, a.targetPath};
  from = {{}, std::move(fromPath)};
  draft.plan.actions.push_back(std::move(a));
}

void PlanExchange(PlanDraft& draft, std::string_view firstDosName, const FileContent& firstContent,
                  std::string_view secondDosName, const FileContent& secondContent, std::string_view tempDosName) {
  PlanAction a;
  a.op = PlanAction::kExchange;
  a.name = std::string(firstDosName);
  a.target = std::string(secondDosName);
  a.temp = std::string(tempDosName);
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
  PlanDraft::Name& from = DraftName(draft, fromDosName);
  a.nameBefore = from.identity;
  if (from.identity.kind == PlanIdentity::kFile && !ContentAt(fromDosName, a.nameBefore.content)) {
    a.nameBefore.content = {};
  }
  from.identity.content = a.nameBefore.content;
  // The copy is renamed into place, never over a file: its target must be free.
  PlanDraft::Name& to = DraftName(draft, toDosName);
  if (to.identity.kind != PlanIdentity::kAbsent) Fail(kDosAccessDenied, "create", toDosName);
  to = {{PlanIdentity::kNew, 0, a.nameBefore.content}, {}};
  draft.plan.actions.push_back(std::move(a));
}

void PlanWrite(PlanDraft& draft, std::string_view dosName, std::int64_t offset, std::vector<std::uint8_t> bytes,
               std::vector<std::uint8_t> oldBytes) {
  PlanAction a;
  a.op = PlanAction::kWrite;
  a.name = std::string(dosName);
  a.offset = offset;
  a.bytes = std::move(bytes);
  a.oldBytes = std::move(oldBytes);
  draft.plan.actions.push_back(std::move(a));
}

void PlanWriteInto(PlanDraft& draft, std::string_view dosName, std::span<const std::uint8_t> fileBytes,
                   std::int64_t offset, std::vector<std::uint8_t> bytes, std::string_view relatedDosName) {
  PlanAction a;
  a.op = PlanAction::kWrite;
  a.name = std::string(dosName);
  a.target = std::string(relatedDosName);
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
  if (name.identity.kind == PlanIdentity::kAbsent) name.identity.kind = PlanIdentity::kNew;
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
  PlanAction a;
  a.op = PlanAction::kUpdate;
  a.name = std::string(dosName);
  draft.plan.actions.push_back(std::move(a));
}

// ---------------------------------------------------------------------------
// The plan file.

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
    out += kOpWords[a.op];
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
    PutField(out, std::string(a.bytes.begin(), a.bytes.end()));
    out += ' ';
    PutField(out, std::string(a.oldBytes.begin(), a.oldBytes.end()));
    out += ' ';
    PutContent(out, a.after);
    out += a.mayGiveUp ? " give-up" : " -";
    out += '\n';
  }
  char end[64];
  std::snprintf(end, sizeof end, "end %zu %016llx\n", plan.actions.size(),
                static_cast<unsigned long long>(Fnv1a(out)));
  return out + end;
}

bool DecodePlan(std::string_view bytes, StepPlan& plan) {
  plan = {};
  std::string_view body;
  std::size_t count = 0;
  if (!CheckTrailer(bytes, body, count)) return false;
  Cursor c{body};
  if (c.Maybe(kOldMagic)) {
    // Only what tells the plan's boards; its actions are never carried out.
    plan.oldFormat = true;
    return DecodeHeader(c, plan);
  }
  c.Literal(kMagic);
  if (!DecodeHeader(c, plan)) return false;
  while (c.ok && !c.rest.empty()) {
    PlanAction a;
    c.Literal("act ");
    c.Op(a.op);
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
    c.Bytes(a.bytes);
    c.Literal(" ");
    c.Bytes(a.oldBytes);
    c.Literal(" ");
    c.OptionalContent(a.after);
    c.Literal(" ");
    if (c.Maybe("give-up")) a.mayGiveUp = true;
    else c.Literal("-");
    c.Literal("\n");
    if (!c.ok || a.offset < 0) return false;
    plan.actions.push_back(std::move(a));
  }
  return c.ok && plan.actions.size() == count;
}

std::vector<PlanPrimitive> FlattenPlan(const StepPlan& plan) {
  std::vector<PlanPrimitive> primitives;
  primitives.reserve(plan.actions.size() + 2);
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
        primitives.push_back({PlanPrimitive::kKeepAside, i, 0, a.name, a.temp});
        primitives.push_back({PlanPrimitive::kReplace, i, 1, a.target, a.name});
        primitives.push_back({PlanPrimitive::kRename, i, 2, a.temp, a.target});
        break;
      case PlanAction::kCopy:
        primitives.push_back({PlanPrimitive::kCopy, i, -1, a.name, a.target});
        break;
      case PlanAction::kWrite:
        primitives.push_back({PlanPrimitive::kWrite, i, -1, a.name, {}});
        break;
      case PlanAction::kUpdate:
        primitives.push_back({PlanPrimitive::kUpdate, i, -1, a.name, {}});
        break;
    }
  }
  return primitives;
}

// ---------------------------------------------------------------------------
// Running a step.

namespace {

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
    if (fd < 0) Fail(DosErrorFromErrno(errno, IoDirection::kWrite), "create", first);
    ::close(fd);
    int error = RenameResolvedPath(first, second);
    (void)RemoveResolvedPath(error == 0 ? second : first, false);
    if (error != 0) Fail(error, "rename", directory);
    g_renamingDevices.insert(device);
  }
}

}  // namespace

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
      if (::fstat(made.Descriptor(), &st) != 0) Fail(DosErrorFromErrno(errno, IoDirection::kRead), "size", first.name);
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

// ---------------------------------------------------------------------------
// Recovery.

PlanMatch MatchPlanProgress(const StepPlan& plan, const DiskView& disk) {
  PlanMatch match;
  if (plan.oldFormat) return match;
  std::vector<PlanPrimitive> primitives = FlattenPlan(plan);
  NameStates state = InitialState(plan);
  std::map<std::string, std::string> nameOfKey;
  for (const PlanAction& a : plan.actions) {
    for (const std::string* name : {&a.name, &a.target, &a.temp}) {
      if (!name->empty()) nameOfKey.emplace(KeyOf(*name), *name);
    }
  }
  // The names whose content some point tracks are hashed; the others only
  // looked up. Every name is asked once.
  std::set<std::string> withContent;
  {
    NameStates walk = state;
    std::vector<std::pair<std::string, PlanIdentity>> changes;
    for (const auto& [key, identity] : walk) {
      if (identity.content.Known()) withContent.insert(key);
    }
    for (const PlanPrimitive& p : primitives) {
      Apply(plan, p, walk, changes);
      for (const auto& [key, identity] : changes) {
        if (identity.content.Known()) withContent.insert(key);
      }
    }
  }
  NameStates onDisk;
  for (const auto& [key, identity] : state) {
    onDisk[key] = disk.identity(nameOfKey[key], withContent.count(key) != 0, disk.context);
  }
  // The names that differ from the plan's point, kept up to date as the
  // primitives are applied one by one: linear in the plan's length.
  std::set<std::string> differing;
  for (const auto& [key, identity] : state) {
    if (!Agrees(identity, onDisk[key])) differing.insert(key);
  }
  std::size_t closest = differing.size() + 1;
  auto consider = [&](long point) {
    if (differing.empty()) {
      match.done = point;
      match.torn = false;
      match.linkLeft = false;
      return;
    }
    if (differing.size() == 1) {
      const std::string& key = *differing.begin();
      auto at = static_cast<std::size_t>(point);
      // The next write cut half-way.
      if (at < primitives.size() && primitives[at].kind == PlanPrimitive::kWrite) {
        const PlanAction& w = plan.actions[primitives[at].action];
        if (w.after.Known() && KeyOf(w.name) == key && disk.torn(w, disk.context)) {
          match = {point, true, false, {}};
          return;
        }
      }
      // The last rename made as a link and an unlink, cut between the two.
      if (at > 0 && primitives[at - 1].kind == PlanPrimitive::kRename && KeyOf(primitives[at - 1].from) == key) {
        const PlanIdentity& moved = state[KeyOf(primitives[at - 1].to)];
        const PlanIdentity& left = onDisk[key];
        if (moved.kind == PlanIdentity::kFile && left.kind == PlanIdentity::kFile && left.inode == moved.inode) {
          match = {point, false, true, {}};
          return;
        }
      }
    }
    if (differing.size() < closest) {
      closest = differing.size();
      // A file whose content the plan tracks says most about what happened.
      std::string shown = *differing.begin();
      for (const std::string& key : differing) {
        if (withContent.count(key) != 0) {
          shown = key;
          break;
        }
      }
      match.differing = nameOfKey[shown];
    }
  };
  consider(0);
  std::vector<std::pair<std::string, PlanIdentity>> changes;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const PlanPrimitive& p = primitives[i];
    std::vector<std::string> touched;
    for (const std::string* name : {&p.from, &p.to}) {
      if (!name->empty() && state.count(KeyOf(*name)) != 0) touched.push_back(KeyOf(*name));
    }
    Apply(plan, p, state, changes);
    for (const std::string& key : touched) {
      if (Agrees(state[key], onDisk[key])) differing.erase(key);
      else differing.insert(key);
    }
    consider(static_cast<long>(i + 1));
  }
  if (match.done >= 0) match.differing.clear();
  return match;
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
    DiscardPlanFile(plan);
    plan = {};
  }
  return state == PlanFileState::kWhole;
}

Recovery CompletePlan(const StepPlan& plan) {
  Recovery refused{Recovery::kCannotComplete, {}};
  if (plan.oldFormat) return refused;
  PlanMatch match = MatchPlanProgress(plan, {DiskIdentity, DiskTorn, nullptr});
  if (match.done < 0) {
    refused.differing = match.differing;
    return refused;
  }
  std::vector<PlanPrimitive> primitives = FlattenPlan(plan);
  auto done = static_cast<std::size_t>(match.done);
  // Everything is checked before anything changes. A copy's temporary goes
  // only when nothing is lost by it: the copy stands whole where the plan
  // puts it, or the temporary is a piece of the source, which is intact.
  std::vector<std::string> temporaries;
  std::vector<std::size_t> regionWrites;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const PlanAction& a = plan.actions[primitives[i].action];
    if (primitives[i].kind == PlanPrimitive::kCopy) {
      bool present = false;
      std::uint64_t inode = 0;
      if (int error = IdentifyFile(a.temp, present, inode); error != 0) Fail(error, "open", a.temp);
      if (!present) continue;
      if (i >= done) {
        std::vector<std::uint8_t> temp;
        std::vector<std::uint8_t> source;
        bool piece = ReadWhole(a.temp, temp) && ReadWhole(a.name, source) && temp.size() <= source.size() &&
                     std::equal(temp.begin(), temp.end(), source.begin()) &&
                     (!a.nameBefore.content.Known() || ContentOfBytes(source) == a.nameBefore.content);
        if (!piece) {
          refused.differing = a.temp;
          return refused;
        }
      }
      temporaries.push_back(a.temp);
    } else if (primitives[i].kind == PlanPrimitive::kWrite && !a.after.Known()) {
      std::string differing;
      if (!ContentsHold(a, differing)) {
        refused.differing = differing;
        return refused;
      }
      if (i < done) regionWrites.push_back(primitives[i].action);
    }
  }
  StepPlan running = plan;
  StepHooks none;
  Execution e;
  e.plan = &running;
  e.hooks = &none;
  e.recovering = true;
  e.recorded = true;
  e.checked = true;
  e.undoable = false;
  e.primitives = std::move(primitives);
  e.next = done;
  e.pathsHold = false;
  // Every directory the step may have changed before its cut is synced at the end.
  NoteEveryDirectory(e);
  if (match.linkLeft) {
    const PlanPrimitive& renamed = e.primitives[done - 1];
    MustRemove(renamed.from);
  }
  for (const std::string& temp : temporaries) MustRemove(temp);
  // The writes before the point: a region is written again (it holds the old
  // bytes, the new ones or a mix); a whole file tracked is what the write
  // left, and is synced when it is still under its name (once renamed, the
  // write was synced before the rename).
  for (std::size_t i = 0; i < done; ++i) {
    const PlanPrimitive& p = e.primitives[i];
    if (p.kind != PlanPrimitive::kWrite) continue;
    const PlanAction& a = running.actions[p.action];
    if (!a.after.Known()) {
      DoWrite(a);
    } else if (IdentityOnDisk(a.name, false).kind != PlanIdentity::kAbsent) {
      // Still under its name: the write may not have been synced before the cut.
      SyncFileAt(a.name);
    }
  }
  StepResult result = RunPrimitives(e);
  if (result.kind != StepResult::kDone) {
    refused.differing = result.differing;
    return refused;
  }
  Finish(e);
  return {Recovery::kCompleted, {}};
}

void ShowRecovery(const Recovery& recovery, std::string_view planDosName) {
  std::string line(recovery.kind == Recovery::kCompleted ? kCompletedText : kCannotCompleteText);
  line += " (";
  line += planDosName;
  line += ')';
  WriteLine(line);
  if (recovery.kind == Recovery::kCannotComplete && !recovery.differing.empty()) {
    WriteLine(std::string(kDifferingOpen) + recovery.differing + std::string(kDifferingClose));
  }
}

void ShowChangedMeanwhile(std::string_view dosName) {
  std::string line(kChangedMeanwhileText);
  line += " (";
  line += dosName;
  line += ')';
  WriteLine(line);
}
