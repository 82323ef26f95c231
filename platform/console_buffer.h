// The console's bytes on their way: output held in code page 932 and sent to
// standard output (converted to UTF-8 in that mode), input read from standard
// input a block at a time and handed out by lines or single bytes. Failures
// come back as DOS codes; what ends the run on them lies above this unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when the console converts to and from UTF-8: MIRUN_CONSOLE=UTF-8 (or
// utf8, any case) chooses it, CP932 (SJIS, Shift_JIS) the code page's bytes;
// unset or empty, the locale decides (its character set UTF-8 or not; a
// locale that is not installed, by the codeset its name gives).
bool ConsoleIsUtf8();
// The line end of the console's mode: LF for UTF-8, CR LF for code page 932.
std::string_view ConsoleLineEnd();

// Code page 932 bytes as the console shows them: converted to UTF-8 in that
// mode (a byte that does not convert shown as "?"), unchanged otherwise.
std::string ConsoleBytes(std::string_view bytes);

// Adds bytes (code page 932) to the output not yet sent; returns how many wait.
std::size_t AppendConsoleOutput(std::string_view bytes);
// Sends what waits. `final` converts an incomplete character at the end too.
// 0, or the DOS code of the failing write: 101 when standard output is full,
// 29 for an I/O error.
int SendConsoleOutput(bool final);

// Reads one line of input (converted to code page 932 in UTF-8 mode): up to a
// line feed, a carriage return just before it dropped, a last line without a
// line feed counted. `ended` is set when the input ended before any byte of a
// line. 0, or the DOS code of the failing read.
int ReadConsoleInputLine(std::string& line, bool& ended);

// Bytes already read from standard input but not yet taken by a line read.
bool TakeBufferedInputByte(char& byte);
bool HasBufferedInput();
