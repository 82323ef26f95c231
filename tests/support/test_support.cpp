#include "tests/support/test_support.h"

#include <cstdio>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef MIRUN_BIN_DIR
#error "MIRUN_BIN_DIR must name the directory of the built programs"
#endif

extern char** environ;

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "mirun-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  // mkdtemp has replaced the X's in the string itself, so the pattern now holds the real name.
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Rights are added before the iterator steps into a directory, since remove_all cannot empty
    // one that lacks them. Errors go to ec because a destructor must not throw.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

bool SetInodeFlags(const std::filesystem::path& path, int flags, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int current = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
  if (done) {
    current = on ? (current | flags) : (current & ~flags);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
  }
  ::close(fd);
  return done;
}

TmpfsMount::TmpfsMount(std::filesystem::path at, std::string_view size) : at_(std::move(at)) {
  std::string options = "size=" + std::string(size);
  mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool TmpfsMount::MakeReadOnly() {
  return mounted_ && ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

fs::path ProgramPath(const std::string& name) { return fs::path(MIRUN_BIN_DIR) / name; }

namespace {

// Names in upper case: variables of the test's environment that a program
// never inherits.
bool Removed(const std::string& name) {
  // rfind with position 0 is a prefix test: BBSMES matches, MYBBS does not.
  return name.rfind("BBS", 0) == 0 || name.rfind("MIRUN_", 0) == 0 || name == "TZ" || name == "LD_PRELOAD";
}

}  // namespace

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (Removed(upper)) continue;
    // Stored under its original spelling; the upper-case copy serves the comparison alone.
    env[name] = entry.substr(eq + 1);
  }
  // The console's Shift-JIS bytes, whatever the locale of the test run, unless
  // the test says how the console is to be chosen.
  bool consoleGiven = false;
  // A nullopt entry counts as given too, so a test can run a program with MIRUN_CONSOLE unset
  // instead of getting the default.
  for (const auto& [name, value] : options.env) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    consoleGiven = consoleGiven || upper == "MIRUN_CONSOLE";
  }
  if (!consoleGiven) env["MIRUN_CONSOLE"] = "CP932";
  for (const auto& [name, value] : options.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

StartedProgram StartProgram(const std::string& name, const RunOptions& options) {
  const std::string program = ProgramPath(name).string();
  const std::string_view input = options.closedInput ? std::string_view() : std::string_view(options.input);
  const fs::path& cwd = options.cwd;
  std::vector<std::string> envStrings = ChildEnvironment(options);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Standard input from an unlinked file, so that a large script never blocks
  // the parent. Close-on-exec, so that no program started later inherits it;
  // the copy made onto descriptor 0 is inherited.
  char inputName[] = "/tmp/mirun-input-XXXXXX";
  int inputFd = ::mkostemp(inputName, O_CLOEXEC);
  if (inputFd < 0) throw std::runtime_error("mkostemp");
  ::unlink(inputName);
  if (!input.empty() && ::write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("write input");
  }
  ::lseek(inputFd, 0, SEEK_SET);

  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(inputFd, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    if (options.noFileGrowth) {
      struct rlimit limit {};
      if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
      limit.rlim_cur = 0;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(125);
    }
    if (options.runAsUser) {
      auto gid = static_cast<gid_t>(*options.runAsUser);
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*options.runAsUser) != 0) _exit(125);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  return StartedProgram{pid, outPipe[0], errPipe[0], inputFd};
}

void DrainOutput(StartedProgram& program, RunResult& result, int waitMs) {
  // poll ignores a negative descriptor, so a pipe already closed can keep its place in the array.
  pollfd fds[2] = {{program.outFd, POLLIN, 0}, {program.errFd, POLLIN, 0}};
  int rc = ::poll(fds, 2, waitMs);
  if (rc <= 0) return;
  for (int i = 0; i < 2; ++i) {
    // A hang-up is read as well: data may still be waiting, and the read that returns 0 is what
    // marks the end.
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[65536];
    // One read per ready pipe cannot block after poll; output beyond 64 KiB waits for the next
    // call.
    ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    int& fd = i == 0 ? program.outFd : program.errFd;
    if (n <= 0) {
      ::close(fd);
      fd = -1;
      continue;
    }
    (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
  }
}

void FinishProgram(StartedProgram& program, RunResult& result, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool killed = false;
  while (program.outFd >= 0 || program.errFd >= 0) {
    // Checked before each wait of at most 200 ms, so a silent program is still killed close to its
    // deadline.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(program.pid, SIGKILL);
      killed = true;
      break;
    }
    DrainOutput(program, result, 200);
  }
  if (program.outFd >= 0) ::close(program.outFd);
  if (program.errFd >= 0) ::close(program.errFd);
  program.outFd = program.errFd = -1;
  int status = 0;
  // A signal can interrupt the wait, which is then repeated; the child has to be reaped before its
  // status can be read.
  while (::waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
  }
  program.pid = -1;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // Measured after the child has ended, when the position can no longer move under it.
  if (program.inputFd >= 0) {
    // The child's standard input shares the file's position with inputFd.
    off_t consumed = ::lseek(program.inputFd, 0, SEEK_CUR);
    result.inputRead = consumed < 0 ? -1 : static_cast<long long>(consumed);
    ::close(program.inputFd);
    program.inputFd = -1;
  }
  if (killed) result.errors += "[killed after " + std::to_string(timeoutSeconds) + " s]";
}

RunResult RunProgram(const std::string& name, const RunOptions& options) {
  StartedProgram program = StartProgram(name, options);
  RunResult result;
  FinishProgram(program, result, options.timeoutSeconds);
  return result;
}

std::string Console(std::string_view utf8) {
  std::string crlf;
  for (char c : utf8) {
    // A line feed always gains a CR, so text that already holds CR LF would come out as CR CR LF.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return ToSjis(crlf);
}

std::string FirstFormatPlan(std::string_view body, std::size_t actions) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
  for (char c : body) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  char trailer[64];
  std::snprintf(trailer, sizeof trailer, "end %zu %016llx\n", actions, static_cast<unsigned long long>(hash));
  return std::string(body) + trailer;
}

std::string ReadText(const fs::path& path) {
  Bytes bytes = ReadBytesFromFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> DirectoryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting makes the result comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

void SetReadOnly(const fs::path& path, bool readOnly) {
  // Changes the write bits and leaves the read and execute bits as they were.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add);
  if (!readOnly) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

std::string TestNameOf(std::string_view description) {
  std::string name;
  // The cast matters because isalnum is undefined for negative char values. "a-b" and "a b" both
  // give "a_b", so descriptions within one suite must differ in more than punctuation.
  for (char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

