#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace {

// The terminal's own settings while keystroke mode is on, and the break handling.
struct TerminalState {
  int terminal = -1;  // -1 not yet known, 0 standard input is no terminal, 1 it is
  termios saved{};
  volatile std::sig_atomic_t modified = 0;  // the terminal is in keystroke mode
  int depth = 0;
  bool signalsInstalled = false;
  struct sigaction savedInterrupt {};
  bool breakInstalled = false;
};

TerminalState g_terminal;

void OnTerminatingSignal(int signal) {
  RestoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  (void)sigemptyset(&fallback.sa_mask);  // fails only for an invalid set
  // Within the handler nothing is left to do when these fail: the program
  // then goes on as after any handled signal.
  (void)::sigaction(signal, &fallback, nullptr);
  (void)::raise(signal);  // delivered with the default action when the handler returns
}

// The signals that end the program restore the terminal first. SIGPIPE too: a
// console piped to a reader that has gone ends the program at the next line,
// which may come while a listing holds the terminal.
void InstallTerminatingSignals() {
  if (g_terminal.signalsInstalled) return;
  g_terminal.signalsInstalled = true;
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // an ignored signal stays ignored
    struct sigaction handler {};
    handler.sa_handler = OnTerminatingSignal;
    (void)sigemptyset(&handler.sa_mask);
    // A signal whose handler cannot be set ends the program as before,
    // without the terminal restored.
    (void)::sigaction(signal, &handler, nullptr);
  }
}

}  // namespace

bool StdinIsTerminal() {
  if (g_terminal.terminal < 0) g_terminal.terminal = ::isatty(STDIN_FILENO) ? 1 : 0;
  return g_terminal.terminal == 1;
}

void EnterKeystrokeMode() {
  if (g_terminal.depth++ > 0) return;
  if (!StdinIsTerminal()) return;
  termios current{};
  if (::tcgetattr(STDIN_FILENO, &current) != 0) {
    g_terminal.terminal = 0;  // cannot be managed: behave as without a terminal
    return;
  }
  InstallTerminatingSignals();
  g_terminal.saved = current;
  termios raw = current;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_terminal.modified = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g_terminal.modified = 0;
    g_terminal.terminal = 0;
  }
}

void LeaveKeystrokeMode() {
  if (g_terminal.depth == 0 || --g_terminal.depth > 0) return;
  RestoreTerminal();
}

void RestoreTerminal() {
  if (g_terminal.modified) {
    // Called on the way out of the program and from signal handlers: a
    // terminal that refuses its settings back has no one left to tell.
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved);
    g_terminal.modified = 0;
  }
}

void InstallBreakHandler() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  (void)sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGINT, &ignore, &g_terminal.savedInterrupt) == 0) g_terminal.breakInstalled = true;
}

void RestoreBreakHandler() {
  // At the end of the run: the handling that was there before comes back if it can.
  if (g_terminal.breakInstalled) (void)::sigaction(SIGINT, &g_terminal.savedInterrupt, nullptr);
  g_terminal.breakInstalled = false;
}
