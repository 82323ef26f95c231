#include "platform/changing_step.h"

#include <csignal>
#include <initializer_list>

#include "platform/console.h"
#include "platform/dos_names.h"

namespace {

struct StepState {
  int depth = 0;
  sigset_t previous{};
};

StepState g_step;

sigset_t HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGHUP, SIGTERM, SIGQUIT, SIGINT, SIGPIPE}) sigaddset(&held, signal);
  return held;
}

}  // namespace

void BeginChangingStep() {
  if (g_step.depth++ > 0) return;
  sigset_t held = HeldSignals();
  ::sigprocmask(SIG_BLOCK, &held, &g_step.previous);
  BeginOwnChangeRun();
}

void EndChangingStep() {
  if (g_step.depth == 0 || --g_step.depth > 0) return;
  EndOwnChangeRun();
  FlushConsole();
  ::sigprocmask(SIG_SETMASK, &g_step.previous, nullptr);
}

bool InChangingStep() { return g_step.depth > 0; }
