#include "platform/step_plan.h"
#include "platform/step_plan_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/sjis.h"
#include "tests/support/test_support.h"

namespace {

PlanIdentity File(std::uint64_t inode) { return {PlanIdentity::kFile, inode, {}}; }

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

PlanAction Copy(std::string from, std::string to, std::string temp, std::uint64_t sourceInode = 20) {
  PlanAction a;
  a.op = PlanAction::kCopy;
  a.nameBefore = File(sourceInode);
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

PlanIdentity Look(std::string_view name, bool, void* context) {
  const Disk& disk = *static_cast<const Disk*>(context);
  auto found = disk.find(SjisUpperCase(name));
  if (found == disk.end()) return {};
  return File(found->second);
}

bool NeverTorn(const PlanAction&, void*) { return false; }

long Progress(const StepPlan& plan, Disk disk) { return MatchPlanProgress(plan, {Look, NeverTorn, &disk}).done; }

FileContent ContentOf(std::string_view text) {
  return ContentOfBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

PlanIdentity Holding(std::uint64_t inode, std::string_view text) { return {PlanIdentity::kFile, inode, ContentOf(text)}; }

// A disk whose files have contents: by name, the inode and the bytes; and
// whether the file of a write that tracks the whole file is torn.
struct ContentDisk {
  std::map<std::string, std::pair<std::uint64_t, std::string>> files;
  bool torn = false;
};

PlanIdentity LookWithContent(std::string_view name, bool withContent, void* context) {
  const ContentDisk& disk = *static_cast<const ContentDisk*>(context);
  auto found = disk.files.find(SjisUpperCase(name));
  if (found == disk.files.end()) return {};
  PlanIdentity identity = File(found->second.first);
  if (withContent) identity.content = ContentOf(found->second.second);
  return identity;
}

bool TornWhenSaid(const PlanAction&, void* context) { return static_cast<const ContentDisk*>(context)->torn; }

PlanMatch Match(const StepPlan& plan, ContentDisk disk) {
  return MatchPlanProgress(plan, {LookWithContent, TornWhenSaid, &disk});
}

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
      // Without RENAME_EXCHANGE the old list first gets the backup's name as a
      // second name, so that files01.bbs is never missing.
      {"old list kept aside without an exchange",
       {{"F01\\FILE0002.BIN", 30}, {"FILES01.BBS", 100}, {"FILES01.BAK", 100}, {"FILES01.$$$", 200}}, 4},
      {"new list put over the old one without an exchange",
       {{"F01\\FILE0002.BIN", 30}, {"FILES01.BBS", 200}, {"FILES01.BAK", 100}}, 7},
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
  // Made of three changes, ids.bbs is never missing: the old file kept aside
  // as ids.$$$, the new one put over ids.bbs, ids.$$$ renamed to ids.bak.
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 1}, {"IDS.$$$", 1}, {"IDS.BAK", 2}}), 1);
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 2}, {"IDS.$$$", 1}}), 2);
  EXPECT_EQ(Progress(plan, {{"IDS.BBS", 2}, {"IDS.BAK", 1}}), 3);
  EXPECT_EQ(Progress(plan, {{"IDS.$$$", 1}, {"IDS.BAK", 2}}), -1);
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
  // The contents, the replaced bytes, a rename that may be given up, an update.
  PlanAction rename = Rename("F01\\FILE0002.BIN", "F01\\bak\\FILE0002.$$$", 20);
  rename.mayGiveUp = true;
  PlanAction write = Write("files01.bbs", 81, "!rest");
  write.oldBytes = {'A', 'r', 'e', 's', 't'};
  write.nameBefore = Holding(5, "before");
  write.after = ContentOf("after");
  PlanAction update;
  update.op = PlanAction::kUpdate;
  update.name = "IDS.BBS";
  PlanAction copy = Copy("a", "b", "b.$CP", 3);
  copy.nameBefore.content = ContentOf("source");
  copy.targetBefore = {PlanIdentity::kNew, 0, ContentOf("new")};
  plan.actions.insert(plan.actions.end(), {rename, write, update, copy});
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
    EXPECT_EQ(b.oldBytes, a.oldBytes);
    EXPECT_EQ(b.after, a.after);
    EXPECT_EQ(b.mayGiveUp, a.mayGiveUp);
  }
  EXPECT_FALSE(decoded.oldFormat);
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

// lastid's exchange with the contents of both files: a user registered after
// the cut changes ids.bbs's content though not its inode, and no point holds.
TEST(StepPlanContents, AFileWhoseContentChangedMatchesNoPoint) {
  StepPlan plan;
  PlanAction exchange = Exchange("ids.bbs", "ids.bak", "ids.$$$", 1, 2);
  exchange.nameBefore = Holding(1, "AAA BBB CCC");
  exchange.targetBefore = Holding(2, "AAA BBB");
  plan.actions = {exchange};
  struct Case {
    const char* what;
    ContentDisk disk;
    long done;
    const char* differing;
  };
  const Case cases[] = {
      {"nothing done", {{{"IDS.BBS", {1, "AAA BBB CCC"}}, {"IDS.BAK", {2, "AAA BBB"}}}}, 0, ""},
      {"exchanged", {{{"IDS.BBS", {2, "AAA BBB"}}, {"IDS.BAK", {1, "AAA BBB CCC"}}}}, 3, ""},
      {"a user appended before the exchange",
       {{{"IDS.BBS", {1, "AAA BBB CCC DDD"}}, {"IDS.BAK", {2, "AAA BBB"}}}}, -1, "ids.bbs"},
      {"the new file changed", {{{"IDS.BBS", {1, "AAA BBB CCC"}}, {"IDS.BAK", {2, "AAA"}}}}, -1, "ids.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanMatch match = Match(plan, c.disk);
    EXPECT_EQ(match.done, c.done);
    EXPECT_EQ(match.differing, c.differing);
  }
}

// A copy's target counts as the copy only when it holds the source's content:
// a file the host put under the copy's name is no copy.
TEST(StepPlanContents, ACopyTargetMustEqualItsSource) {
  StepPlan plan;
  PlanAction copy = Copy("F02\\FILE0001.BIN", "F03\\FILE0006.BIN", "F03\\FILE0006.$CP", 20);
  copy.nameBefore = Holding(20, "moved data");
  PlanAction remove = Remove("F02\\FILE0001.BIN", 20);
  remove.nameBefore = copy.nameBefore;
  plan.actions = {copy, remove};
  EXPECT_EQ(Match(plan, {{{"F02\\FILE0001.BIN", {20, "moved data"}}}}).done, 0);
  EXPECT_EQ(Match(plan, {{{"F02\\FILE0001.BIN", {20, "moved data"}}, {"F03\\FILE0006.BIN", {50, "moved data"}}}}).done,
            1);
  EXPECT_EQ(Match(plan, {{{"F03\\FILE0006.BIN", {50, "moved data"}}}}).done, 2);
  PlanMatch upload = Match(plan, {{{"F02\\FILE0001.BIN", {20, "moved data"}}, {"F03\\FILE0006.BIN", {60, "upload"}}}});
  EXPECT_EQ(upload.done, -1);
  EXPECT_EQ(upload.differing, "F03\\FILE0006.BIN");
  // The source changed before the copy: nothing to copy from as the plan knows it.
  EXPECT_EQ(Match(plan, {{{"F02\\FILE0001.BIN", {20, "other data"}}}}).done, -1);
}

// A rename made as a link and an unlink, cut between the two (or a power cut
// that kept the target directory's change but not the source's): both names
// stand for the file, and the point is the rename's, with the old name to go.
TEST(StepPlanContents, BothNamesOnOneInodeAreARenameCutHalfWay) {
  StepPlan plan = TidyPlan();
  Disk linked = {{"F01\\FILE0003.BIN", 30}, {"F01\\FILE0002.BIN", 30}, {"FILES01.BAK", 90},
                 {"FILES01.BBS", 100}, {"FILES01.$$$", 200}};
  PlanMatch match = MatchPlanProgress(plan, {Look, NeverTorn, &linked});
  EXPECT_EQ(match.done, 2);
  EXPECT_TRUE(match.linkLeft);
  // A second name on another file is not that.
  linked["F01\\FILE0003.BIN"] = 31;
  EXPECT_EQ(MatchPlanProgress(plan, {Look, NeverTorn, &linked}).done, -1);
}

// A write that tracks its whole file: the file is its content before or after
// the write, or (cut during the write) torn, which counts as not yet written.
TEST(StepPlanContents, AWholeFileWriteIsToldByTheFilesContent) {
  StepPlan plan;
  PlanAction append = Write("files03.bbs", 6, "record");
  append.nameBefore = Holding(7, "listed");
  append.after = ContentOf("listedrecord");
  plan.actions = {append, Remove("F01\\FILE0002.BIN", 20)};
  EXPECT_EQ(Match(plan, {{{"FILES03.BBS", {7, "listed"}}, {"F01\\FILE0002.BIN", {20, ""}}}}).done, 0);
  EXPECT_EQ(Match(plan, {{{"FILES03.BBS", {7, "listedrecord"}}, {"F01\\FILE0002.BIN", {20, ""}}}}).done, 1);
  EXPECT_EQ(Match(plan, {{{"FILES03.BBS", {7, "listedrecord"}}}}).done, 2);
  ContentDisk torn{{{"FILES03.BBS", {7, "listedrec"}}, {"F01\\FILE0002.BIN", {20, ""}}}, true};
  PlanMatch match = Match(plan, torn);
  EXPECT_EQ(match.done, 0);
  EXPECT_TRUE(match.torn);
  // The host appended its own record: neither content, and not torn.
  PlanMatch host = Match(plan, {{{"FILES03.BBS", {7, "listedupload"}}, {"F01\\FILE0002.BIN", {20, ""}}}});
  EXPECT_EQ(host.done, -1);
  EXPECT_EQ(host.differing, "files03.bbs");
}

// A plan of the first format is read for its boards only and never matched:
// what its files held is not known, so nothing is guessed.
TEST(StepPlanFile, APlanOfTheOldFormatIsNeverCompleted) {
  StepPlan decoded;
  ASSERT_TRUE(DecodePlan(FirstFormatPlan("MIRUN STEP PLAN 1\nstep 4:move\nboards 2 1 3\nact 0 3:a\\b 0: 0: f20 a 0 0:\n", 1),
                         decoded));
  EXPECT_TRUE(decoded.oldFormat);
  EXPECT_EQ(decoded.boards, (std::vector<long>{1, 3}));
  EXPECT_TRUE(decoded.actions.empty());
  EXPECT_EQ(MatchPlanProgress(decoded, {Look, NeverTorn, nullptr}).done, -1);
}

}  // namespace
