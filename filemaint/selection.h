// Board and file selection: the board list, the numeric prompt that also takes a
// board's short name, the board prompt and the file-number list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// a..z to A..Z byte by byte (second bytes of double-byte characters included).
std::string ByteUpperCase(std::string_view text);
std::string BoardLine(long board);
void ShowBoardList();
// 0 for an empty answer, -1 for "?", otherwise a number from 0 to maximum.
long NumberPrompt(long maximum, const std::string& prompt);
// A board number, or 0 when the sysop ends the prompt.
long BoardPrompt();

struct NumberList {
  bool valid = false;
  std::vector<bool> selected;  // index 1..count
};
NumberList ParseNumberList(std::string_view text, long count);

// Writes the prompt and reads an answer keeping `keep` bytes; the answer "?"
// lists the board's entries and asks again.
std::string AskWithListing(std::string_view prompt, std::size_t keep);

// True when a selection was made; fills Selection.
bool SelectFiles();
