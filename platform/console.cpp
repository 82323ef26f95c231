#include "platform/console.h"

#include "platform/changing_step.h"
#include "platform/run_end.h"

namespace {

// Output waits in memory up to this much; a listing of any length is sent on.
constexpr std::size_t kFlushThreshold = 64 * 1024;

// During a changing step the output waits until the step is complete: a
// console that fails must not end the run half-way through it.
void Buffer(std::string_view text) {
  if (AppendConsoleOutput(text) >= kFlushThreshold && !InChangingStep()) FlushConsole();
}

}  // namespace

void WriteText(std::string_view text) { Buffer(text); }

void WriteLineEnd() { Buffer(ConsoleLineEnd()); }

void WriteLine(std::string_view text) {
  Buffer(text);
  Buffer(ConsoleLineEnd());
}

void WriteSafeText(std::string_view text) { Buffer(SafeText(text)); }

std::string SafeText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '.';
  }
  return safe;
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

void FlushConsole() {
  if (InChangingStep()) return;
  if (int error = SendConsoleOutput(false); error != 0) EndRunWithReport(error, "write", "console");
}

std::optional<std::string> ReadConsoleLine(std::size_t keep) {
  FlushConsole();
  std::string line;
  bool ended = false;
  if (int error = ReadConsoleInputLine(line, ended); error != 0) {
    EndRunWithReport(error, "read", "console");
  }
  if (ended) return std::nullopt;
  if (line.size() > keep) line.resize(keep);
  return line;
}
