#include "hostcfg/host_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "hostcfg/storage.h"
#include "tests/support/test_support.h"

namespace {

// Runs the load in-process in a scratch host directory given as BBSMES.
class HostConfigLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BBSMES", (dir.path().string() + "/").c_str(), 1);
    ::setenv("BBSTXT", (dir.path().string() + "/").c_str(), 1);
    WriteBytesToFile(dir / "define.cfg", DefineBytes(8, 1));
    Bytes channels;
    for (int i = 0; i < 3; ++i) Append(channels, ChannelBytes());
    WriteBytesToFile(dir / "channel.cfg", channels);
    Bytes boards;
    for (int i = 0; i < 20; ++i) Append(boards, BoardBytes("B", 1, 2, ""));
    WriteBytesToFile(dir / "boards.cfg", boards);
  }
  void TearDown() override {
    ReleaseHostConfig(config);
    ::unsetenv("BBSMES");
    ::unsetenv("BBSTXT");
    LimitStorageGrants(-1);
  }
  ScratchDir dir;
  HostConfig config;
};

TEST_F(HostConfigLoad, CountsRecords) {
  EXPECT_FALSE(TryLoadHostConfig(config, HostConfigVariant::kStandard).has_value());
  EXPECT_EQ(config.LastChannel, 3);
  // The 20 boards are numbered from 0, so the last is 19; the 3 channels come after the console
  // channel, so the last is 3.
  EXPECT_EQ(config.LastBoard, 19);
  EXPECT_EQ(config.FileBoardCount, 0);
  EXPECT_EQ(config.DbsoCount, 0);
  EXPECT_EQ(IdLength(config.Define), 8);
}

TEST_F(HostConfigLoad, MemoryReportNamesTheRecord) {
  // Requests: console channel, 3 channels, then boards 0.. : grant 4 + 12.
  LimitStorageGrants(4 + 12);
  auto report = TryLoadHostConfig(config, HostConfigVariant::kStandard);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->exitCode, 254);
  // The 16 grants serve 4 channels and boards 0 to 11. The next request is for board 12, the
  // number in the report.
  EXPECT_EQ(report->line, Console("メモリが足りません.(sect:12)"));
}

// The program's load writes the report on the console and one line on
// standard error, and ends with status 254.
TEST_F(HostConfigLoad, MemoryReportEndsTheProgramWithItsDiagnostic) {
  LimitStorageGrants(4 + 12);
  EXPECT_EXIT(LoadHostConfig(HostConfigVariant::kStandard), ::testing::ExitedWithCode(254),
              "^[a-z_]+: out of memory while loading the configuration\n$");
}

TEST_F(HostConfigLoad, MemoryReportForWorkAreas) {
  LimitStorageGrants(4 + 20 + 1);  // channels, boards, then one work area
  auto report = TryLoadHostConfig(config, HostConfigVariant::kStandard);
  ASSERT_TRUE(report.has_value());
  // Work areas count from 0: the 25th grant serves area 0, and the request for area 1 fails.
  EXPECT_EQ(report->line, Console("メモリが足りません.(stack:1)"));
}

TEST_F(HostConfigLoad, MissingChannelFile) {
  std::filesystem::remove(dir / "channel.cfg");
  auto report = TryLoadHostConfig(config, HostConfigVariant::kStandard);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->exitCode, 1);
  // The directory was given with a trailing "/", and the report shows it once. Only the fixed text
  // goes through Console.
  EXPECT_EQ(report->line, dir.path().string() + "/channel.cfg" + Console(" がありません"));
}

}  // namespace
