#include "tests/crash/crash_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "records/file_entry.h"
#include "records/user_record.h"
#include "tests/support/filemaint_host.h"
#include "tools/host_writer.h"

namespace crash_test {

namespace {

// The shim's switches that stand for the case's file system, and nothing else.
faults::Fault FileSystemOf(const CrashCase& c) {
  faults::Fault fileSystem;
  fileSystem.noRenameFlags = c.noRenameFlags;
  fileSystem.noLink = c.noLink;
  return fileSystem;
}

Outcome Sequence(const CrashCase& c, const std::vector<Run>& runs) {
  return RunSequence(c.kind, c.setup, runs, FileSystemOf(c));
}

// "前回中断された処理を完了できません。": a plan left behind that the run refuses to complete.
constexpr std::string_view kCannotComplete =
    "\xE5\x89\x8D\xE5\x9B\x9E\xE4\xB8\xAD\xE6\x96\xAD\xE3\x81\x95\xE3\x82\x8C\xE3\x81\x9F\xE5\x87\xA6"
    "\xE7\x90\x86\xE3\x82\x92\xE5\xAE\x8C\xE4\xBA\x86\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B"
    "\xE3\x82\x93\xE3\x80\x82";

// One end state that a cut step may lead to. The outcome pointer refers to a member of References,
// so that object must stay where it is while these are in use.
struct Acceptable {
  std::string label;
  const Outcome* outcome;
  faults::Tree state;  // outcome->files.State()
  bool stepDone;       // the state after the step: its backups must be there too
};

}  // namespace

HostDirs DirsOf(const fs::path& root, HostKind kind) {
  if (kind == HostKind::kFileBoards) return {root / "host", root / "work"};
  return {root, root};
}

fs::path WorkDirectory(const fs::path& root, HostKind kind) { return DirsOf(root, kind).base; }

faults::Invocation InvocationIn(const fs::path& root, HostKind kind, const Run& run) {
  RunOptions options;
  options.input = run.input;
  options.args = run.args;
  return {run.program, OptionsInHost(DirsOf(root, kind), std::move(options))};
}

// ---- file boards ----

fs::path BoardDirectoryOf(const fs::path& root, int board) {
  return BoardDirectory(DirsOf(root, HostKind::kFileBoards), "F" + TwoDigits(board) + "\\");
}

std::vector<BoardFields> FileBoards() {
  return {
      {"Games", 1, 2, "F01\\", "GAMES    "},
      {"Tools", 1, 2, "F02\\", "TOOLS    "},
      {"Docs", 1, 2, "F03\\", "DOCS     "},
  };
}

void WriteFileBoardHost(const fs::path& root) {
  WriteHost(DirsOf(root, HostKind::kFileBoards), {.boards = {{"Main", 0, 0, ""}}, .fileBoards = FileBoards()});
}

void WriteBoard(const fs::path& root, int board, const std::vector<StoredEntry>& entries) {
  std::vector<FileEntry> records;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredEntry& e = entries[i];
    long n = static_cast<long>(i) + 1;
    std::string data = DataContent(e.name);
    FileEntryFields fields;
    fields.fileName = e.name;
    fields.info = "USER" + std::to_string(n);
    fields.size = static_cast<std::int32_t>(data.size()) + (e.sizeMismatch ? 100 : 0);
    FileEntry record = MakeFileEntry(fields, static_cast<unsigned>(board * 10 + n));
    if (e.deleted) record.bytes[kDeletedMarkOffset] = kDeletedMark;
    records.push_back(record);
    if (e.deleted) continue;
    fs::path dir = BoardDirectoryOf(root, board);
    if (e.data) WriteTextToFile(dir / StoredDataName(n), data);
    if (e.description) {
      WriteTextToFile(dir / "MESS" / StoredDescriptionName(n), DescriptionContent(e.name));
    }
  }
  WriteBytesToFile(ListPath(DirsOf(root, HostKind::kFileBoards), board), RecordBytes(records));
}

// The count must match the three boards of WriteFileBoardHost.
std::vector<faults::BoardPlace> BoardPlaces() {
  std::vector<faults::BoardPlace> places;
  for (int b = 1; b <= 3; ++b) places.push_back({b, ListName(b), "F" + TwoDigits(b)});
  return places;
}

// WriteBoardsWithMismatch picks an entry by its index, so BRAVO.LZH has to stay second.
std::vector<StoredEntry> BoardOne() {
  return {
      {"ALPHA.LZH"},
      {"BRAVO.LZH"},
      {"CHARLIE.LZH", false, false, true},
      {"DELTA.LZH", true, false},
      {"ECHO.LZH", false, false, true},
      {"FOXTROT.LZH"},
  };
}

std::vector<StoredEntry> BoardTwo() { return {{"GOLF.LZH"}, {"HOTEL.LZH"}}; }

void WriteStandardBoards(const fs::path& root) {
  WriteFileBoardHost(root);
  WriteBoard(root, 1, BoardOne());
  WriteBoard(root, 2, BoardTwo());
  // An older backup, which a tidy replaces by the list as it was before.
  FileEntryFields old;
  old.fileName = "OLDLIST.LZH";
  WriteBytesToFile(ListPath(DirsOf(root, HostKind::kFileBoards), 1, ".bak"), RecordBytes(std::vector<FileEntry>{MakeFileEntry(old, 99)}));
}

void WriteBoardsWithMismatch(const fs::path& root) {
  WriteFileBoardHost(root);
  std::vector<StoredEntry> one = BoardOne();
  one[1].sizeMismatch = true;
  WriteBoard(root, 1, one);
  WriteBoard(root, 2, BoardTwo());
}

void WriteLongBoards(const fs::path& root) {
  WriteFileBoardHost(root);
  std::vector<StoredEntry> entries;
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL", "INDIA",
                           "JULIETT", "KILO", "LIMA"}) {
    entries.push_back({std::string(name) + ".LZH"});
  }
  WriteBoard(root, 1, entries);
  WriteBoard(root, 2, {{"MIKE.LZH"}, {"NOVEMBER.LZH"}});
}

// ---- users ----

void WriteUserHost(const fs::path& root) {
  WriteHost(DirsOf(root, HostKind::kUsers), {.boards = {{"Board zero", 0, 0, "B00\\"},
                                                        {"Listed", 9, 9, "B01\\"},
                                                        {"Excepted", 9, 9, "B02\\"},
                                                        {"Levels", 2, 2, "B03\\"}},
                                             .fileBoards = {{"Files", 1, 1, "FB1\\"}}});
  WriteTextToFile(root / "B01" / "ENTRY.LST", "AAA\r\nCCC\r\n");
  WriteTextToFile(root / "B02" / "EXCEPT.LST", "BBB\r\n");
  WriteBytesToFile(root / "IDS.BBS", UserFileBytes({
                                         {"SYSOP", 5, "", {}, {}, {}},
                                         {"AAA", 1, "", {2}, {}, {}},
                                         {"BBB", 3, "", {1}, {}, {}},
                                         {"CCC", 0, "", {}, {1}, {}},
                                     }));
  WriteBytesToFile(root / "IDS.BAK", RecordBytes(std::vector<UserRecord>{MakeUser({"OLD", 1, "", {}, {}, {}}, 9)}));
}

// ---- trees of the host's own user ----

namespace {

constexpr uid_t kHostUser = 65534;

void GiveToHostWhenRoot(const fs::path& root) {
  if (::geteuid() == 0) GiveTreeTo(root, kHostUser);
}

}  // namespace

void WriteHostOwnedBoards(const fs::path& root) {
  WriteStandardBoards(root);
  GiveToHostWhenRoot(root);
}

void WriteHostOwnedUserHost(const fs::path& root) {
  WriteUserHost(root);
  GiveToHostWhenRoot(root);
}

// ---- the crash loop ----

Outcome RunSequence(HostKind kind, void (*setup)(const fs::path& root), const std::vector<Run>& runs,
                    const faults::Fault& fileSystem) {
  ScratchDir dir;
  setup(dir.path());
  Outcome outcome;
  faults::Fault switches;
  switches.noRenameFlags = fileSystem.noRenameFlags;
  switches.noLink = fileSystem.noLink;
  for (const Run& run : runs) {
    RunResult result = faults::RunWithFault(InvocationIn(dir.path(), kind, run), switches);
    outcome.outputs.push_back(result.output);
  }
  outcome.files = faults::ReadHostFiles(WorkDirectory(dir.path(), kind));
  return outcome;
}

// Output of a program cut short can fail to convert, for example when it ends inside a character.
// The raw bytes are then shown, so that the exception does not replace the message being built.
std::string ShownConsole(const std::string& sjis) {
  try {
    return ToUtf8(sjis);
  } catch (const std::exception&) {
    return sjis;
  }
}

std::string Describe(const Run& run) {
  std::string input;
  // Line ends are shown as a backslash and an n to keep the description on one line: the input of
  // two answers 1 and 2 reads 1\n2\n.
  for (char c : run.input) input += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::string program = run.program;
  for (const std::string& arg : run.args) program += " " + arg;
  return program + " with input \"" + input + "\"";
}

bool BenignLeftovers(const faults::Tree& leftovers) {
  // An empty tree passes. Otherwise each file must have no contents and a path that begins with
  // "files" in either case: an empty FILES01.$$$ passes, while an ids.$$$ or a list with records
  // in it does not.
  return std::all_of(leftovers.begin(), leftovers.end(), [](const auto& file) {
    std::string prefix = file.first.substr(0, 5);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of a Shift-JIS name can have where char is signed.
    for (char& ch : prefix) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return file.second.empty() && prefix == "files";
  });
}

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

bool IsPowerLoss(const CrashCase& c) { return c.fault.action.rfind("power", 0) == 0; }

namespace {

// The uninterrupted outcomes that a cut step is held against.
struct References {
  Outcome before;      // the host as set up
  Outcome after;       // after the step
  Outcome beforeNext;  // after the next runs alone
  Outcome afterNext;   // after the step and the next runs (outputs of the next runs only)
  faults::Tree beforeState;  // before.files.State()
  faults::Tree afterState;   // after.files.State()
  std::vector<Acceptable> sound;
  std::vector<Bytes> soundUserFiles;  // the primary files of the sound states
  // For a power loss: the primary files right after a kill at each call, and
  // before and after the step: the states a point of the step explains.
  std::vector<faults::Tree> pointPrimaries;
};

// How the next runs took what the cut left.
enum class NextRun { kAsWithoutPlan, kCompleted, kRefused };

void Collect(std::vector<std::string>& problems, const std::vector<std::string>& more) {
  problems.insert(problems.end(), more.begin(), more.end());
}

// How the cut run ended: killed there, or stopped by the failed call's report
// or by one of the case's lines of a step given up.
void JudgeCutRun(const CrashCase& c, const RunResult& cut, std::vector<std::string>& problems) {
  if (c.fault.action == "kill" || IsPowerLoss(c)) {
    if (cut.signal != SIGKILL) {
      problems.push_back("the step was not killed there (status " + std::to_string(cut.exitCode) + ", signal " +
                         std::to_string(cut.signal) + ")" + (cut.errors.empty() ? "" : ": " + cut.errors));
    }
    return;
  }
  int reported = faults::ReportedRuntimeError(cut.output);
  if (reported > 0 && cut.exitCode == reported) return;
  const std::string menuAgain = Console(fm_test::kMenuPass);
  for (const std::string& line : c.failureLines) {
    if (reported < 0 && cut.exitCode == 0 && cut.output.ends_with(Console(line) + menuAgain)) return;
  }
  problems.push_back("the failed call ends the step neither with the I/O error report" +
                     std::string(c.failureLines.empty() ? "" : " nor with a line of a step given up") +
                     " (status " + std::to_string(cut.exitCode) + "): " + ShownConsole(cut.output));
}

// Whether every file of `cut` has its size before and after the step, and
// each of its bytes is the byte before or the byte after.
bool MixOfBeforeAndAfter(const faults::Tree& cut, const faults::Tree& before, const faults::Tree& after) {
  if (cut.size() != before.size()) return false;
  for (const auto& [path, bytes] : cut) {
    auto old = before.find(path);
    auto done = after.find(path);
    if (old == before.end() || done == after.end()) return false;
    if (bytes.size() != old->second.size() || bytes.size() != done->second.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != old->second[i] && bytes[i] != done->second[i]) return false;
    }
  }
  return true;
}

// The host reads its lists and IDS.BBS at any time: right after the cut they
// are present, and each is the file before the step or the file after it.
void JudgePrimaryFiles(const CrashCase& c, const References& refs, const faults::HostFiles& cut,
                       std::vector<std::string>& problems) {
  if (IsPowerLoss(c)) {
    // A step rewritten in place and simply redone (entryinst) may be torn
    // anywhere: each byte is the one before the step or the one after it.
    if (c.nextRedoesStep && MixOfBeforeAndAfter(cut.primary, refs.before.files.primary, refs.after.files.primary)) {
      return;
    }
    if (std::find(refs.pointPrimaries.begin(), refs.pointPrimaries.end(), cut.primary) == refs.pointPrimaries.end()) {
      problems.push_back("right after the loss the lists and IDS.BBS are in a state no point of the step explains (" +
                         faults::DescribeDifference(cut.primary, refs.before.files.primary) + ", against before)");
    }
    return;
  }
  for (const auto& [path, bytes] : refs.before.files.primary) {
    auto found = cut.primary.find(path);
    auto done = refs.after.files.primary.find(path);
    if (found == cut.primary.end()) {
      problems.push_back("right after the cut " + path + " is missing");
    } else if (found->second != bytes && (done == refs.after.files.primary.end() || found->second != done->second)) {
      problems.push_back("right after the cut " + path + " is neither the file before the step nor the one after");
    }
  }
}

// A next run either runs as it does without a plan, or completes one: one line
// (after the board prompt for filemaint, which then shows its menu again) and
// a normal end; after a power loss it may also refuse the plan.
NextRun JudgeNextRun(const CrashCase& c, const References& refs, std::size_t i, const RunResult& next,
                     std::vector<std::string>& problems) {
  const Run& run = c.next[i];
  const std::string which = "the next run " + Describe(run);
  if (next.signal != 0) {
    problems.push_back(which + " ended by signal " + std::to_string(next.signal));
    return NextRun::kAsWithoutPlan;
  }
  if (next.output == refs.beforeNext.outputs[i] || next.output == refs.afterNext.outputs[i]) {
    return NextRun::kAsWithoutPlan;
  }
  if (c.nextOnlyReads) {
    problems.push_back(which + " shows neither the records before the step nor those after: " +
                       ShownConsole(next.output));
    return NextRun::kAsWithoutPlan;
  }
  if (IsPowerLoss(c) && next.output.find(Console(kCannotComplete)) != std::string::npos) return NextRun::kRefused;
  const bool filemaint = run.program == "filemaint";
  std::string shape = filemaint ? faults::CheckOneLineAtBoardPrompt(next.output, refs.beforeNext.outputs[i])
                                : faults::CheckOneLineOnly(next.output);
  if (shape.empty() && !(next.exitCode == 0 || (!filemaint && next.exitCode == 1))) {
    shape = "status " + std::to_string(next.exitCode);
  }
  if (!shape.empty()) {
    problems.push_back(which + " neither runs as without a plan nor completes one in one line (" + shape +
                       ", status " + std::to_string(next.exitCode) + "): " + ShownConsole(next.output) +
                       (next.errors.empty() ? "" : " [stderr: " + next.errors + "]"));
    return NextRun::kAsWithoutPlan;
  }
  return NextRun::kCompleted;
}

// The sound state that the host's files are in, or none.
const Acceptable* SoundStateOf(const References& refs, const faults::Tree& state) {
  // The first match wins, so when two sound states hold equal files the order in which
  // RunCrashCase adds them decides stepDone, and with it whether the backup is checked and the
  // step is tried again.
  for (const Acceptable& a : refs.sound) {
    if (state == a.state) return &a;
  }
  return nullptr;
}

// lastid's new file until its exchange, under a name of its own.
bool IsLastidCopy(const std::string& path) {
  std::string upper = path;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return upper == "IDSNEW.$$$";
}

// What is left of lastid's copy: only a piece of the new user file (a prefix
// of IDS.BBS after the step), which a run cut before its plan leaves and the
// next lastid that goes on replaces; it is never a file the host needs. Any
// other content there (the old user file, a whole copy once the plan is gone)
// is left behind.
void JudgeLastidCopy(const References& refs, const faults::Tree& tree, std::vector<std::string>& problems) {
  for (const auto& [path, bytes] : tree) {
    if (!IsLastidCopy(path)) continue;
    bool piece = std::any_of(refs.after.files.primary.begin(), refs.after.files.primary.end(), [&](const auto& file) {
      return bytes.size() <= file.second.size() && std::equal(bytes.begin(), bytes.end(), file.second.begin());
    });
    if (!piece) problems.push_back("left behind: " + path + " that is no piece of lastid's new user file");
  }
}

void JudgeEndedState(const CrashCase& c, const References& refs, const faults::HostFiles& ended,
                     const faults::Tree& tree, const faults::Tree& state, const Acceptable* matched,
                     std::vector<std::string>& problems) {
  if (c.nextOnlyReads) {
    // Only what the reading program saw matters: nothing has recovered yet.
    if (ended.primary != refs.before.files.primary && ended.primary != refs.after.files.primary) {
      problems.push_back("the primary files are neither those before the step nor those after it: " +
                         faults::DescribeDifference(ended.primary, refs.after.files.primary));
    }
    return;
  }
  if (matched == nullptr) {
    std::vector<std::string> differences;
    std::vector<const faults::Tree*> shown;
    for (const Acceptable& a : refs.sound) {
      if (std::any_of(shown.begin(), shown.end(), [&](const faults::Tree* s) { return *s == a.state; })) continue;
      differences.push_back("from " + a.label + ": " + faults::DescribeDifference(state, a.state));
      shown.push_back(&a.state);
    }
    problems.push_back("the tree is no sound state (" + faults::Join(differences, " | ") + ")");
  } else if (matched->stepDone && ended.backups != matched->outcome->files.backups) {
    problems.push_back("the step is done but its backup is not the file before it: " +
                       faults::DescribeDifference(ended.backups, matched->outcome->files.backups));
  } else if (!matched->stepDone && c.kind == HostKind::kUsers && ended.backups != refs.before.files.backups) {
    // A user tool's step that did not take place leaves IDS.BAK, the sysop's
    // one generation of undo, as it was.
    problems.push_back("the step did not take place but the older backup changed: " +
                       faults::DescribeDifference(ended.backups, refs.before.files.backups));
  }
  JudgeLastidCopy(refs, tree, problems);
  // An empty files<nn>.$$$ is what the selection prompt leaves when the input
  // ends there (also in a next run after the one that completed a plan), and
  // the next tidy empties it anyway. Anything else of the kind (a new list
  // not put in place, an ids.$$$ that stops the next lastid) is left behind.
  if (!BenignLeftovers(ended.leftovers)) {
    problems.push_back("left behind: " + faults::DescribeDifference(ended.leftovers, {}));
  }
}

// Every list whole, every live entry with its own files, nothing lost;
// IDS.BBS whole and one of `soundUserFiles`.
void JudgeTree(const CrashCase& c, const References& refs, const std::vector<Bytes>& soundUserFiles,
               const faults::Tree& tree, const faults::StoredNames& names, std::vector<std::string>& problems) {
  if (c.kind == HostKind::kFileBoards) {
    for (const faults::BoardPlace& board : BoardPlaces()) {
      if (refs.before.files.primary.count(board.list) == 0) continue;
      Collect(problems, faults::CheckListWhole(tree, board));
      Collect(problems, faults::CheckLiveEntriesOwnFiles(tree, board));
    }
    Collect(problems, faults::CheckNothingLost(tree, names, c.deleted));
    return;
  }
  Collect(problems, faults::CheckUserFile(tree, soundUserFiles));
}

}  // namespace

namespace {

// The primary files right after a kill at each counted call: the states that
// some point of the step explains.
std::vector<faults::Tree> PointPrimaries(const CrashCase& c, long total) {
  std::vector<faults::Tree> points;
  for (long n = 1; n <= total; ++n) {
    ScratchDir dir;
    c.setup(dir.path());
    faults::Fault kill = c.fault;
    kill.action = "kill";
    kill.at = n;
    kill.noRenameFlags = c.noRenameFlags;
    kill.noLink = c.noLink;
    faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.step), kill);
    points.push_back(faults::ReadHostFiles(WorkDirectory(dir.path(), c.kind)).primary);
  }
  return points;
}

}  // namespace

std::vector<std::string> RunCrashCase(const CrashCase& c) {
  const faults::Fault fileSystem = FileSystemOf(c);
  faults::Fault filters = c.fault;
  filters.noRenameFlags = c.noRenameFlags;
  filters.noLink = c.noLink;
  faults::CountedRun counted;
  fs::path countedWork;  // the logged paths lie below it
  {
    ScratchDir dir;
    c.setup(dir.path());
    countedWork = WorkDirectory(dir.path(), c.kind);
    counted = faults::CountChangingCalls(InvocationIn(dir.path(), c.kind, c.step), filters);
  }
  if (counted.result.signal != 0 || counted.result.exitCode != 0) {
    return {"the step itself does not run through (status " + std::to_string(counted.result.exitCode) +
            ", signal " + std::to_string(counted.result.signal) + "): " + ShownConsole(counted.result.output)};
  }
  if (counted.calls.empty()) return {"the step makes no counted change"};

  References refs;
  std::vector<Run> stepThenNext{c.step};
  stepThenNext.insert(stepThenNext.end(), c.next.begin(), c.next.end());
  refs.before = Sequence(c, {});
  refs.after = Sequence(c, {c.step});
  refs.beforeNext = Sequence(c, c.next);
  refs.afterNext = Sequence(c, stepThenNext);
  refs.afterNext.outputs.erase(refs.afterNext.outputs.begin());
  refs.beforeState = refs.before.files.State();
  refs.afterState = refs.after.files.State();
  if (!c.nextRedoesStep) {
    refs.sound.push_back({"the state before the step", &refs.before, refs.beforeState, false});
    refs.sound.push_back({"the state after the step", &refs.after, refs.afterState, true});
  }
  refs.sound.push_back(
      {"the state of the next runs without the step", &refs.beforeNext, refs.beforeNext.files.State(), false});
  refs.sound.push_back(
      {"the state of the step and the next runs", &refs.afterNext, refs.afterNext.files.State(), true});
  for (const Acceptable& a : refs.sound) {
    for (const auto& [path, bytes] : a.outcome->files.primary) refs.soundUserFiles.push_back(bytes);
  }
  const faults::StoredNames names = faults::StoredNamesIn(refs.before.files.stored);

  const long total = static_cast<long>(counted.calls.size());
  if (IsPowerLoss(c)) {
    refs.pointPrimaries = PointPrimaries(c, total);
    refs.pointPrimaries.push_back(refs.before.files.primary);
    refs.pointPrimaries.push_back(refs.after.files.primary);
  }
  std::vector<std::string> faulty;
  for (long n = 1; n <= total; ++n) {
    ScratchDir dir;
    c.setup(dir.path());
    const fs::path work = WorkDirectory(dir.path(), c.kind);
    faults::Fault fault = filters;
    fault.at = n;
    if (IsPowerLoss(c)) {
      // Beside the host's tree, on its file system, for the shim's links.
      fault.journal = (dir.path() / "journal").string();
      fs::create_directories(fault.journal);
    }
    std::vector<std::string> problems;

    JudgeCutRun(c, faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.step), fault), problems);
    if (!fault.journal.empty()) fs::remove_all(fault.journal);
    const faults::Tree cutTree = Snapshot(work);
    const faults::HostFiles cut = faults::HostFilesOf(cutTree);
    JudgePrimaryFiles(c, refs, cut, problems);
    // Half done: the host's own files are in neither state. (A companion of a
    // step that had not begun may be cleared without a word.)
    const faults::Tree cutState = cut.State();
    const bool halfDone = cutState != refs.beforeState && cutState != refs.afterState;

    bool recovered = false;
    bool refused = false;
    for (std::size_t i = 0; i < c.next.size(); ++i) {
      RunResult next = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.next[i]), fileSystem);
      NextRun took = JudgeNextRun(c, refs, i, next, problems);
      recovered = recovered || took == NextRun::kCompleted;
      refused = refused || took == NextRun::kRefused;
    }
    // A step that is simply redone (entryinst) needs no word: the next run is
    // the step again, and its outcome is judged below.
    if (halfDone && !recovered && !refused && !c.nextOnlyReads && !c.nextRedoesStep) {
      problems.push_back("the cut left the step half done and no next run said it completed it");
    }

    const faults::Tree tree = Snapshot(work);
    const faults::HostFiles ended = faults::HostFilesOf(tree);
    const faults::Tree endedState = ended.State();
    const Acceptable* matched = SoundStateOf(refs, endedState);
    std::vector<Bytes> soundUserFiles = refs.soundUserFiles;
    if (refused) {
      // A refused step changes nothing: the tree stays as the loss left it.
      if (tree != cutTree) {
        problems.push_back("a next run refused the step but changed the tree: " +
                           faults::DescribeDifference(tree, cutTree));
      }
      for (const auto& [path, bytes] : cut.primary) soundUserFiles.push_back(bytes);
    } else {
      JudgeEndedState(c, refs, ended, tree, endedState, matched, problems);
    }
    JudgeTree(c, refs, soundUserFiles, tree, names, problems);

    if (c.retryAfterRollback && !refused && (matched == nullptr || !matched->stepDone)) {
      RunResult retry = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.step), fileSystem);
      const faults::Tree retried = faults::ReadHostFiles(work).State();
      if (retried != refs.afterState) {
        problems.push_back("the step, not found done, does not succeed when tried again (" +
                           faults::DescribeDifference(retried, refs.afterState) + "): " + ShownConsole(retry.output));
      }
    }

    if (!problems.empty()) {
      faulty.push_back("cut before call " + std::to_string(n) + " of " + std::to_string(total) + " (" +
                       faults::Describe(counted.calls[static_cast<std::size_t>(n - 1)], countedWork) +
                       "): " + faults::Join(problems, "; "));
    }
  }
  return faulty;
}

}  // namespace crash_test
