#include "platform/console.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/sjis.h"

namespace {

constexpr std::size_t kFlushThreshold = 64 * 1024;

struct ConsoleState {
  std::string pending;         // Shift-JIS bytes not yet sent
  std::string input;           // bytes read from standard input, not yet taken
  std::size_t inputStart = 0;  // first untaken byte of `input`
  bool inputEnded = false;
  int utf8 = -1;               // -1 not yet known
  bool failed = false;         // a console write failed; report without console
  bool exitFlushRegistered = false;
};

ConsoleState g_console;

// Converts with iconv; a byte that does not convert becomes "?" and the
// conversion goes on with the next byte. An incomplete sequence at the end is
// left in `in` when `final` is false.
std::string Convert(const char* to, const char* from, std::string& in, bool final) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out.swap(in);
    return out;
  }
  std::size_t pos = 0;
  char buffer[4096];
  while (pos < in.size()) {
    char* inPtr = in.data() + pos;
    std::size_t inLeft = in.size() - pos;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    int err = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    pos = static_cast<std::size_t>(inPtr - in.data());
    if (rc != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    if (err == EINVAL && !final) break;
    // EILSEQ, or an incomplete sequence at the very end.
    out += '?';
    ++pos;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  in.erase(0, pos);
  return out;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void FlushAtExit();

void Buffer(std::string_view text) {
  if (!g_console.exitFlushRegistered) {
    g_console.exitFlushRegistered = true;
    std::atexit(FlushAtExit);
  }
  g_console.pending.append(text);
  if (g_console.pending.size() >= kFlushThreshold) FlushConsole();
}

bool SendPending(bool final) {
  std::string bytes;
  if (ConsoleIsUtf8()) {
    bytes = Convert("UTF-8", "CP932", g_console.pending, final);
  } else {
    bytes.swap(g_console.pending);
  }
  return WriteAll(STDOUT_FILENO, bytes);
}

void FlushAtExit() {
  if (!g_console.failed && !g_console.pending.empty() && !SendPending(true)) {
    // The last output could not be written: the run must not end as a success.
    g_console.failed = true;
    RunTerminalRestoreHook();
    std::_Exit(kDosWriteFault);
  }
  RunTerminalRestoreHook();
}

}  // namespace

bool ConsoleIsUtf8() {
  if (g_console.utf8 < 0) {
    std::string mode = SjisUpperCase(GetEnvironment("MIRUN_CONSOLE"));
    g_console.utf8 = (mode == "UTF-8" || mode == "UTF8") ? 1 : 0;
  }
  return g_console.utf8 == 1;
}

void WriteText(std::string_view text) { Buffer(text); }

void WriteLineEnd() { Buffer("\r\n"); }

void WriteLine(std::string_view text) {
  Buffer(text);
  Buffer("\r\n");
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
  if (g_console.failed) return;
  if (g_console.pending.empty()) return;
  if (!SendPending(false)) {
    int code = DosErrorFromErrno(errno);
    if (code == kRuntimeShortWrite) code = kDosWriteFault;
    g_console.failed = true;
    g_console.pending.clear();
    RuntimeError(code, "write", "console");
  }
}

void WriteConsoleLineForReport(std::string_view line) {
  if (!g_console.failed) {
    g_console.pending.append(line);
    g_console.pending.append("\r\n");
    SendPending(true);
  }
  g_console.failed = true;
  g_console.pending.clear();
}

std::optional<std::string> ReadConsoleLine(std::size_t keep) {
  FlushConsole();
  std::string line;
  bool sawAny = false;
  for (;;) {
    if (g_console.inputStart >= g_console.input.size()) {
      g_console.input.clear();
      g_console.inputStart = 0;
      if (g_console.inputEnded) break;
      char buffer[4096];
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        int code = DosErrorFromErrno(errno);
        if (code == kDosWriteFault || code == kRuntimeShortWrite) code = kDosReadFault;
        RuntimeError(code, "read", "console");
      }
      if (n == 0) {
        g_console.inputEnded = true;
        break;
      }
      g_console.input.assign(buffer, static_cast<std::size_t>(n));
    }
    sawAny = true;
    std::size_t begin = g_console.inputStart;
    std::size_t newline = g_console.input.find('\n', begin);
    if (newline == std::string::npos) {
      line.append(g_console.input, begin, std::string::npos);
      g_console.inputStart = g_console.input.size();
      continue;
    }
    line.append(g_console.input, begin, newline - begin);
    g_console.inputStart = newline + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    break;
  }
  if (!sawAny) return std::nullopt;
  if (g_console.inputEnded && !line.empty() && line.back() == '\r') line.pop_back();
  if (ConsoleIsUtf8()) line = Convert("CP932", "UTF-8", line, true);
  if (line.size() > keep) line.resize(keep);
  return line;
}

bool HasBufferedInput() { return g_console.inputStart < g_console.input.size(); }

bool TakeBufferedInputByte(char& byte) {
  if (!HasBufferedInput()) return false;
  byte = g_console.input[g_console.inputStart++];
  return true;
}
