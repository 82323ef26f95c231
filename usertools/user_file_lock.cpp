#include "usertools/user_file_lock.h"

#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/run_end.h"
#include "platform/step_plan.h"

namespace {

// "IDS.BBS は他のプログラムが使用中です。"
constexpr const char* kUserFileBusy =
    "IDS.BBS \x82\xCD\x91\xBC\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xAA\x8Eg\x97p\x92\x86\x82\xC5"
    "\x82\xB7\x81" "B";

// The lock of the run, held until the process ends.
DirectoryLock g_userFileLock;

}  // namespace

void TakeUserFile(LockMode mode, bool completePlan) {
  int result = LockDirectory(g_userFileLock, "", mode);
  if (result == kLockBusy) {
    WriteLine(kUserFileBusy);
    EndRunDiagnosed(kExitFailure, DiagnosticPath("IDS.BBS"),
                    "in use by another program (run this one again when that one has ended)");
  }
  if (result != 0) EndRunWithReport(result, "lock", "IDS.BBS");
  if (!completePlan) return;
  StepPlan plan;
  if (!ReadPlanFile(kUserPlanName, plan)) return;
  const std::string planPath = DiagnosticPath(plan.file);  // as it is before the plan goes
  Recovery recovery = CompletePlan(plan);
  ShowRecovery(recovery, plan.file);
  EndRunDiagnosed(kExitFailure, planPath,
                  recovery.kind == Recovery::kCompleted
                      ? "an earlier run cut short was completed, and nothing else was done (run this one again)"
                      : "an earlier run cut short cannot be completed: the files match no point of its step "
                        "(nothing was changed)");
}
