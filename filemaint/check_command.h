// The command line of the audit: `filemaint --check [--quiet] [N ...]`.
// --check must be the first argument; after it come board numbers and
// --quiet, in any order. Every other command line keeps its old meaning.
#pragma once

#include <string>
#include <vector>

struct CheckCommand {
  bool quiet = false;       // --quiet: only the findings, no summary lines
  std::vector<long> boards; // the boards named, ascending, each once; empty: every board
  std::vector<std::string> numbers;  // the board numbers as given, in order
  std::string error;        // the line that refuses the command line (Shift-JIS), or empty
  std::string refused;      // the argument it refuses, as a line may show it
};

// True when the first argument is --check.
bool IsCheckCommand(int argc, char** argv);

// The audit's arguments after --check. A number is decimal digits only; any
// other argument is refused here, before anything is loaded.
CheckCommand ParseCheckCommand(int argc, char** argv);

// The first board number as given that is beyond 1..boardCount, or nullptr
// when every board named is a file board.
const std::string* FirstBoardOutOfRange(const CheckCommand& command, long boardCount);
// The line that refuses that number, or empty when there is none.
std::string CheckBoardsOutOfRange(const CheckCommand& command, long boardCount);
