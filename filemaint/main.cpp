// filemaint: file-board maintenance (delete and tidy, move, review).
#include "filemaint/check.h"
#include "filemaint/check_command.h"
#include "filemaint/menu.h"
#include "filemaint/usage.h"
#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "platform/terminal.h"
#include "platform/program_info.h"

namespace {
// "*** ＭＩＲＵＮファイル削除／整理／移動ユーティリティ V2.00 ***"
constexpr const char* kBanner =
    "*** \x82l\x82h\x82q\x82t\x82m\x83t\x83@\x83" "C\x83\x8B\x8D\xED\x8F\x9C\x81^\x90\xAE\x97\x9D"
    "\x81^\x88\xDA\x93\xAE\x83\x86\x81[\x83" "e\x83" "B\x83\x8A\x83" "e\x83" "B V2.00 ***";
}  // namespace

int main(int argc, char** argv) {
  HandleCommandLine(argc, argv, kFilemaintUsage);
  // The audit asks nothing and changes nothing: no break handling, no banner.
  if (IsCheckCommand(argc, argv)) RunCheckCommand(argc, argv);
  LoadHostConfig(HostConfigVariant::kWithoutDbso);
  InstallBreakHandler();
  ParseSwitches(argc, argv);
  WriteLineEnd();
  WriteLineEnd();
  WriteLine(kBanner);
  RunMenu();
  EndRun(kExitSuccess);
}
