#include "tests/check/check_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/step_plan.h"
#include "platform/step_plan_internal.h"

namespace check_test {

namespace {

// Compares down to the nanosecond, so a rewrite within the same second as the recorded stamp still
// shows.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string Shown(const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

// 2001-01-01 00:00:00 UTC.
constexpr time_t kAgedStamp = 978307200;

}  // namespace

std::string SizeDiffers(long listed, long stored) {
  return "ファイルサイズ不整合。(一覧" + std::to_string(listed) + "バイト/実体" + std::to_string(stored) + "バイト)";
}

std::string TornList(long bytes) {
  return "一覧の長さがレコードの整数倍ではありません。(末尾" + std::to_string(bytes) + "バイト)";
}

// An entry of 0 or less prints "-" in the number's place, for findings that concern a whole board
// or a file without an entry.
std::string Line(int board, long entry, std::string_view name, std::string_view what) {
  std::string number = entry > 0 ? Number4(entry) : "-";
  return TwoDigits(board) + " " + number + " " + std::string(name) + " " + std::string(what) + "\n";
}

std::string BoardSummary(int board, long records, long findings) {
  return "*** ボード " + TwoDigits(board) + " (" + ListName(board) + "): 記録 " +
         std::to_string(records) + " 件、問題 " + std::to_string(findings) + " 件\n";
}

std::string RunSummary(long audited, long findings, long refused) {
  return "*** 合計: 照合したボード " + std::to_string(audited) + "、問題 " + std::to_string(findings) +
         " 件、照合できなかったボード " + std::to_string(refused) + "\n";
}

CheckHost::CheckHost()
    : FileMaintHost({{"Tools", 0, 0, "F01\\", "TOOLS    "},
                     {"Games", 0, 0, "F02\\", "GAMES    "},
                     {"Images", 0, 0, "F03\\", "IMAGES   "},
                     {"Docs", 0, 0, "F04\\", "DOCS     "},
                     {"Music", 0, 0, "F05\\", "MUSIC    "}}) {}

RunResult CheckHost::Check(const std::vector<std::string>& args,
                           const std::map<std::string, std::optional<std::string>>& env,
                           std::string_view errors) const {
  std::vector<std::string> all = {"--check"};
  all.insert(all.end(), args.begin(), args.end());
  // Answers that an interactive run would take: the audit must leave them.
  return Run("3\n1\n0\n", all, env, errors);
}

std::string ProblemsFound(long findings) {
  return "filemaint: --check: " + std::to_string(findings) + (findings == 1 ? " problem" : " problems") +
         " found (one line each on standard output)\n";
}

// The boards must not be empty, since the first one names the list that the plan's single action
// writes to. That action puts one byte, '!', at offset 0. Encoding goes through EncodePlan, so the
// tests hold no copy of the plan format.
Bytes PlanBytes(std::string_view step, const std::vector<long>& boards) {
  StepPlan plan;
  plan.step = std::string(step);
  plan.boards = boards;
  PlanAction write;
  write.op = PlanAction::kWrite;
  write.name = ListName(static_cast<int>(boards.front()));
  write.offset = 0;
  write.bytes = {'!'};
  plan.actions.push_back(write);
  std::string encoded = EncodePlan(plan);
  return Bytes(encoded.begin(), encoded.end());
}

HeldTree::HeldTree(std::filesystem::path root) : root_(std::move(root)) {
  bytes_ = Snapshot(root_);  // reads every file: before the stamps are aged
  // The root is added by hand because the iterator yields only what lies below it. The whole walk
  // ends before any stamp is set, as listing a directory may update its access time.
  std::vector<std::filesystem::path> paths = {root_};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) paths.push_back(entry.path());
  // Access time first, then modification time, the order utimensat expects. With both equal and
  // old, even a file system that updates access times only when they are not newer than the
  // modification time will record a read.
  const timespec aged[2] = {{kAgedStamp, 0}, {kAgedStamp, 0}};
  for (const auto& path : paths) {
    if (::utimensat(AT_FDCWD, path.c_str(), aged, AT_SYMLINK_NOFOLLOW) != 0) {
      // Marks the test as failed but carries on with the remaining paths.
      ADD_FAILURE() << "cannot age " << path;
    }
  }
  // Taken only after the ageing, because utimensat sets each change time to the present and that
  // cannot be chosen. The root's own key is ".".
  for (const auto& path : paths) stamps_[std::filesystem::relative(path, root_).string()] = StampsOf(path);
}

// Uses lstat, so a symbolic link is judged by its own stamps, as it was aged, and nothing is
// opened. A path that has vanished yields mode 0 and zero times, which then differ from the
// recorded ones.
HeldTree::Stamps HeldTree::StampsOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_mode, st.st_atim, st.st_mtim, st.st_ctim};
}

void HeldTree::ExpectUnchanged() const {
  for (const auto& [relative, before] : stamps_) {
    Stamps now = StampsOf(root_ / relative);
    EXPECT_EQ(now.mode, before.mode) << relative;
    EXPECT_TRUE(SameTime(now.modified, before.modified))
        << relative << ": modified " << Shown(before.modified) << " -> " << Shown(now.modified);
    EXPECT_TRUE(SameTime(now.changed, before.changed))
        << relative << ": changed " << Shown(before.changed) << " -> " << Shown(now.changed);
    EXPECT_TRUE(SameTime(now.accessed, before.accessed))
        << relative << ": accessed " << Shown(before.accessed) << " -> " << Shown(now.accessed);
  }
  // Stays last, since Snapshot reads the files and could move the access times checked above. It
  // also catches a file added by the run, for which no stamp was recorded.
  EXPECT_EQ(Snapshot(root_), bytes_);
}

}  // namespace check_test
