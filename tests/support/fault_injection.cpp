#include "tests/support/fault_injection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "records/file_entry.h"
#include "records/user_record.h"
#include "tests/support/filemaint_host.h"

#ifndef MIRUN_FAULT_SHIM
#error "MIRUN_FAULT_SHIM must name the built fault-injection shim"
#endif

namespace faults {

namespace {

using Clock = std::chrono::steady_clock;

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is defined only for values of unsigned char and EOF, so a byte above 0x7F must not
  // reach it as a negative char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The invocation's options with the shim's variables added: the library, and
// the fault and log that it reads.
RunOptions WithShim(const Invocation& run, const Fault& fault, const std::string& logPath) {
  RunOptions options = run.options;
  options.env["LD_PRELOAD"] = ShimPath().string();
  // The sanitizers' runtime wants to come first; the shim stands before it.
  std::string asan;
  if (auto given = options.env.find("ASAN_OPTIONS"); given != options.env.end()) {
    if (given->second && !given->second->empty()) asan = *given->second + ":";
  } else if (const char* inherited = std::getenv("ASAN_OPTIONS"); inherited != nullptr && *inherited != '\0') {
    asan = std::string(inherited) + ":";
  }
  options.env["ASAN_OPTIONS"] = asan + "verify_asan_link_order=0";
  if (!logPath.empty()) options.env["MIRUN_FAULT_LOG"] = logPath;
  if (fault.at > 0) {
    options.env["MIRUN_FAULT_AT"] = std::to_string(fault.at);
    options.env["MIRUN_FAULT_ACTION"] = fault.action;
    if (!fault.journal.empty()) options.env["MIRUN_FAULT_JOURNAL"] = fault.journal;
  }
  if (!fault.kinds.empty()) options.env["MIRUN_FAULT_KINDS"] = fault.kinds;
  if (!fault.onlyPath.empty()) options.env["MIRUN_FAULT_ONLY_PATH"] = fault.onlyPath;
  if (fault.noRenameFlags) options.env["MIRUN_FAULT_NO_RENAME_FLAGS"] = "1";
  if (fault.noLink) options.env["MIRUN_FAULT_NO_LINK"] = "1";
  if (!fault.failPath.empty()) {
    options.env["MIRUN_FAULT_PATH"] = fault.failPath;
    options.env["MIRUN_FAULT_OPS"] = fault.failOps;
    options.env["MIRUN_FAULT_ERRNO"] = fault.failErrno;
    if (fault.failMatch > 0) options.env["MIRUN_FAULT_MATCH"] = std::to_string(fault.failMatch);
  }
  return options;
}

StartedProgram Spawn(const Invocation& run, const Fault& fault, const std::string& logPath) {
  return StartProgram(run.program, WithShim(run, fault, logPath));
}

std::string TempLogPath() {
  // mkstemp writes the unique name over the X's, so this has to be a writable array. It also
  // creates the file, which stays behind after the close; the caller has to unlink it.
  char name[] = "/tmp/mirun-fault-log-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  return name;
}

// The shim's log: the changing calls, and the lookups its second selector matched.
void ParseLog(const std::string& path, std::vector<ChangingCall>& calls, std::vector<MatchedLookup>& lookups) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3) continue;
    if (fields[0] == "lookup") {
      if (fields.size() == 4) lookups.push_back({fields[1], fields[2], std::atoi(fields[3].c_str())});
      continue;
    }
    ChangingCall call;
    call.index = std::atol(fields[0].c_str());
    call.kind = fields[1];
    call.path = fields[2];
    if (fields.size() > 3) call.path2 = fields[3];
    calls.push_back(std::move(call));
  }
}

// Reads the log into `calls` and removes it.
void TakeLog(const std::string& path, std::vector<ChangingCall>& calls, std::vector<MatchedLookup>& lookups) {
  ParseLog(path, calls, lookups);
  ::unlink(path.c_str());
}

std::string Relative(const std::string& path, const fs::path& base) {
  if (base.empty()) return path;
  std::string prefix = base.string();
  // The closing slash keeps a base of "/tmp/a" from matching "/tmp/ab/x"; "/tmp/a/x" becomes "x".
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  if (path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
  return path;
}

// Names without regard to case. '#' in a pattern stands for one digit.
bool NameIs(std::string_view name, std::string_view pattern) {
  // Only the name is raised to upper case, so patterns must be written in upper case. Equal
  // lengths also keep pattern[i] within bounds.
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[i]) return false;
  }
  return true;
}

std::string_view LastPart(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory component just above the last one ("" when there is none).
std::string_view ParentPart(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // "F01/MESS/MESS0001.TXT" is cut to "F01/MESS", whose last part is "MESS".
  return LastPart(path.substr(0, slash));
}

// files<nn>.<extension> or ids.<extension> ("BBS", "BAK", "$$$").
bool IsListOrUserFile(std::string_view name, std::string_view extension) {
  // The extension becomes part of a pattern and must therefore be in upper case. The list number
  // has exactly two digits: files01.bbs matches "BBS", files1.bbs does not.
  std::string e(extension);
  return NameIs(name, "FILES##." + e) || NameIs(name, "IDS." + e);
}

bool IsStoredFile(std::string_view path) {
  std::string_view name = LastPart(path);
  std::string_view parent = ParentPart(path);
  // A data file counts in whatever directory it lies, while the description and the two $$$ forms
  // count only directly below MESS or BAK. That parent is what tells bak/FILE0001.$$$ from a file
  // of the same name elsewhere.
  if (NameIs(name, "FILE####.BIN")) return true;
  if (NameIs(name, "MESS####.TXT")) return NameIs(parent, "MESS");
  if (NameIs(name, "FILE####.$$$") || NameIs(name, "MESS####.$$$")) return NameIs(parent, "BAK");
  return false;
}

std::string Printable(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    // Tested before a byte is added, so up to 61 characters are shown: 61 bytes appear in full, 62
    // bytes as 61 characters and the dots.
    if (text.size() > 60) {
      text += "...";
      break;
    }
    text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
  }
  return "\"" + text + "\"";
}

// A file's bytes as a failure message shows them: a list by its records' names,
// the user file by its records' IDs, anything else as text.
std::string Shown(const std::string& path, const Bytes& bytes) {
  std::string_view name = LastPart(path);
  std::string text;
  if (NameIs(name, "FILES##.BBS") || NameIs(name, "FILES##.BAK") || NameIs(name, "FILES##.$$$")) {
    for (const FileEntry& entry : RecordsOf<FileEntry>(bytes)) text += (text.empty() ? "" : " ") + FileName(entry);
    return "[" + text + "]";
  }
  if (NameIs(name, "IDS.BBS") || NameIs(name, "IDS.BAK") || NameIs(name, "IDS.$$$")) {
    for (const UserRecord& record : RecordsOf<UserRecord>(bytes)) text += (text.empty() ? "" : " ") + UserId(record);
    return "[" + text + "]";
  }
  return Printable(bytes);
}

const std::string kCrLf = "\r\n";

// A text that holds exactly one line, once the line ends around it are dropped.
bool IsOneLine(std::string_view text) {
  while (text.size() >= 2 && text.substr(0, 2) == kCrLf) text.remove_prefix(2);
  while (text.size() >= 2 && text.substr(text.size() - 2) == kCrLf) text.remove_suffix(2);
  // "\r\nNot found\r\n" passes, "a\r\nb" does not, and a text of nothing but line ends is empty by
  // now and fails as well. A lone "\n" is not taken for a line end.
  return !text.empty() && text.find(kCrLf) == std::string_view::npos;
}

}  // namespace

std::string Describe(const ChangingCall& call, const fs::path& base) {
  std::string text = call.kind + " " + Relative(call.path, base);
  if (!call.path2.empty()) text += " -> " + Relative(call.path2, base);
  return text;
}

fs::path ShimPath() { return fs::path(MIRUN_FAULT_SHIM); }

CountedRun CountChangingCalls(const Invocation& run, const Fault& filters) {
  std::string log = TempLogPath();
  Fault fault = filters;
  fault.at = 0;
  StartedProgram child = Spawn(run, fault, log);
  CountedRun counted;
  FinishProgram(child, counted.result, run.options.timeoutSeconds);
  TakeLog(log, counted.calls, counted.lookups);
  return counted;
}

RunResult RunWithFault(const Invocation& run, const Fault& fault) {
  StartedProgram child = Spawn(run, fault, {});
  RunResult result;
  FinishProgram(child, result, run.options.timeoutSeconds);
  return result;
}

StoppedProgram StartAndStop(const Invocation& run, Fault fault) {
  fault.action = "stop";
  StoppedProgram program;
  // The log shows where a run that did not stop went another way.
  const std::string log = TempLogPath();
  std::vector<MatchedLookup> lookups;
  program.started = Spawn(run, fault, log);
  StartedProgram& child = program.started;
  auto deadline = Clock::now() + std::chrono::seconds(run.options.timeoutSeconds);
  for (;;) {
    // Looked at without collecting it: FinishProgram collects an ended one.
    siginfo_t info{};
    bool changed = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == child.pid;
    if (changed && info.si_code == CLD_STOPPED) {
      program.stopped = true;
      TakeLog(log, program.calls, lookups);
      return program;
    }
    if (changed || Clock::now() >= deadline) {
      // It ended before the call, or it never stopped and is killed.
      if (!changed) ::kill(child.pid, SIGKILL);
      FinishProgram(child, program.result, 5);
      if (!changed) program.result.errors += "[never stopped]";
      TakeLog(log, program.calls, lookups);
      return program;
    }
    DrainOutput(child, program.result, 20);
  }
}

std::string WhyNotStopped(const StoppedProgram& program, const fs::path& base,
                          const std::vector<ChangingCall>& counted, const fs::path& countedBase, long at) {
  const RunResult& r = program.result;
  std::string text = "it ended (status " + std::to_string(r.exitCode) + ", signal " + std::to_string(r.signal) +
                     ") after " + std::to_string(program.calls.size()) + " counted calls, before call " +
                     std::to_string(at) + " of " + std::to_string(counted.size()) + "; ";
  std::size_t same = 0;
  while (same < program.calls.size() && same < counted.size() &&
         Describe(program.calls[same], base) == Describe(counted[same], countedBase)) {
    ++same;
  }
  if (same < program.calls.size() && same < counted.size()) {
    text += "call " + std::to_string(same + 1) + " was " + Describe(program.calls[same], base) + " where the counted run made " +
            Describe(counted[same], countedBase);
  } else {
    text += "its calls were the counted run's first ones";
  }
  return text + (r.errors.empty() ? "" : "; standard error: " + r.errors);
}

RunResult ContinueAndWait(StoppedProgram& program, int timeoutSeconds) {
  // A pid of -1 must not get as far as kill, which would then signal every process that the caller
  // may signal. The result of the ended program is returned as it stands.
  if (program.started.pid < 0) return program.result;
  ::kill(program.started.pid, SIGCONT);
  FinishProgram(program.started, program.result, timeoutSeconds);
  program.stopped = false;
  return program.result;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    // The test is on the text so far, not on the position: empty items at the front get no
    // separator, while an empty one later on does.
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

int ReportedRuntimeError(std::string_view output) {
  constexpr std::string_view kStart = "Runtime error ";
  for (std::size_t at = output.find(kStart); at != std::string_view::npos; at = output.find(kStart, at + 1)) {
    std::string_view rest = output.substr(at + kStart.size());
    // Three digits and " at " make up the 7 characters needed. "Runtime error 201 at ..." gives 2
    // * 100 + 0 * 10 + 1 = 201; a match of another form is passed over and the search goes on
    // behind it.
    if (rest.size() < 7 || rest.substr(3, 4) != " at ") continue;
    if (!std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      continue;
    }
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
  }
  return -1;
}

// ---- host trees ----

Tree HostFiles::State() const {
  Tree state = primary;
  // insert keeps an existing entry on a duplicate path, but HostFilesOf puts a path into one group
  // only, so nothing is hidden.
  state.insert(stored.begin(), stored.end());
  return state;
}

HostFiles HostFilesOf(const Tree& tree) {
  HostFiles files;
  for (const auto& [path, bytes] : tree) {
    if (path.ends_with('/')) continue;
    // Lists and user files count only directly in the working directory: files01.bbs is primary,
    // F01/files01.bbs belongs to no group. Stored files are recognized at any depth.
    bool top = path.find('/') == std::string::npos;
    if (top && IsListOrUserFile(path, "BBS")) files.primary[path] = bytes;
    else if (IsStoredFile(path)) files.stored[path] = bytes;
    else if (top && IsListOrUserFile(path, "BAK")) files.backups[path] = bytes;
    else if (top && IsListOrUserFile(path, "$$$")) files.leftovers[path] = bytes;
  }
  return files;
}

HostFiles ReadHostFiles(const fs::path& dir) { return HostFilesOf(Snapshot(dir)); }

// Paths are compared exactly, case included, so a file whose name changed only in case appears
// both as missing and as extra. The contents shown are those of the actual tree.
std::string DescribeDifference(const Tree& actual, const Tree& expected) {
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::vector<std::string> differs;
  for (const auto& [path, bytes] : expected) {
    auto found = actual.find(path);
    if (found == actual.end()) missing.push_back(path);
    else if (found->second != bytes) differs.push_back(path + " " + Shown(path, found->second));
  }
  for (const auto& [path, bytes] : actual) {
    if (expected.count(path) == 0) extra.push_back(path + " " + Shown(path, bytes));
  }
  std::vector<std::string> parts;
  if (!missing.empty()) parts.push_back("missing " + Join(missing, ", "));
  if (!extra.empty()) parts.push_back("extra " + Join(extra, ", "));
  if (!differs.empty()) parts.push_back("differs " + Join(differs, ", "));
  return parts.empty() ? "the same" : Join(parts, "; ");
}

namespace {

// An exact match wins; otherwise the first path in map order that is equal in upper case is taken.
// The pointer leads into the tree and is valid only as long as that entry exists.
const Bytes* FindInsensitive(const Tree& tree, const std::string& path) {
  auto exact = tree.find(path);
  if (exact != tree.end()) return &exact->second;
  std::string wanted = Upper(path);
  for (const auto& [name, bytes] : tree) {
    if (Upper(name) == wanted) return &bytes;
  }
  return nullptr;
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::vector<std::string> CheckListWhole(const Tree& tree, const BoardPlace& board) {
  const Bytes* list = FindInsensitive(tree, board.list);
  if (list == nullptr) return {"board " + std::to_string(board.number) + " has no list " + board.list};
  // A list of 0 bytes passes as a list without entries.
  if (list->size() % kFileEntrySize != 0) {
    return {board.list + " is not whole: " + std::to_string(list->size()) + " bytes"};
  }
  return {};
}

std::vector<std::string> LiveNames(const Bytes& list) {
  std::vector<std::string> names;
  for (const FileEntry& entry : RecordsOf<FileEntry>(list)) {
    names.push_back(IsDeleted(entry) ? std::string() : FileName(entry));
  }
  return names;
}

std::vector<std::string> CheckLiveEntriesOwnFiles(const Tree& tree, const BoardPlace& board) {
  std::vector<std::string> problems;
  const Bytes* list = FindInsensitive(tree, board.list);
  if (list == nullptr) return problems;
  std::vector<std::string> names = LiveNames(*list);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    long n = static_cast<long>(i) + 1;
    std::string data = board.directory + "/" + StoredDataName(n);
    std::string description = board.directory + "/MESS/" + StoredDescriptionName(n);
    if (const Bytes* bytes = FindInsensitive(tree, data); bytes && *bytes != BytesOf(DataContent(names[i]))) {
      problems.push_back("entry " + std::to_string(n) + " " + names[i] + " of " + board.list + " has " +
                         data + " of another entry: " + Printable(*bytes));
    }
    if (const Bytes* bytes = FindInsensitive(tree, description);
        bytes && *bytes != BytesOf(DescriptionContent(names[i]))) {
      problems.push_back("entry " + std::to_string(n) + " " + names[i] + " of " + board.list + " has " +
                         description + " of another entry: " + Printable(*bytes));
    }
  }
  return problems;
}

StoredNames StoredNamesIn(const Tree& tree) {
  StoredNames names;
  for (const auto& [path, bytes] : tree) {
    std::string text(bytes.begin(), bytes.end());
    if (std::string owner = DataOwner(text); !owner.empty()) names.withData.insert(owner);
    if (std::string owner = DescriptionOwner(text); !owner.empty()) names.withDescription.insert(owner);
  }
  return names;
}

std::vector<std::string> CheckNothingLost(const Tree& tree, const StoredNames& names,
                                          const std::set<std::string>& deleted) {
  std::set<Bytes> contents;
  for (const auto& [path, bytes] : tree) contents.insert(bytes);
  std::vector<std::string> problems;
  for (const std::string& name : names.withData) {
    if (deleted.count(name) == 0 && contents.count(BytesOf(DataContent(name))) == 0) {
      problems.push_back("the data file of " + name + " is lost");
    }
  }
  for (const std::string& name : names.withDescription) {
    if (deleted.count(name) == 0 && contents.count(BytesOf(DescriptionContent(name))) == 0) {
      problems.push_back("the description of " + name + " is lost");
    }
  }
  return problems;
}

std::vector<std::string> CheckUserFile(const Tree& tree, const std::vector<Bytes>& sound) {
  const Bytes* ids = FindInsensitive(tree, "IDS.BBS");
  if (ids == nullptr) return {"the host has no IDS.BBS"};
  if (ids->size() % kUserRecordSize != 0) {
    return {"IDS.BBS is not whole: " + std::to_string(ids->size()) + " bytes"};
  }
  // The whole file must equal one of the candidates byte for byte, so a mixture of old and new
  // records fails even when its size is right.
  if (std::find(sound.begin(), sound.end(), *ids) == sound.end()) {
    return {"IDS.BBS holds neither the records before the step nor those after it (" +
            std::to_string(ids->size() / kUserRecordSize) + " records)"};
  }
  return {};
}

// ---- console shapes ----

std::string CheckOneLineAtBoardPrompt(std::string_view output, std::string_view normal) {
  const std::string boardPrompt = Console(fm_test::kBoardAsk);
  const std::string menuAgain = Console(fm_test::kMenuPass);
  // The run's own output up to one of its board prompts, then one line, then
  // the menu again; what the rest of the input asks for may follow.
  bool menuFollows = false;
  // It is not known at which prompt the run stopped, so each one in the normal output is tried
  // until the output fits.
  for (std::size_t at = normal.find(boardPrompt); at != std::string_view::npos;
       at = normal.find(boardPrompt, at + 1)) {
    std::string_view prefix = normal.substr(0, at + boardPrompt.size());
    if (output.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = output.substr(prefix.size());
    std::size_t lineEnd = rest.find(kCrLf);
    // For "\r\nNo list\r\n" the first find gives 0 and this one 9, so the menu is looked for from
    // position 11 on.
    if (lineEnd == 0) lineEnd = rest.find(kCrLf, kCrLf.size());  // an empty line may come first
    if (lineEnd == std::string_view::npos) continue;
    std::string_view afterLine = rest.substr(lineEnd + kCrLf.size());
    if (afterLine.substr(0, menuAgain.size()) != menuAgain) continue;
    // Remembered across prompts to choose the message: the menu did come back, but what stood
    // before it was not one line.
    menuFollows = true;
    if (IsOneLine(rest.substr(0, lineEnd))) return {};
  }
  return menuFollows ? "it does not say one line after a board prompt and go back to the menu"
                     : "it does not go back to the menu";
}

std::string CheckOneLineOnly(std::string_view output) {
  return IsOneLine(output) ? std::string() : "its output is not one line";
}

}  // namespace faults
