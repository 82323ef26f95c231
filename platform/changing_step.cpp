#include "platform/changing_step.h"

#include <csignal>
#include <initializer_list>

#include "platform/console_buffer.h"
#include "platform/lookup_cache.h"
#include "platform/run_end.h"

namespace {

struct StepState {
  int depth = 0;
  sigset_t previous{};
};

StepState g_step;

sigset_t HeldSignals() {
  sigset_t held;
  // (void): these calls fail only for a signal number that does not exist.
  (void)sigemptyset(&held);
  for (int signal : {SIGHUP, SIGTERM, SIGQUIT, SIGINT, SIGPIPE}) (void)sigaddset(&held, signal);
  return held;
}

}  // namespace

void BeginChangingStep() {
  if (g_step.depth++ > 0) return;
  sigset_t held = HeldSignals();
  (void)::sigprocmask(SIG_BLOCK, &held, &g_step.previous);  // fails only for an unknown `how`
  BeginOwnChangeRun();
}

void EndChangingStep() {
  if (g_step.depth == 0 || --g_step.depth > 0) return;
  EndOwnChangeRun();
  // The step's lines go out; a held signal takes effect before the report of
  // a console that failed meanwhile (a broken pipe ends the run by SIGPIPE, a
  // hang-up by SIGHUP, as they would have outside the step).
  int error = SendConsoleOutput(false);
  (void)::sigprocmask(SIG_SETMASK, &g_step.previous, nullptr);
  if (error != 0) EndRunWithReport(error, "write", "console");
}

bool InChangingStep() { return g_step.depth > 0; }
