#include <gtest/gtest.h>

#include <optional>

#include "tests/support/test_support.h"

namespace {

std::string Probe() { return std::string(MIRUN_PROBE_DIR) + "/platform_probe"; }

TEST(Console, LinesKeepTheirBytesAndEndOfInput) {
  RunOptions options;
  options.args = {"lines", "3"};
  options.input = "abcdef\r\n\n12\r\nlast";
  RunResult r = RunProgram(Probe(), options);
  // Characters beyond the limit of 3 are dropped, not carried into the next line. LF alone ends a
  // line too, and "last" counts although no line end follows it.
  EXPECT_EQ(r.output, "[abc]\r\n[]\r\n[12]\r\n[las]\r\n<end>\r\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors, "");
}

TEST(Console, Utf8ModeConvertsBothWays) {
  RunOptions options;
  options.args = {"lines", "255"};
  options.input = "ファイル\\x\n";
  // Lower case on purpose: the variable is found whatever the case of its name.
  options.env["mirun_console"] = "utf8";
  RunResult r = RunProgram(Probe(), options);
  // Read as Shift-JIS, written back as UTF-8; the backslash stays a backslash.
  EXPECT_EQ(r.output, "[ファイル\\x]\n<end>\n");
}

TEST(Console, Utf8ModeShowsUnconvertibleBytesAsQuestionMarks) {
  RunOptions options;
  options.args = {"write", "A\x82\xA0" "B\x85\x40" "C\x82"};
  options.env["MIRUN_CONSOLE"] = "UTF-8";
  RunResult r = RunProgram(Probe(), options);
  // 85h 40h has no character, so 85h becomes a question mark and reading goes on at 40h, which is
  // "@". The lone lead byte at the end gives one too.
  EXPECT_EQ(r.output, "A\xE3\x81\x82" "B?@C?\n");
}

TEST(Console, DefaultIsShiftJisBytes) {
  RunOptions options;
  options.args = {"write", "\x82\xA0\\"};
  RunResult r = RunProgram(Probe(), options);
  EXPECT_EQ(r.output, "\x82\xA0\\\r\n");
}

// Unset or empty, MIRUN_CONSOLE leaves the mode to the locale's character
// set; set, it decides. UTF-8 mode ends lines with LF, code page 932 with CR LF.
TEST(Console, ModeFromTheLocaleUnlessMirunConsoleSaysIt) {
  struct Case {
    std::optional<std::string> console;
    std::string locale;
    std::string output;
  };
  // Split before "C", which \x83 would otherwise take in as a hex digit.
  const std::string sjis = "\x83t\x83@\x83" "C\x83\x8B";
  const Case cases[] = {
      {std::nullopt, "C.UTF-8", "ファイル\n"},
      {"", "C.UTF-8", "ファイル\n"},
      {std::nullopt, "C", sjis + "\r\n"},
      {std::nullopt, "POSIX", sjis + "\r\n"},
      {"cp932", "C.UTF-8", sjis + "\r\n"},
      {"SJIS", "C.UTF-8", sjis + "\r\n"},
      {"shift_jis", "C.UTF-8", sjis + "\r\n"},
      {"utf8", "C", "ファイル\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.console ? *c.console : "unset") + " " + c.locale);
    RunOptions options;
    options.args = {"write", sjis};
    // nullopt stands for an unset variable, as opposed to one set to empty text.
    options.env["MIRUN_CONSOLE"] = c.console;
    // LC_ALL outranks LANG and LC_CTYPE, so the tester's own locale has no influence.
    options.env["LC_ALL"] = c.locale;
    EXPECT_EQ(RunProgram(Probe(), options).output, c.output);
  }
}

// A locale that is not installed (setlocale fails): the text of the variable
// that names it, the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty, decides by its codeset. "xx_XX" is no locale of any system.
TEST(Console, ALocaleNotInstalledIsJudgedByItsName) {
  struct Case {
    std::optional<std::string> all;
    std::optional<std::string> ctype;
    std::optional<std::string> lang;
    bool utf8;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "xx_XX.UTF-8", true},
      {std::nullopt, std::nullopt, "xx_XX.utf8", true},
      {std::nullopt, std::nullopt, "xx_XX.Utf-8@euro", true},
      {"xx_XX.UTF-8", std::nullopt, "C", true},
      {"", "xx_XX.UTF-8", std::nullopt, true},  // empty is unset
      {std::nullopt, "xx_XX.ISO-8859-1", "xx_XX.UTF-8", false},  // the first one set decides
      {std::nullopt, std::nullopt, "xx_XX", false},
      {std::nullopt, std::nullopt, "xx_XX.UTF-16", false},
      {std::nullopt, std::nullopt, "xx_XXUTF-8", false},  // no codeset
  };
  const std::string sjis = "\x83t\x83@\x83" "C\x83\x8B";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all.value_or("-") + " " + c.ctype.value_or("-") + " " + c.lang.value_or("-"));
    RunOptions options;
    options.args = {"write", sjis};
    options.env["MIRUN_CONSOLE"] = std::nullopt;
    options.env["LC_ALL"] = c.all;
    options.env["LC_CTYPE"] = c.ctype;
    options.env["LANG"] = c.lang;
    RunResult r = RunProgram(Probe(), options);
    EXPECT_EQ(r.output, c.utf8 ? "ファイル\n" : sjis + "\r\n");
    EXPECT_EQ(r.errors, "");
  }
}

TEST(Environment, NamesWithoutRegardToCase) {
  RunOptions options;
  options.args = {"env", "BBSMES"};
  options.env["bbsMes"] = "C:\\HOST\\";
  EXPECT_EQ(RunProgram(Probe(), options).output, "[C:\\HOST\\]\r\n");
  // Both spellings are now set, and the exact one wins.
  options.env["BBSMES"] = "exact";
  EXPECT_EQ(RunProgram(Probe(), options).output, "[exact]\r\n");
  options.args = {"env", "UNSET_VARIABLE_X"};
  EXPECT_EQ(RunProgram(Probe(), options).output, "[]\r\n");
}

TEST(CurrentDirectory, DriveFormInsideAMappedDrive) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "Bbs/Sub");
  // The child sees its directory with symbolic links resolved, so the drive roots must be resolved
  // as well or they wouldn't match as prefixes.
  std::string root = std::filesystem::canonical(dir.path()).string();
  RunOptions options;
  options.args = {"cwd"};
  options.cwd = dir / "Bbs/Sub";
  options.env["MIRUN_DRIVE_C"] = root;
  options.env["MIRUN_DRIVE_D"] = root + "/Bbs";
  // Both drives contain the directory; D: maps the deeper root. After the blank the probe prints
  // the separator in use, which becomes "/" once no drive fits.
  EXPECT_EQ(RunProgram(Probe(), options).output, "D:\\Sub \\\r\n");  // the longest drive wins
  options.env.erase("MIRUN_DRIVE_D");
  EXPECT_EQ(RunProgram(Probe(), options).output, "C:\\Bbs\\Sub \\\r\n");
  options.cwd = dir.path();
  EXPECT_EQ(RunProgram(Probe(), options).output, "C:\\ \\\r\n");
  options.env.erase("MIRUN_DRIVE_C");
  EXPECT_EQ(RunProgram(Probe(), options).output, root + " /\r\n");
}

TEST(RuntimeErrorReport, LineAndStatus) {
  ScratchDir dir;
  WriteTextToFile(dir / "SHORT.DAT", "12345");
  RunOptions options;
  options.cwd = dir.path();
  // A missing file is error 002 and a missing directory 003. The name is reported as it was given,
  // and the exit code equals the error number.
  options.args = {"open", "ids.bbs"};
  RunResult r = RunProgram(Probe(), options);
  EXPECT_EQ(r.output, "Runtime error 002 at open ids.bbs.\r\n");
  EXPECT_EQ(r.exitCode, 2);
  options.args = {"open", "NODIR\\X.DAT"};
  r = RunProgram(Probe(), options);
  EXPECT_EQ(r.output, "Runtime error 003 at open NODIR\\X.DAT.\r\n");
  EXPECT_EQ(r.exitCode, 3);
  // The lower-case name still opens SHORT.DAT, so the failure comes from the read and not from the
  // open.
  options.args = {"read-past-end", "short.dat"};
  r = RunProgram(Probe(), options);
  EXPECT_EQ(r.output, "Runtime error 100 at read short.dat.\r\n");
  EXPECT_EQ(r.exitCode, 100);
}

}  // namespace
