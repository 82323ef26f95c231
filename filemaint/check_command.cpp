#include "filemaint/check_command.h"

#include <algorithm>
#include <string_view>

#include "platform/program_info.h"

namespace {

constexpr std::string_view kCheckArgument = "--check";
constexpr std::string_view kQuietArgument = "--quiet";
// Larger numbers are no board either; this keeps the value from overflowing.
constexpr long kNumberCeiling = 1'000'000;

// "filemaint --check: ボード番号ではありません: "
constexpr std::string_view kNotABoardNumber =
    "filemaint --check: \x83{\x81[\x83h\x94\xD4\x8D\x86\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1: ";
// "filemaint --check: ボード番号 "
constexpr std::string_view kBoardNumber = "filemaint --check: \x83{\x81[\x83h\x94\xD4\x8D\x86 ";
// " はありません (ファイルボードは 1 から "
constexpr std::string_view kNoSuchBoardFrom =
    " \x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1 (\x83t\x83@\x83" "C\x83\x8B\x83{\x81[\x83h\x82\xCD 1 "
    "\x82\xA9\x82\xE7 ";
// " まで)"
constexpr std::string_view kNoSuchBoardTo = " \x82\xDC\x82\xC5)";
// " はありません (ファイルボードがありません)"
constexpr std::string_view kNoFileBoards =
    " \x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1 (\x83t\x83@\x83" "C\x83\x8B\x83{\x81[\x83h\x82\xAA"
    "\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1)";

// Decimal digits only: the value (at most kNumberCeiling), or -1.
long BoardNumber(std::string_view argument) {
  // Without this an empty argument would pass the loop and count as board 0.
  if (argument.empty()) return -1;
  long value = 0;
  for (char c : argument) {
    if (c < '0' || c > '9') return -1;
    // Capped at every digit, so the product stays near 10,000,000 at most: 12345678 reaches
    // 1234567, is cut to 1000000, then 10000008 is cut again.
    value = std::min(value * 10 + (c - '0'), kNumberCeiling);
  }
  return value;
}

}  // namespace

bool IsCheckCommand(int argc, char** argv) {
  return argc >= 2 && argv[1] != nullptr && argv[1] == kCheckArgument;
}

CheckCommand ParseCheckCommand(int argc, char** argv) {
  CheckCommand command;
  for (int i = 2; i < argc; ++i) {
    std::string_view argument = argv[i] == nullptr ? std::string_view{} : std::string_view(argv[i]);
    if (argument == kQuietArgument) {
      command.quiet = true;
      continue;
    }
    long board = BoardNumber(argument);
    if (board < 0) {
      command.refused = PrintableArgument(argument);
      command.error = std::string(kNotABoardNumber) + command.refused;
      return command;
    }
    command.boards.push_back(board);
    command.numbers.emplace_back(argument);
  }
  std::sort(command.boards.begin(), command.boards.end());
  command.boards.erase(std::unique(command.boards.begin(), command.boards.end()), command.boards.end());
  return command;
}

const std::string* FirstBoardOutOfRange(const CheckCommand& command, long boardCount) {
  for (const std::string& number : command.numbers) {
    long board = BoardNumber(number);
    if (board < 1 || board > boardCount) return &number;
  }
  return nullptr;
}

std::string CheckBoardsOutOfRange(const CheckCommand& command, long boardCount) {
  const std::string* number = FirstBoardOutOfRange(command, boardCount);
  if (number == nullptr) return {};
  std::string line = std::string(kBoardNumber) + *number;
  if (boardCount < 1) return line + std::string(kNoFileBoards);
  return line + std::string(kNoSuchBoardFrom) + std::to_string(boardCount) + std::string(kNoSuchBoardTo);
}
