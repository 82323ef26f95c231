#include "platform/keys.h"

#include <csignal>

// Keystroke polling on a terminal is still to come; until then standard input is
// treated as not a terminal, so no keystroke is ever waiting.

bool KeyWaiting() { return false; }

std::uint8_t ReadRawKey() { return 0; }

namespace {
struct sigaction g_savedInterrupt {};
bool g_breakInstalled = false;
}  // namespace

void InstallBreakHandler() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGINT, &ignore, &g_savedInterrupt) == 0) g_breakInstalled = true;
}

void RestoreBreakHandler() {
  if (g_breakInstalled) ::sigaction(SIGINT, &g_savedInterrupt, nullptr);
  g_breakInstalled = false;
}
