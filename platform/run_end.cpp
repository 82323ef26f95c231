#include "platform/run_end.h"

#include <cstdlib>

#include "platform/console_buffer.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/terminal.h"

namespace {

BeforeReportHook g_beforeReport = nullptr;

[[noreturn]] void Exit(int status) {
  RestoreTerminal();
  RestoreBreakHandler();
  std::_Exit(status & 0xFF);
}

}  // namespace

void SetBeforeReportHook(BeforeReportHook hook) { g_beforeReport = hook; }

void EndRun(int status) {
  if (int error = SendConsoleOutput(true); error != 0) EndRunWithReport(error, "write", "console");
  DiagnoseEndStatus(status);
  Exit(status);
}

void EndRunDiagnosed(int status, std::string_view subject, std::string_view cause) {
  DiagnoseEnd(subject, cause);
  EndRun(status);
}

void EndRunOnName(int status, std::string_view dosName, int code) {
  DiagnoseEndOfName(dosName, code);
  EndRun(status);
}

void EndRunNotCreated(int status, std::string_view dosName) {
  Explanation explanation = ExplainCreation(dosName);
  EndRunDiagnosed(status, explanation.subject, explanation.cause);
}

namespace {

void WriteReport(int code, std::string_view operation, std::string_view name) {
  // The hook may itself end the run with a report of its own; it runs once.
  if (BeforeReportHook hook = g_beforeReport) {
    g_beforeReport = nullptr;
    hook();
  }
  (void)AppendConsoleOutput(ReportLine(code, operation, name));  // sent at once below, whatever is buffered
  (void)AppendConsoleOutput(ConsoleLineEnd());
  (void)SendConsoleOutput(true);  // a console that fails cannot show its own report
}

}  // namespace

void EndRunWithReport(int code, std::string_view operation, std::string_view name) {
  WriteReport(code, operation, name);
  DiagnoseReport(code, operation, name);
  Exit(code);
}

void EndRunWithReport(int code, std::string_view operation, std::string_view name, std::string_view subject,
                      std::string_view cause) {
  WriteReport(code, operation, name);
  DiagnoseEnd(subject, cause);
  Exit(code);
}
