#include "platform/program_info.h"

#include <string>

#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/run_end.h"

// The CMake build gives the project's version (the tests check that it is
// shown); a build outside CMake, such as the fuzzing build, gives none.
#ifndef MIRUN_VERSION
#define MIRUN_VERSION "unknown"
#endif

std::string_view SuiteVersion() { return MIRUN_VERSION; }

namespace {

// "  --help         この説明を表示して終わる", "  --version      版を表示して終わる", "環境変数:"
constexpr const char* kSharedSwitches[] = {
    "  --help         \x82\xB1\x82\xCC\x90\xE0\x96\xBE\x82\xF0\x95\x5C\x8E\xA6\x82\xB5\x82\xC4\x8FI\x82\xED\x82\xE9",
    "  --version      \x94\xC5\x82\xF0\x95\x5C\x8E\xA6\x82\xB5\x82\xC4\x8FI\x82\xED\x82\xE9",
    "\x8A\xC2\x8B\xAB\x95\xCF\x90\x94:",
};
// "  BBSMES         設定ファイルのディレクトリ（例 C:\BBS\）",
// "  BBSTXT         テキストのディレクトリ（その下の txt\BSTAT.CFG）"
constexpr const char* kSharedDirectories[] = {
    "  BBSMES         \x90\xDD\x92\xE8\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x81i\x97\xE1 C:\x5C" "BBS\x5C\x81j",
    "  BBSTXT         \x83" "e\x83L\x83X\x83g\x82\xCC\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x81i\x82\xBB\x82\xCC\x89\xBA\x82\xCC txt\x5C" "BSTAT.CFG\x81j",
};
// "  MIRUN_DRIVE_C  DOS のドライブ C: に当たる Linux のディレクトリ（D: なども）",
// "  MIRUN_CONSOLE  端末の文字コード UTF-8 か CP932（無ければ locale に従う）"
constexpr const char* kSharedPlatform[] = {
    "  MIRUN_DRIVE_C  DOS \x82\xCC\x83h\x83\x89\x83" "C\x83u C: \x82\xC9\x93\x96\x82\xBD\x82\xE9 Linux \x82\xCC\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x81iD: \x82\xC8\x82\xC7\x82\xE0\x81j",
    "  MIRUN_CONSOLE  \x92[\x96\x96\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h UTF-8 \x82\xA9 CP932\x81i\x96\xB3\x82\xAF\x82\xEA\x82\xCE locale \x82\xC9\x8F]\x82\xA4\x81j",
};
// "説明書: man "
constexpr std::string_view kManual = "\x90\xE0\x96\xBE\x8F\x91: man ";

void WriteLines(std::span<const char* const> lines) {
  for (const char* line : lines) WriteLine(line);
}

// --help or --version alone: the usage or the version, and the end of the run.
void HandleHelpOrVersion(std::string_view argument, const ProgramUsage& usage) {
  if (argument == "--help") {
    WriteLines(usage.about);
    WriteLines(kSharedSwitches);
    WriteLines(kSharedDirectories);
    WriteLines(usage.environment);
    WriteLines(kSharedPlatform);
    WriteLines(usage.files);
    WriteLine(std::string(kManual) + std::string(usage.name));
  } else if (argument == "--version") {
    WriteLine(std::string(usage.name) + " " + std::string(SuiteVersion()));
  } else {
    return;
  }
  EndRun(kExitSuccess);
}

// Why the argument is refused, or empty when the program reads it itself.
std::string Refusal(std::string_view argument, const ProgramUsage& usage) {
  bool refused = argument.starts_with("--") || (!usage.takesArguments && argument.starts_with("-"));
  if (!refused) return {};
  if (argument == "--help" || argument == "--version") return "valid only as the only argument";
  if (!usage.command.empty() && argument == usage.command) return "valid only as the first argument";
  return "unknown argument";
}

}  // namespace

std::string PrintableArgument(std::string_view argument) {
  std::string shown(argument);
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return shown;
}

void HandleCommandLine(int argc, char** argv, const ProgramUsage& usage) {
  SetDiagnosticProgram(usage.name);
  if (argc == 2 && argv[1] != nullptr) HandleHelpOrVersion(argv[1], usage);
  if (argc >= 2 && argv[1] != nullptr && !usage.command.empty() && argv[1] == usage.command) return;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    std::string cause = Refusal(argv[i], usage);
    if (cause.empty()) continue;
    EndRunDiagnosed(kExitUsage, PrintableArgument(argv[i]),
                    cause + " (usage: " + std::string(usage.synopsis) + "; see " + std::string(usage.name) +
                        " --help)");
  }
}
