// The table of changing steps that the crash tests cut.
#include "tests/crash/crash_cases.h"

#include "tests/support/filemaint_host.h"

namespace crash_test {
namespace {

// The next run of filemaint that reaches board b: menu 1, board b, then the
// end of the input, which ends filemaint at the selection prompt when there
// is nothing to complete.
Run ReachBoard(int b) { return {"filemaint", "1\n" + std::to_string(b) + "\n"}; }

faults::Fault Kill() { return faults::Fault{}; }

faults::Fault Failing(const std::string& kinds, const std::string& error) {
  faults::Fault fault;
  fault.kinds = kinds;
  fault.action = "errno:" + error;
  return fault;
}

faults::Fault KillOnPaths(const std::string& pathText) {
  faults::Fault fault;
  fault.onlyPath = pathText;
  return fault;
}

CrashCase Case(std::string name, HostKind kind, void (*setup)(const fs::path&), Run step,
               faults::Fault fault, std::vector<Run> next) {
  CrashCase c;
  c.name = std::move(name);
  c.kind = kind;
  c.setup = setup;
  c.step = std::move(step);
  c.fault = std::move(fault);
  c.next = std::move(next);
  return c;
}

CrashCase Deleting(CrashCase c, std::string name) {
  c.deleted.insert(std::move(name));
  return c;
}

// A move found undone after the next runs must go through when tried again: a
// left-over copy must not refuse it for ever.
CrashCase Retried(CrashCase c) {
  c.retryAfterRollback = true;
  return c;
}

// The step may also give up with this line (UTF-8) and show the menu again.
CrashCase OrGivingUpWith(CrashCase c, std::string_view line) {
  c.failureLines.emplace_back(line);
  return c;
}

CrashCase NextOnlyReads(CrashCase c) {
  c.nextOnlyReads = true;
  return c;
}

CrashCase NextRedoesStep(CrashCase c) {
  c.nextRedoesStep = true;
  return c;
}

}  // namespace

std::vector<CrashCase> ChangingSteps() {
  const HostKind boards = HostKind::kFileBoards;
  const HostKind users = HostKind::kUsers;
  const Run tidy{"filemaint", "1\n1\n2\n"};
  const Run move{"filemaint", "2\n1\n2\n2\n"};
  const Run lastid{"lastid", "Y\n"};
  return {
      Deleting(Case("tidy deleting entry 2, killed at every call", boards, WriteStandardBoards, tidy, Kill(),
                    {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy, killed at every call on the board's list files", boards, WriteStandardBoards, tidy,
                    KillOnPaths("files01."), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy, each rename failing with EIO", boards, WriteStandardBoards, tidy,
                    Failing("rename", "EIO"), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy, each write failing with ENOSPC", boards, WriteStandardBoards, tidy,
                    Failing("write", "ENOSPC"), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy, each sync failing with EIO", boards, WriteStandardBoards, tidy, Failing("sync", "EIO"),
                    {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy, each unlink failing with EIO", boards, WriteStandardBoards, tidy,
                    Failing("unlink", "EIO"), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy on a tree the host's user owns, killed at every call (its chowns among them)", boards,
                    WriteHostOwnedBoards, tidy, Kill(), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Deleting(Case("tidy on a tree the host's user owns, each chown failing with EIO", boards,
                    WriteHostOwnedBoards, tidy, Failing("chown", "EIO"), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Retried(Case("move of entry 2 to board 2, killed at every call", boards, WriteStandardBoards, move, Kill(),
                   {ReachBoard(1), ReachBoard(2)})),
      OrGivingUpWith(Retried(Case("move, each write failing with ENOSPC", boards, WriteStandardBoards, move,
                                  Failing("write", "ENOSPC"), {ReachBoard(1), ReachBoard(2)})),
                     fm_test::kCopyFailed),
      Retried(Case("move, each sync failing with EIO", boards, WriteStandardBoards, move, Failing("sync", "EIO"),
                   {ReachBoard(1), ReachBoard(2)})),
      Retried(Case("move, each rename failing with EIO", boards, WriteStandardBoards, move,
                   Failing("rename", "EIO"), {ReachBoard(1), ReachBoard(2)})),
      Deleting(Case("review deleting a size-mismatched entry, killed at every call", boards,
                    WriteBoardsWithMismatch, {"filemaint", "3\n1\n1\n"}, Kill(), {ReachBoard(1)}),
               "BRAVO.LZH"),
      Case("review archiving a size-mismatched entry, killed at every call", boards, WriteBoardsWithMismatch,
           {"filemaint", "3\n1\n4\n"}, Kill(), {ReachBoard(1)}),
      Case("lastid killed at every call, then lastid", users, WriteUserHost, lastid, Kill(),
           {{"lastid", "N\n"}}),
      Case("lastid killed at every call, then entryinst", users, WriteUserHost, lastid, Kill(),
           {{"entryinst", ""}}),
      Case("lastid, each write failing with ENOSPC, then lastid", users, WriteUserHost, lastid,
           Failing("write", "ENOSPC"), {{"lastid", "N\n"}}),
      Case("lastid, each rename failing with EIO, then lastid", users, WriteUserHost, lastid,
           Failing("rename", "EIO"), {{"lastid", "N\n"}}),
      Case("lastid, each unlink failing with EIO, then lastid", users, WriteUserHost, lastid,
           Failing("unlink", "EIO"), {{"lastid", "N\n"}}),
      Case("lastid on a user file the host's user owns, killed at every call, then lastid", users,
           WriteHostOwnedUserHost, lastid, Kill(), {{"lastid", "N\n"}}),
      NextOnlyReads(Case("lastid killed at every call, then entrylist", users, WriteUserHost, lastid, Kill(),
                         {{"entrylist", ""}})),
      NextRedoesStep(Case("entryinst killed at every call, then entryinst", users, WriteUserHost,
                          {"entryinst", ""}, Kill(), {{"entryinst", ""}})),
  };
}

std::vector<CrashCase> OnFileSystem(std::vector<CrashCase> cases, bool noRenameFlags, bool noLink) {
  for (CrashCase& c : cases) {
    c.noRenameFlags = noRenameFlags;
    c.noLink = noLink;
    c.name += noLink ? ", without rename flags or hard links" : ", without rename flags";
  }
  return cases;
}

}  // namespace crash_test
