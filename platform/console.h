// The console as the programs use it: Shift-JIS texts on standard output,
// lines ended by CR LF, and line input from standard input (converted to and
// from UTF-8 when the console asks for it, see console_buffer.h). Output is
// buffered and sent before every read, before a keystroke poll and at the end
// of the run; during a changing step (changing_step.h) it waits in memory and
// goes out when the step ends. A console that fails ends the run through the
// I/O error report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_buffer.h"  // ConsoleIsUtf8, TakeBufferedInputByte

// Writes the bytes as they are (Shift-JIS); no line end.
void WriteText(std::string_view text);
// Writes the line end.
void WriteLineEnd();
// Writes the text, then the line end.
void WriteLine(std::string_view text);
// Writes the text with control bytes 00h-1Fh and 7Fh shown as ".", for texts
// that come from files written by callers (IDs, names, archive members).
void WriteSafeText(std::string_view text);
// The text as WriteSafeText shows it.
std::string SafeText(std::string_view text);
// Text of n blanks.
std::string Blanks(std::size_t n);

// Sends what is buffered to standard output; during a changing step nothing,
// as the step's output goes out when the step ends.
void FlushConsole();

// Reads one line from standard input: up to a line feed, a carriage return just
// before it dropped, a last line without a line feed counted. Keeps the first
// `keep` bytes and discards the rest of the line. Returns nothing at the end of
// the input.
std::optional<std::string> ReadConsoleLine(std::size_t keep);
