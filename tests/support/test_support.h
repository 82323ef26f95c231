// Test helpers: scratch directories and running the built programs as a sysop
// would, with scripted standard input, capturing the exact console bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host_writer.h"

// A fresh directory under the system's temporary directory, removed at the end
// (read-only files and directories included).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A tmpfs mounted on an existing directory for the life of the object (the
// test must run as root): Mounted() is false when the mount was refused. The
// directory's own entries are hidden while it is mounted.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::filesystem::path at, std::string_view size = "1m");
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool Mounted() const { return mounted_; }
  // Makes the mounted file system read-only; false when refused.
  bool MakeReadOnly();

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Sets or clears inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL) of a file or a
// directory; false when the file system or the user may not.
bool SetInodeFlags(const std::filesystem::path& path, int flags, bool on);
// Inode flags set on a path for the life of the object and cleared at its
// end (a scratch directory cannot be removed while they are set): Set()
// false when they could not be set.
class HeldInodeFlags {
 public:
  HeldInodeFlags(std::filesystem::path path, int flags)
      : path_(std::move(path)), flags_(flags), set_(SetInodeFlags(path_, flags_, true)) {}
  ~HeldInodeFlags() {
    if (set_) SetInodeFlags(path_, flags_, false);
  }
  HeldInodeFlags(const HeldInodeFlags&) = delete;
  HeldInodeFlags& operator=(const HeldInodeFlags&) = delete;
  bool Set() const { return set_; }

 private:
  std::filesystem::path path_;
  int flags_;
  bool set_;
};

struct RunOptions {
  std::vector<std::string> args;
  std::string input;                  // bytes fed to standard input
  bool closedInput = false;           // standard input at its end at once (an empty file)
  std::filesystem::path cwd;          // working directory (default: the current one)
  std::map<std::string, std::optional<std::string>> env;  // set, or unset with nullopt
  int timeoutSeconds = 60;
  // The program runs as this user, with the group of the same number and no
  // supplementary groups (the test must run as root to give it).
  std::optional<uid_t> runAsUser;
  // The program can make files but not write to them: its file size limit is
  // 0 (SIGXFSZ ignored), so that every write to a file stores nothing, as on
  // a full disk. Pipes and terminals are not limited.
  bool noFileGrowth = false;
};

struct RunResult {
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error (the programs write nothing there)
  int exitCode = -1;   // -1 when ended by a signal
  int signal = 0;
  long long inputRead = 0;  // bytes of standard input the program took
};

// The path of a built program, e.g. ProgramPath("entrylist").
std::filesystem::path ProgramPath(const std::string& name);

// The environment a program is run with: the test's own less TZ, LD_PRELOAD
// and every variable whose name begins with BBS or MIRUN_ (in any case), so
// that level-2 time stamps show in UTC and no host setting leaks in;
// MIRUN_CONSOLE is CP932, so that the console shows its Shift-JIS bytes
// whatever the locale, unless options.env names it (in any case); options.env
// then sets or unsets variables on top. As "NAME=value" entries.
std::vector<std::string> ChildEnvironment(const RunOptions& options);

// Runs the program with that environment and waits for its end.
RunResult RunProgram(const std::string& name, const RunOptions& options);

// A program started as RunProgram starts it: its standard input from an
// unlinked file holding options.input (then its end), its standard output and
// error on pipes. For harnesses that watch a program while it runs.
struct StartedProgram {
  pid_t pid = -1;   // -1 once it has been waited for
  int outFd = -1;   // -1 once at its end
  int errFd = -1;
  int inputFd = -1;
};
StartedProgram StartProgram(const std::string& name, const RunOptions& options);
// Reads what is ready on the pipes, waiting at most `waitMs`.
void DrainOutput(StartedProgram& program, RunResult& result, int waitMs);
// Reads the pipes to their end (killing the program after the timeout) and
// waits for it: the status, and how much of the input it read.
void FinishProgram(StartedProgram& program, RunResult& result, int timeoutSeconds);

// Shift-JIS text from UTF-8, with "\n" turned into CR LF: for expected output.
std::string Console(std::string_view utf8);

// A file's bytes as a text.
std::string ReadText(const std::filesystem::path& path);

// A plan file of the first format (an earlier version's): `body` (from the
// line "MIRUN STEP PLAN 1" to its last action) with its checksum trailer.
std::string FirstFormatPlan(std::string_view body, std::size_t actions);

// The names in a directory, sorted.
std::vector<std::string> DirectoryNames(const std::filesystem::path& dir);

// Makes a file read-only (owner write bit clear) or writable again.
void SetReadOnly(const std::filesystem::path& path, bool readOnly);

// A test name made of a case's description: letters and digits kept, every
// other byte "_" (all that GoogleTest allows in a name).
std::string TestNameOf(std::string_view description);
// The name of a parameterised test's case from the case's `name` text.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return TestNameOf(info.param.name);
}
