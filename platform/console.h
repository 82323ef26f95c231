// The console: Shift-JIS bytes on standard output, lines ended by CR LF, and line
// input from standard input. With MIRUN_CONSOLE=UTF-8 both directions are
// converted between code page 932 and UTF-8. Output is buffered and flushed
// before every read, before a keystroke poll and at every end of the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Writes the bytes as they are (Shift-JIS); no line end.
void WriteText(std::string_view text);
// Writes CR LF.
void WriteLineEnd();
// Writes the text, then CR LF.
void WriteLine(std::string_view text);
// Writes the text with control bytes 00h-1Fh and 7Fh shown as ".", for texts
// that come from files written by callers (IDs, names, archive members).
void WriteSafeText(std::string_view text);
// The text as WriteSafeText shows it.
std::string SafeText(std::string_view text);
// Text of n blanks.
std::string Blanks(std::size_t n);

// Sends what is buffered to standard output. A failed write ends the program
// with the I/O error report (or, when even that cannot be written, its status).
void FlushConsole();

// Reads one line from standard input: up to a line feed, a carriage return just
// before it dropped, a last line without a line feed counted. Keeps the first
// `keep` bytes and discards the rest of the line. Returns nothing at the end of
// the input. A read error ends the program with the I/O error report.
std::optional<std::string> ReadConsoleLine(std::size_t keep);

// True when MIRUN_CONSOLE asks for UTF-8.
bool ConsoleIsUtf8();

// Used by the I/O error report only: writes the line and flushes; a failure here
// is not reported again.
void WriteConsoleLineForReport(std::string_view line);

// For the keystroke layer: bytes already read from standard input but not yet
// taken by a line read. Returns true and the byte when there is one.
bool TakeBufferedInputByte(char& byte);
bool HasBufferedInput();
