#include "platform/step_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/sjis.h"

namespace {

PlanIdentity File(std::uint64_t inode) { return {PlanIdentity::kFile, inode}; }

PlanAction Remove(std::string name, std::uint64_t inode) {
  PlanAction a;
  a.op = PlanAction::kRemove;
  a.name = std::move(name);
  a.nameBefore = File(inode);
  return a;
}

PlanAction Rename(std::string from, std::string to, std::uint64_t inode) {
  PlanAction a;
  a.op = PlanAction::kRename;
  a.name = std::move(from);
  a.target = std::move(to);
  a.nameBefore = File(inode);
  return a;
}

PlanAction Exchange(std::string first, std::string second, std::string temp, std::uint64_t firstInode,
                    std::uint64_t secondInode) {
  PlanAction a;
  a.op = PlanAction::kExchange;
  a.name = std::move(first);
  a.target = std::move(second);
  a.temp = std::move(temp);
  a.nameBefore = File(firstInode);
  a.targetBefore = File(secondInode);
  return a;
}

PlanAction Copy(std::string from, std::string to, std::string temp) {
  PlanAction a;
  a.op = PlanAction::kCopy;
  a.name = std::move(from);
  a.target = std::move(to);
  a.temp = std::move(temp);
  return a;
}

PlanAction Write(std::string name, std::int64_t offset, std::string bytes) {
  PlanAction a;
  a.op = PlanAction::kWrite;
  a.name = std::move(name);
  a.offset = offset;
  a.bytes.assign(bytes.begin(), bytes.end());
  return a;
}

// A disk of names (upper-cased) and the inodes of their files.
using Disk = std::map<std::string, std::uint64_t>;

PlanIdentity Look(std::string_view name, void* context) {
  const Disk& disk = *static_cast<const Disk*>(context);
  auto found = disk.find(SjisUpperCase(name));
  if (found == disk.end()) return {};
  return File(found->second);
}

long Progress(const StepPlan& plan, Disk disk) { return MatchPlanProgress(plan, Look, &disk); }

// A tidy of entries 1 (deleted in the list), 2 (selected) and 3 (kept): entry
// 2's file goes, 3's becomes 2, then the lists are exchanged.
StepPlan TidyPlan() {
  StepPlan plan;
  plan.file = "files01.pln";
  plan.step = "tidy";
  plan.boards = {1};
  plan.actions = {Remove("F01\\FILE0002.BIN", 20), Rename("F01\\FILE0003.BIN", "F01\\FILE0002.BIN", 30),
                  Remove("files01.bak", 90),
                  Exchange("files01.bbs", "files01.$$$", "files01.bak", 100, 200),
                  Rename("files01.$$$", "files01.bak", 100)};
  return plan;
}

TEST(StepPlanProgress, EveryPointOfATidyIsKnownFromTheFiles) {
  StepPlan plan = TidyPlan();
  struct Point {
    const char* what;
    Disk disk;
    long done;
  };
  const Point points[] = {
      {"nothing done", {{"F01\\FILE0002.BIN", 20}, {"F01\\FILE0003.BIN", 30}, {"FILES01.BAK", 90},
                        {"FILES01.BBS", 100}, {"FILES01.$$$", 200}}, 0},
      {"entry 2 removed", {{"F01\\FILE0003.BIN", 30}, {"FILES01.BAK", 90}, {"FILES01.BBS", 100},
                           {"FILES01.$$$", 200}}, 1},
      {"entry 3 renumbered", {{"F01\\FILE0002.BIN", 30}, {"FILES01.BAK", 90}, {"FILES01.BBS", 100},
                              {"FILES01.$$$", 200}}, 2},
      {"old backup removed", {{"F01\\FILE0002.BIN", 30}, {"FILES01.BBS", 100}, {"FILES01.$$$", 200}}, 3},
      {"old list moved aside without an exchange",
       {{"F01\\FILE0002.BIN", 30}, {"FILES01.BAK", 100}, {"FILES01.$$$", 200}}, 4},
      // The new list in place: that is also the state after the last rename.
      {"new list in place", {{"F01\\FILE0002.BIN", 30}, {"FILES01.BAK", 100}, {"FILES01.BBS", 200}}, 7},
      {"lists exchanged at once", {{"F01\\FILE0002.BIN", 30}, {"FILES01.BBS", 200}, {"FILES01.$$$", 100}}, 6},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(point.what);
    EXPECT_EQ(Progress(plan, point.disk), point.done);
  }
}

TEST(StepPlanProgress, FilesThatMatchNoPointRefuse) {
  StepPlan plan = TidyPlan();
  // Entry 3's file gone as well as entry 2's: someone else removed it.
  EXPECT_EQ(Progress(plan, {{"FILES01.BAK", 90}, {"FILES01.BBS", 100}, {"FILES01.$$$", 200}}), -1);
  // Another file under entry 2's name than the one the plan knows.
  EXPECT_EQ(Progress(plan, {{"F01\\FILE0002.BIN", 77}, {"F01\\FILE0003.BIN", 30}, {"FILES01.BAK", 90},
                            {"FILES01.BBS", 100}, {"FILES01.$$$", 200}}),
            -1);
}

// lastid's exchange: before and after it, the same names are there; only the
// inodes tell the old file from the new one.
TEST(StepPlanProgress, AnExchangeIsToldByItsInodes) {
  StepPlan plan;
  plan.actions = {Exchange("ids.bbs", "ids.bak", "ids.$$$", 1, 2)};
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 1}, {"IDS.BAK", 2}}), 0);
  EXPECT_EQ(Progress(plan, {{"IDS.$$$", 1}, {"IDS.BAK", 2}}), 1);
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 2}, {"IDS.$$$", 1}}), 2);
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 2}, {"IDS.BAK", 1}}), 3);
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 2}}), -1);
}

TEST(StepPlanProgress, ACopyIsDoneWhenItsTargetIsThere) {
  StepPlan plan;
  plan.actions = {Copy("F01\\FILE0002.BIN", "F03\\FILE0005.BIN", "F03\\FILE0005.$CP"),
                  Write("files03.bbs", 4 * 81, "record"), Remove("F01\\FILE0002.BIN", 20),
                  Write("files01.bbs", 81, "!")};
  EXPECT_EQ(Progress(plan, {{"F01\\FILE0002.BIN", 20}}), 0);
  // The copy's temporary name is no point of the step.
  EXPECT_EQ(Progress(plan, {{"F01\\FILE0002.BIN", 20}, {"F03\\FILE0005.$CP", 50}}), 0);
  // Copied: the writes after it may or may not be done; the last such point counts.
  EXPECT_EQ(Progress(plan, {{"F01\\FILE0002.BIN", 20}, {"F03\\FILE0005.BIN", 50}}), 2);
  EXPECT_EQ(Progress(plan, {{"F03\\FILE0005.BIN", 50}}), 4);
  EXPECT_EQ(Progress(plan, {}), -1);
}

TEST(StepPlanFile, RoundTripsEveryField) {
  StepPlan plan = TidyPlan();
  plan.boards = {1, 3};
  plan.step = "move: 1 -> 3";
  plan.actions.push_back(Copy("C:\\BBS\\\x83\x5C\x83t\x83g\\FILE0001.BIN", "B:\\X 1:2\\F", "B:\\X 1:2\\F.$CP"));
  plan.actions.push_back(Write("files03.bbs", 123456789012, std::string("a\nb\0c end 1 2\n", 14)));
  StepPlan decoded;
  ASSERT_TRUE(DecodePlan(EncodePlan(plan), decoded));
  EXPECT_EQ(decoded.step, plan.step);
  EXPECT_EQ(decoded.boards, plan.boards);
  ASSERT_EQ(decoded.actions.size(), plan.actions.size());
  for (std::size_t i = 0; i < plan.actions.size(); ++i) {
    SCOPED_TRACE(i);
    const PlanAction& a = plan.actions[i];
    const PlanAction& b = decoded.actions[i];
    EXPECT_EQ(b.op, a.op);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.target, a.target);
    EXPECT_EQ(b.temp, a.temp);
    EXPECT_EQ(b.nameBefore, a.nameBefore);
    EXPECT_EQ(b.targetBefore, a.targetBefore);
    EXPECT_EQ(b.offset, a.offset);
    EXPECT_EQ(b.bytes, a.bytes);
  }
}

// A plan cut short anywhere while it was written is no plan: its step never began.
TEST(StepPlanFile, EveryCutOrChangedByteIsRejected) {
  StepPlan plan = TidyPlan();
  plan.actions.push_back(Write("files01.bbs", 81, "!"));
  std::string bytes = EncodePlan(plan);
  StepPlan decoded;
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(DecodePlan(bytes.substr(0, length), decoded)) << "cut at " << length;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(DecodePlan(changed, decoded)) << "byte " << at << " changed";
  }
  EXPECT_TRUE(DecodePlan(bytes, decoded));
}

}  // namespace
