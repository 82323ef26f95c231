#include "filemaint/answers.h"

#include <optional>

#include "filemaint/state.h"
#include "platform/console.h"
#include "platform/number_text.h"
#include "platform/run_end.h"

namespace {
constexpr std::size_t kChoiceTextMax = 255;
}  // namespace

std::string ReadAnswer(std::size_t keep) {
  std::optional<std::string> line = ReadConsoleLine(keep);
  if (!line) {
    WriteLineEnd();
    // This call must not return, because the empty line would be dereferenced below.
    EndRun(kExitSuccess);
  }
  return *line;
}

void AskChoice(const std::string& prompt) {
  WriteText(prompt);
  g_maint.ChoiceText = ReadAnswer(kChoiceTextMax);
  Conversion converted = ConvertDecimal(g_maint.ChoiceText);
  g_maint.ChoiceError = converted.status == 0 ? 0 : 1;
  // Keeps the low eight bits: a value of 257 would be stored as 1.
  g_maint.Choice = static_cast<std::uint8_t>(static_cast<std::uint32_t>(converted.value) & 0xFF);
}
