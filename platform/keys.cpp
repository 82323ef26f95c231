#include "platform/keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console.h"
#include "platform/dos_error.h"

namespace {

constexpr std::uint8_t kCtrlC = 3;

// The keystroke layer's state: the terminal's own settings while keystroke mode
// is on, a key seen by KeyWaiting and not yet taken, and the break handling.
struct KeyState {
  int terminal = -1;  // -1 not yet known, 0 standard input is no terminal, 1 it is
  termios saved{};
  volatile std::sig_atomic_t modified = 0;  // the terminal is in keystroke mode
  int depth = 0;                            // nesting of Begin/End and single calls
  bool exitHandlingInstalled = false;
  bool havePending = false;
  std::uint8_t pending = 0;
  bool hungUp = false;
  struct sigaction savedInterrupt {};
  bool breakInstalled = false;
};

KeyState g_keys;

bool IsTerminal() {
  if (g_keys.terminal < 0) g_keys.terminal = ::isatty(STDIN_FILENO) ? 1 : 0;
  return g_keys.terminal == 1;
}

// Async-signal-safe: tcsetattr only.
void RestoreTerminal() {
  if (g_keys.modified) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_keys.saved);
    g_keys.modified = 0;
  }
}

void OnTerminatingSignal(int signal) {
  RestoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);  // delivered with the default action when the handler returns
}

void InstallExitHandling() {
  if (g_keys.exitHandlingInstalled) return;
  g_keys.exitHandlingInstalled = true;
  SetTerminalRestoreHook(RestoreTerminal);
  // SIGPIPE too: a console piped to a reader that has gone ends the program
  // at the next line, which may come while a listing holds the terminal.
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // an ignored signal stays ignored
    struct sigaction handler {};
    handler.sa_handler = OnTerminatingSignal;
    sigemptyset(&handler.sa_mask);
    ::sigaction(signal, &handler, nullptr);
  }
}

// Switches keystroke mode on for the outermost caller.
void Enter() {
  if (g_keys.depth++ > 0) return;
  if (!IsTerminal()) return;
  termios current{};
  if (::tcgetattr(STDIN_FILENO, &current) != 0) {
    g_keys.terminal = 0;  // cannot be managed: behave as without a terminal
    return;
  }
  InstallExitHandling();
  g_keys.saved = current;
  termios raw = current;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_keys.modified = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g_keys.modified = 0;
    g_keys.terminal = 0;
  }
}

void Leave() {
  if (g_keys.depth == 0 || --g_keys.depth > 0) return;
  RestoreTerminal();
}

// Looks for a keystroke without waiting; keeps it for ReadRawKey.
bool Peek() {
  if (g_keys.havePending || g_keys.hungUp) return true;
  char byte = 0;
  if (TakeBufferedInputByte(byte)) {
    g_keys.pending = static_cast<std::uint8_t>(byte);
    g_keys.havePending = true;
    return true;
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&input, 1, 0);
  if (ready <= 0) return false;
  if ((input.revents & POLLIN) == 0) {
    g_keys.hungUp = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return g_keys.hungUp;
  }
  unsigned char key = 0;
  ssize_t got = ::read(STDIN_FILENO, &key, 1);
  if (got == 1) {
    g_keys.pending = key;
    g_keys.havePending = true;
    return true;
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) g_keys.hungUp = true;
  return g_keys.hungUp;
}

}  // namespace

bool KeyWaiting() {
  if (!IsTerminal()) return false;
  FlushConsole();  // the listing's lines show before the poll
  Enter();
  bool waiting = IsTerminal() && Peek();
  Leave();
  return waiting;
}

std::uint8_t ReadRawKey() {
  if (!IsTerminal()) return kCtrlC;
  FlushConsole();
  Enter();
  std::uint8_t key = kCtrlC;
  while (IsTerminal()) {
    if (g_keys.havePending) {
      g_keys.havePending = false;
      key = g_keys.pending;
      break;
    }
    if (g_keys.hungUp) break;
    char byte = 0;
    if (TakeBufferedInputByte(byte)) {
      key = static_cast<std::uint8_t>(byte);
      break;
    }
    unsigned char read = 0;
    ssize_t got = ::read(STDIN_FILENO, &read, 1);
    if (got == 1) {
      key = read;
      break;
    }
    if (got < 0 && errno == EINTR) continue;
    g_keys.hungUp = true;
  }
  Leave();
  return key;
}

void WaitForKeystroke() {
  if (!IsTerminal()) return;
  FlushConsole();
  Enter();
  while (IsTerminal() && !Peek()) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, -1) < 0 && errno != EINTR) {
      g_keys.hungUp = true;
    }
  }
  Leave();
}

void BeginKeystrokes() { Enter(); }

void EndKeystrokes() { Leave(); }

void InstallBreakHandler() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGINT, &ignore, &g_keys.savedInterrupt) == 0) g_keys.breakInstalled = true;
}

void RestoreBreakHandler() {
  if (g_keys.breakInstalled) ::sigaction(SIGINT, &g_keys.savedInterrupt, nullptr);
  g_keys.breakInstalled = false;
}
