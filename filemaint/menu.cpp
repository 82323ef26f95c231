// The frame of filemaint: switches, the shared answer set and the menu loop.
#include "filemaint/menu.h"

#include <cstdlib>
#include <string_view>

#include "filemaint/operations.h"
#include "filemaint/state.h"
#include "hostcfg/text_helpers.h"
#include "platform/console.h"
#include "platform/keys.h"

namespace {
constexpr std::size_t kChoiceTextMax = 255;
// "*** 1:削除／整理  2:移動  3:分析  0:end >"
constexpr const char* kMenuPrompt =
    "*** 1:\x8D\xED\x8F\x9C\x81^\x90\xAE\x97\x9D  2:\x88\xDA\x93\xAE  3:\x95\xAA\x90\xCD  0:end >";
}  // namespace

void ParseSwitches(int argc, char** argv) {
  g_maint.ReviewAll = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view parameter = argv[i];
    if (parameter.size() < 2 || (parameter[0] != '-' && parameter[0] != '/')) continue;
    char letter = parameter[1];
    if (letter == 'A' || letter == 'a') g_maint.ReviewAll = true;
    // B (or b) is recognised and changes nothing; other letters are ignored.
  }
}

std::string ReadAnswer(std::size_t keep) {
  std::optional<std::string> line = ReadConsoleLine(keep);
  if (!line) {
    WriteLineEnd();
    EndProgram();
  }
  return *line;
}

void AskChoice(const std::string& prompt) {
  WriteText(prompt);
  g_maint.ChoiceText = ReadAnswer(kChoiceTextMax);
  Conversion converted = ConvertDecimal(g_maint.ChoiceText);
  g_maint.ChoiceError = converted.status == 0 ? 0 : 1;
  g_maint.Choice = static_cast<std::uint8_t>(static_cast<std::uint32_t>(converted.value) & 0xFF);
}

void EndProgram() {
  RestoreBreakHandler();
  FlushConsole();
  std::exit(0);
}

void RunMenu() {
  for (;;) {
    WriteLineEnd();
    AskChoice(kMenuPrompt);
    WriteLineEnd();
    if (g_maint.ChoiceError != 0) continue;
    // The menu's own answer decides the end; the review's prompts reuse Choice.
    std::uint8_t menuChoice = g_maint.Choice;
    switch (menuChoice) {
      case 1:
        DeleteAndTidy();
        break;
      case 2:
        MoveEntry();
        break;
      case 3:
        ReviewBoard();
        break;
      default:
        break;
    }
    if (menuChoice == 0) return;
  }
}
