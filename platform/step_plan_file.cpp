// The plan file: its text, a line a field group with texts as
// <length>:<bytes> and a checksummed trailer, written under a temporary name
// and renamed into place, read back and removed.
#include "platform/step_plan_file.h"

#include <charconv>
#include <cstdio>
#include <span>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/run_end.h"
#include "platform/step_plan_disk.h"
#include "platform/step_plan_internal.h"

namespace {

constexpr std::string_view kMagic = "MIRUN STEP PLAN 2\n";
constexpr std::string_view kOldMagic = "MIRUN STEP PLAN 1\n";
// A plan holds a tidy's renames or a move's records: far below this.
constexpr std::int64_t kMaxPlanBytes = 256 * 1024 * 1024;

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

// An `act` line's fields after its action word, each after a blank: the one
// list of them, in their order, that the writing and the reading follow.
template <typename Action, typename Fields>
void ActionFields(Action& a, Fields& fields) {
  fields.Text(a.name);
  fields.Text(a.target);
  fields.Text(a.temp);
  fields.Identity(a.nameBefore);
  fields.Identity(a.targetBefore);
  fields.Number(a.offset);
  fields.Bytes(a.bytes);
  fields.Bytes(a.oldBytes);
  fields.Content(a.after);
}

struct FieldWriter {
  std::string& out;
  void Text(std::string_view text) {
    out += ' ';
    PutField(out, text);
  }
  void Identity(const PlanIdentity& identity) {
    out += ' ';
    PutIdentity(out, identity);
  }
  void Number(std::int64_t number) {
    out += ' ';
    out += std::to_string(number);
  }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void Content(const FileContent& content) {
    out += ' ';
    PutContent(out, content);
  }
};

struct FieldReader {
  Cursor& c;
  void Text(std::string& text) {
    c.Literal(" ");
    c.Field(text);
  }
  void Identity(PlanIdentity& identity) {
    c.Literal(" ");
    c.Identity(identity);
  }
  void Number(std::int64_t& number) {
    c.Literal(" ");
    c.Read(number);
  }
  void Bytes(std::vector<std::uint8_t>& bytes) {
    c.Literal(" ");
    c.Bytes(bytes);
  }
  void Content(FileContent& content) {
    c.Literal(" ");
    c.OptionalContent(content);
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

// The name a plan is written under before it is whole: its extension ".$PL".
std::string PlanTempName(const std::string& planFile) {
  std::size_t dot = planFile.rfind('.');
  return planFile.substr(0, dot == std::string::npos ? planFile.size() : dot) + ".$PL";
}

}  // namespace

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
    FieldWriter writer{out};
    ActionFields(a, writer);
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
    FieldReader reader{c};
    ActionFields(a, reader);
    c.Literal(" ");
    if (c.Maybe("give-up")) a.mayGiveUp = true;
    else c.Literal("-");
    c.Literal("\n");
    if (!c.ok || a.offset < 0) return false;
    plan.actions.push_back(std::move(a));
  }
  return c.ok && plan.actions.size() == count;
}

namespace plan_engine {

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
    if (target.error != 0) EndRunWithReport(target.error, "rename", temp);
    if (int error = ReplaceResolvedPath(tempPath, target.path); error != 0) EndRunWithReport(error, "rename", temp);
  } else {
    MustRename(temp, plan.file);
  }
  if (int error = SyncDirectoryOf(plan.file); error != 0) EndRunWithReport(error, "flush", plan.file);
}

void DiscardPlanFile(const StepPlan& plan) {
  // A cut between the link and the unlink of the plan's own rename into place
  // (where the file system refuses RENAME_NOREPLACE) left the plan under its
  // temporary name too.
  RemoveIfPresent(PlanTempName(plan.file));
  MustRemove(plan.file);
  if (int error = SyncDirectoryOf(plan.file); error != 0) EndRunWithReport(error, "flush", plan.file);
}

}  // namespace plan_engine

PlanFileState InspectPlanFile(std::string_view planDosName, StepPlan& plan) {
  plan = {};
  DosFile file;
  int error = OpenFileForReading(file, planDosName);
  if (IsAbsence(error)) return PlanFileState::kAbsent;
  if (error != 0) EndRunWithReport(error, "open", planDosName);
  std::int64_t size = MustSize(file);
  if (size > kMaxPlanBytes) EndRunWithReport(kRuntimeReadPastEnd, "read", planDosName);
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
    plan_engine::DiscardPlanFile(plan);
    plan = {};
  }
  return state == PlanFileState::kWhole;
}
