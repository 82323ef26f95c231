// libFuzzer target for the console's UTF-8 conversion (MIRUN_CONSOLE=UTF-8),
// both directions, through the console's own interface: texts written with
// WriteText and sent with FlushConsole into a pipe that stands for standard
// output, and lines read with ReadConsoleLine from a pipe that stands for
// standard input.
// Properties: what is written comes out as valid UTF-8, at most one character
// a byte, ASCII as it is, and the same whether it is sent at once or in two
// flushes cut anywhere (a double-byte character cut by a flush included); a
// line read keeps at most the bytes asked for, every line is read and nothing
// is left over; and a text converted there and back is converted alike again.
//
// Input: a byte whose bit 0 chooses the direction (0: writing code page 932,
// 1: reading UTF-8), a byte that chooses the cut of a write or the bytes kept
// of a read, then the text.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Output stays far below a pipe's default capacity (three bytes a byte at most).
constexpr std::size_t kTextMax = 16 * 1024;
constexpr std::size_t kKeepAll = 1 << 20;

int g_output[2] = {-1, -1};  // read end non-blocking
int g_input[2] = {-1, -1};

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("console", what);
}

std::string TakeOutput() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(g_output[0], buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer
    Require(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK), "the output pipe failed");
    return bytes;
  }
}

// The text written in pieces, each piece sent with a flush, and a line feed
// after it (not a trail byte, so that a lead byte at the end is sent too).
std::string Written(std::string_view first, std::string_view second = {}) {
  {
    Redirected out(STDOUT_FILENO, g_output[1]);
    WriteText(first);
    FlushConsole();
    WriteText(second);
    WriteText("\n");
    FlushConsole();
  }
  std::string bytes = TakeOutput();
  Require(!bytes.empty() && bytes.back() == '\n', "the output does not end with its line feed");
  bytes.pop_back();
  return bytes;
}

// The lines of `text` read one by one; `lines` is their number.
std::string ReadLines(std::string_view text, std::size_t keep, std::size_t* lines = nullptr) {
  std::string all(text);
  all += '\n';
  for (std::string_view rest = all; !rest.empty();) {
    ssize_t n = ::write(g_input[1], rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer
    Require(n > 0, "cannot write the input pipe");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string last;
  std::size_t count = 0;
  {
    Redirected in(STDIN_FILENO, g_input[0]);
    std::size_t expected = 1;
    for (char c : text) expected += c == '\n' ? 1 : 0;
    for (std::size_t i = 0; i < expected; ++i) {
      std::optional<std::string> line = ReadConsoleLine(keep);
      Require(line.has_value(), "a line of the input is not read");
      Require(line->size() <= keep, "a line keeps more bytes than asked for");
      Require(line->find('\n') == std::string::npos, "a line holds a line feed");
      last = *line;
      ++count;
    }
    Require(!HasBufferedInput(), "input is left over after the last line");
  }
  if (lines != nullptr) *lines = count;
  return last;
}

// Strict UTF-8: no stray or missing continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF. Returns the number of characters, or -1.
long Utf8Characters(std::string_view text) {
  long count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    auto b = static_cast<std::uint8_t>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return -1;
    std::uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto c = static_cast<std::uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return -1;
      code = code << 6 | (c & 0x3F);
    }
    static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    i += length;
  }
  return count;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<std::uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// A text that one line read gives back whole: no line feed, no final carriage return.
bool ReadsAsOneLine(std::string_view text) {
  return text.find('\n') == std::string_view::npos && (text.empty() || text.back() != '\r');
}

void CheckWriting(std::string_view text, std::uint8_t cut) {
  std::string utf8 = Written(text);
  long characters = Utf8Characters(utf8);
  Require(characters >= 0, "the output is not valid UTF-8");
  Require(static_cast<std::size_t>(characters) <= text.size(), "more characters than bytes written");
  if (IsAscii(text)) Require(utf8 == text, "ASCII is changed");
  std::size_t at = text.size() * cut / 255;
  Require(Written(text.substr(0, at), text.substr(at)) == utf8, "a flush between two writes changes the output");
  if (ReadsAsOneLine(utf8)) {
    std::string back = ReadLines(utf8, kKeepAll);
    Require(Written(back) == utf8, "a text written, read back and written again changes");
  }
}

void CheckReading(std::string_view text, std::uint8_t keepByte) {
  std::size_t keep = keepByte == 0xFF ? kKeepAll : keepByte;
  std::size_t lines = 0;
  std::string last = ReadLines(text, keep, &lines);
  if (keep != kKeepAll) return;
  std::string utf8 = Written(last);
  Require(Utf8Characters(utf8) >= 0, "a line read is not written as valid UTF-8");
  if (ReadsAsOneLine(utf8)) {
    Require(ReadLines(utf8, kKeepAll) == last, "a line read, written and read again changes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before the console first asks for its mode.
  ::setenv("MIRUN_CONSOLE", "UTF-8", 1);
  if (::pipe(g_output) != 0 || ::pipe(g_input) != 0 ||
      ::fcntl(g_output[0], F_SETFL, O_NONBLOCK) != 0) {
    FuzzPropertyFailed("console", "cannot make the pipes");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size - 2 > kTextMax) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if ((data[0] & 1) == 0) CheckWriting(text, data[1]);
  else CheckReading(text, data[1]);
  return 0;
}
