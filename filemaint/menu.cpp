// The frame of filemaint: switches and the menu loop.
#include "filemaint/menu.h"

#include <string_view>

#include "filemaint/answers.h"
#include "filemaint/operations.h"
#include "filemaint/state.h"
#include "platform/console.h"

namespace {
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
