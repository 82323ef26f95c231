// filemaint on a terminal (a pseudo-terminal): the listing's stop and pause
// keys, Ctrl-C, and the terminal's settings after every kind of end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;
using namespace std::chrono_literals;

// How long a step that a busy machine may hold up is waited for.
constexpr auto kPatience = 30s;

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// filemaint with a pseudo-terminal as its standard input, output and
// controlling terminal. The test keeps the terminal's own side open, so that
// its settings can be read after the program has ended.
class TerminalRun {
 public:
  // `exact`: no echo and no output processing, so that the console bytes can be
  // compared exactly; otherwise the terminal's usual settings. `output`, when
  // given, becomes the program's standard output in place of the terminal.
  TerminalRun(const MaintHost& host, bool exact, int output = -1) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios settings{};
    ::tcgetattr(slave_, &settings);
    settings.c_lflag |= ICANON | ISIG | ECHO;
    if (exact) {
      settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
      settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
    }
    ::tcsetattr(slave_, TCSANOW, &settings);
    ::tcgetattr(slave_, &initial_);

    std::string program = ProgramPath("filemaint").string();
    std::string mes = "BBSMES=" + host.host.string() + "/";
    std::string txt = "BBSTXT=" + host.host.string() + "/";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(output >= 0 ? output : slave_, STDOUT_FILENO);
      ::dup2(slave_, STDERR_FILENO);
      if (output >= 0) ::close(output);
      ::close(master_);
      ::close(slave_);
      if (::chdir(host.work.c_str()) != 0) _exit(126);
      char* argv[] = {program.data(), nullptr};
      char* envp[] = {mes.data(), txt.data(), nullptr};
      ::execve(program.c_str(), argv, envp);
      _exit(127);
    }
  }

  ~TerminalRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  void Type(std::string_view keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the terminal");
    }
  }

  // Reads what the program writes until `text` (Shift-JIS) has appeared after
  // position `from` of the output; false after the time limit.
  bool WaitFor(std::string_view text, std::size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadFor(50ms);
    }
    return true;
  }

  // The same, until the line that holds `text` has ended too: the terminal's
  // output processing may hand a line over in parts.
  bool WaitForLine(std::string_view text, std::size_t from = 0) {
    if (!WaitFor(text, from)) return false;
    return WaitFor("\n", output_.find(text, from) + text.size());
  }

  // Reads what the program writes until it waits for a key: the terminal in
  // keystroke mode and the program blocked waiting for input. A pause is known
  // by that, not by a quiet while; false after the time limit.
  bool WaitUntilPaused() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (SameSettings(Settings(), initial_) || !ReadingInput()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadFor(10ms);
    }
    return true;
  }

  // Reads for a while; true when nothing came.
  bool QuietFor(std::chrono::milliseconds time) {
    std::size_t before = output_.size();
    auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) ReadFor(20ms);
    return output_.size() == before;
  }

  // Waits for the end of the program and reads what is left of its output.
  int Wait() {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ReadFor(20ms);
    }
    ended_ = true;
    while (ReadFor(20ms)) {
    }
    return status;
  }

  termios Settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  const termios& Initial() const { return initial_; }
  const std::string& Output() const { return output_; }
  pid_t Pid() const { return pid_; }

 private:
  // Whether the program is blocked waiting for input: in a poll (the only
  // descriptor it polls is standard input) or a read of standard input, as
  // /proc shows the call it is blocked in ("running" while it runs).
  bool ReadingInput() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
    long number = -1;
    std::string first;
    if (!(in >> number >> first)) return false;
    return number == SYS_poll || number == SYS_ppoll || (number == SYS_read && first == "0x0");
  }

  bool ReadFor(std::chrono::milliseconds time) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(time.count())) <= 0 || (fd.revents & POLLIN) == 0) return false;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios initial_{};
  std::string output_;
};

class Terminal : public MaintHost {
 public:
  void ThreeEntries() {
    WriteList(1, {Entry("ONE.LZH", 10, 1), Entry("TWO.LZH", 10, 2), Entry("THREE.LZH", 10, 3)});
  }
  static std::string Sjis(std::string_view utf8) { return Console(utf8); }
};

constexpr std::string_view kLine1 = "  1:ONE.LZH        2K USER \n";
constexpr std::string_view kLine2 = "  2:TWO.LZH        2K USER \n";
constexpr std::string_view kLine3 = "  3:THREE.LZH      2K USER \n";

TEST_F(Terminal, ListingStopAndPauseKeys) {
  ThreeEntries();
  TerminalRun run(*this, true);
  const std::string select = Sjis(kSelectAsk);
  ASSERT_TRUE(run.WaitFor(Sjis("0:end >")));
  run.Type("1\n1\n");
  ASSERT_TRUE(run.WaitFor(select));

  // "S" pauses after the first line; any other key goes on to the end.
  std::size_t mark = run.Output().size();
  run.Type("?\nS");
  ASSERT_TRUE(run.WaitFor(Sjis(kLine1), mark));
  ASSERT_TRUE(run.WaitUntilPaused());  // in keystroke mode, waiting for a key
  EXPECT_TRUE(run.Output().ends_with(Sjis(kLine1)));
  EXPECT_TRUE(run.QuietFor(300ms));
  run.Type("x");
  ASSERT_TRUE(run.WaitFor(select, mark));

  // "C" stops after the line it follows.
  for (std::string_view keys : {"?\nC", "?\nc"}) {
    mark = run.Output().size();
    run.Type(keys);
    ASSERT_TRUE(run.WaitFor(select, mark));
  }
  // "C" and Ctrl-C end a pause and the listing. Ctrl-C arrives as a key only
  // while the listing runs: typed at a prompt it is the ignored interrupt.
  for (std::string_view key : {"C", "\x03"}) {
    mark = run.Output().size();
    run.Type("?\ns");
    ASSERT_TRUE(run.WaitFor(Sjis(kLine1), mark));
    ASSERT_TRUE(run.WaitUntilPaused());
    run.Type(key);
    ASSERT_TRUE(run.WaitFor(select, mark));
  }
  // A pause that a second "S" renews, then "C".
  mark = run.Output().size();
  run.Type("?\nS");
  ASSERT_TRUE(run.WaitFor(Sjis(kLine1), mark));
  ASSERT_TRUE(run.WaitUntilPaused());
  run.Type("S");
  EXPECT_TRUE(run.QuietFor(200ms));
  ASSERT_TRUE(run.WaitUntilPaused());
  run.Type("C");
  ASSERT_TRUE(run.WaitFor(select, mark));

  run.Type("0\n0\n");
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string stopped = "\n" + std::string(kLine1) + "\n" + std::string(kSelectAsk);
  EXPECT_EQ(run.Output(), Session(std::string(kBoardAsk) + "\n" + std::string(kSelectAsk) + "\n" +
                                  std::string(kLine1) + std::string(kLine2) + std::string(kLine3) + "\n" +
                                  std::string(kSelectAsk) + stopped + stopped + stopped + stopped + stopped));
  EXPECT_TRUE(SameSettings(run.Settings(), run.Initial()));
}

TEST_F(Terminal, CtrlCAtTheMenuDoesNotEndTheTool) {
  TerminalRun run(*this, true);
  ASSERT_TRUE(run.WaitFor(Sjis("0:end >")));
  run.Type("\x03");
  EXPECT_TRUE(run.QuietFor(200ms));
  run.Type("0\n");
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.Output(), Console(std::string(kBanner) + std::string(kMenuPass)));
  EXPECT_TRUE(SameSettings(run.Settings(), run.Initial()));
}

TEST_F(Terminal, TerminatingSignalWhilePausedRestoresTheSettings) {
  ThreeEntries();
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    TerminalRun run(*this, false);  // with echo and output processing
    ASSERT_TRUE(run.WaitFor(Sjis("0:end >")));
    run.Type("1\n1\n");
    ASSERT_TRUE(run.WaitFor(Sjis(kSelectAsk)));
    run.Type("?\nS");
    ASSERT_TRUE(run.WaitForLine("  1:ONE.LZH"));
    ASSERT_TRUE(run.WaitUntilPaused());
    ASSERT_FALSE(SameSettings(run.Settings(), run.Initial()));
    ::kill(run.Pid(), signal);
    int status = run.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(SameSettings(run.Settings(), run.Initial()));
  }
}

// A hang-up while menu 1 waits at its selection prompt ends the run with
// nothing changed: the new list is made only when the step begins, so no
// files01.$$$ is left behind.
TEST_F(Terminal, HangUpAtTheSelectionPromptLeavesNoNewList) {
  ThreeEntries();
  const Tree before = Snapshot(work);
  TerminalRun run(*this, false);
  ASSERT_TRUE(run.WaitFor(Sjis("0:end >")));
  run.Type("1\n1\n");
  ASSERT_TRUE(run.WaitFor(Sjis(kSelectAsk)));
  ::kill(run.Pid(), SIGHUP);
  int status = run.Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_EQ(Snapshot(work), before);
}

// The host changes the list while the sysop chooses what to delete (entry 2
// of three): the tidy takes the change as it would while it runs.
class HostChangesWhileTheSysopChooses : public Terminal {
 public:
  // Runs the tidy, with `change` made to the list at the selection prompt;
  // the tree right after the change.
  Tree TidyWith(void (*change)(Bytes& list), TerminalRun& run) {
    ThreeEntries();
    for (long n = 1; n <= 3; ++n) PutData(1, n);
    EXPECT_TRUE(run.WaitFor(Sjis("0:end >")));
    run.Type("1\n1\n");
    EXPECT_TRUE(run.WaitFor(Sjis(kSelectAsk)));
    Bytes list = ReadList(1);
    change(list);
    WriteListBytes(1, list);
    Tree changed = Snapshot(work);
    run.Type("2\n0\n");
    int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return changed;
  }
  static FileEntry Upload() { return Entry("UPLOAD.LZH", 10, 4); }
};

// An upload is kept, renumbered after the entries the tidy keeps, with its
// stored file.
TEST_F(HostChangesWhileTheSysopChooses, AnUploadIsKept) {
  TerminalRun run(*this, true);
  PutData(1, 4);
  (void)TidyWith(
      [](Bytes& list) {
        const FileEntry upload = Upload();
        list.insert(list.end(), upload.bytes.begin(), upload.bytes.end());
      },
      run);
  const Bytes tidied = ReadList(1);
  ASSERT_EQ(tidied.size(), 3 * kFileEntrySize);
  const FileEntry upload = Upload();
  EXPECT_TRUE(std::equal(upload.bytes.begin(), upload.bytes.end(), tidied.begin() + 2 * kFileEntrySize));
  EXPECT_EQ(ReadText(DataPath(1, 3)), DataContent(1, 4));
  EXPECT_FALSE(fs::exists(DataPath(1, 4)));
}

// A list cut short is no list the tidy can work on: it says so and changes
// nothing.
TEST_F(HostChangesWhileTheSysopChooses, AListCutShortStopsTheTidy) {
  TerminalRun run(*this, true);
  const Tree changed = TidyWith([](Bytes& list) { list.resize(list.size() - kFileEntrySize / 2); }, run);
  EXPECT_NE(run.Output().find(Sjis("他のプログラムが変更したため中止しました。 (files01.bbs)\n")), std::string::npos);
  EXPECT_EQ(Snapshot(work), changed);
}

// Standard output a pipe whose reader goes away while a listing waits: the
// next line ends the program by SIGPIPE, and the terminal comes back too.
TEST_F(Terminal, BrokenOutputPipeWhilePausedRestoresTheSettings) {
  ThreeEntries();
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);  // the program holds no reading end
  TerminalRun run(*this, false, pipeEnds[1]);
  ::close(pipeEnds[1]);
  std::string piped;
  auto waitForPiped = [&](std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (piped.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd{pipeEnds[0], POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      piped.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  ASSERT_TRUE(waitForPiped(Sjis("0:end >")));
  run.Type("1\n1\n");
  ASSERT_TRUE(waitForPiped(Sjis(kSelectAsk)));
  run.Type("?\nS");
  ASSERT_TRUE(waitForPiped(Sjis(kLine1)));
  ASSERT_TRUE(run.WaitUntilPaused());
  ASSERT_FALSE(SameSettings(run.Settings(), run.Initial()));
  ::close(pipeEnds[0]);
  run.Type("x");
  int status = run.Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_TRUE(SameSettings(run.Settings(), run.Initial()));
}

TEST_F(Terminal, ErrorReportWhileListingRestoresTheSettings) {
  ThreeEntries();
  TerminalRun run(*this, true);
  ASSERT_TRUE(run.WaitFor(Sjis("0:end >")));
  run.Type("1\n1\n");
  ASSERT_TRUE(run.WaitFor(Sjis(kSelectAsk)));
  run.Type("?\nS");
  ASSERT_TRUE(run.WaitFor(Sjis(kLine1)));
  ASSERT_TRUE(run.WaitUntilPaused());
  // The list loses its last records while the listing waits.
  fs::resize_file(ListPath(1), kFileEntrySize + 10);
  run.Type("x");
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100);
  // The terminal shows the report's diagnostic line after it.
  EXPECT_EQ(run.Output(), Console(std::string(kBanner) + std::string(kMenuPass) + std::string(kBoardAsk) + "\n" +
                                  std::string(kSelectAsk) + "\n" + std::string(kLine1) +
                                  "Runtime error 100 at read files01.bbs.\n") +
                              Diagnostic("files01.bbs", "a record cannot be read whole (the file ends inside it)"));
  EXPECT_TRUE(SameSettings(run.Settings(), run.Initial()));
}

}  // namespace
