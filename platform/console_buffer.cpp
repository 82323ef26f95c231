#include "platform/console_buffer.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/sjis.h"

namespace {

struct ConsoleBuffers {
  std::string pending;         // code page 932 bytes not yet sent
  std::string input;           // bytes read from standard input, not yet taken
  std::size_t inputStart = 0;  // first untaken byte of `input`
  // Stays set once standard input has reported its end, so later line reads do not ask it again.
  bool inputEnded = false;
  int utf8 = -1;               // -1 not yet known
};

ConsoleBuffers g_buffers;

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
    (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state: cannot fail
  }
  (void)iconv_close(cd);  // a descriptor only converted with
  in.erase(0, pos);
  return out;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, IoDirection::kWrite);
    }
    if (n == 0) return kRuntimeShortWrite;
    // A write may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool IsUtf8Codeset(std::string_view codeset) {
  std::string upper = SjisUpperCase(codeset);
  return upper == "UTF-8" || upper == "UTF8";
}

// The codeset a locale name gives: what follows its "." up to a "@"
// ("en_US.UTF-8@euro" gives "UTF-8").
std::string_view CodesetOfName(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

// The locale that the environment names for the character type, as setlocale
// reads it: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string_view LocaleNamed() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The locale's character set is UTF-8. The program itself stays in the C
// locale: it is set only for the question. A locale that is not installed
// (setlocale fails, as when ssh brings a LANG the machine lacks) is judged by
// the codeset its name gives.
bool LocaleIsUtf8() {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return IsUtf8Codeset(CodesetOfName(LocaleNamed()));
  std::string codeset = nl_langinfo(CODESET);
  (void)std::setlocale(LC_CTYPE, saved.c_str());  // the locale it was set from a moment ago
  return IsUtf8Codeset(codeset);
}

}  // namespace

bool ConsoleIsUtf8() {
  if (g_buffers.utf8 < 0) {
    std::string mode = SjisUpperCase(GetEnvironment("MIRUN_CONSOLE"));
    if (mode == "UTF-8" || mode == "UTF8") g_buffers.utf8 = 1;
    else if (mode == "CP932" || mode == "SJIS" || mode == "SHIFT_JIS") g_buffers.utf8 = 0;
    else g_buffers.utf8 = LocaleIsUtf8() ? 1 : 0;
  }
  return g_buffers.utf8 == 1;
}

std::string_view ConsoleLineEnd() { return ConsoleIsUtf8() ? "\n" : "\r\n"; }

std::string ConsoleBytes(std::string_view bytes) {
  std::string in(bytes);
  if (!ConsoleIsUtf8()) return in;
  return Convert("UTF-8", "CP932", in, true);
}

std::size_t AppendConsoleOutput(std::string_view bytes) {
  g_buffers.pending.append(bytes);
  return g_buffers.pending.size();
}

int SendConsoleOutput(bool final) {
  if (g_buffers.pending.empty()) return 0;
  std::string bytes;
  if (ConsoleIsUtf8()) {
    bytes = Convert("UTF-8", "CP932", g_buffers.pending, final);
  } else {
    bytes.swap(g_buffers.pending);
  }
  // The bytes have left `pending` by now, apart from an incomplete character, so a failed write is
  // not repeated by the next send.
  return WriteAll(STDOUT_FILENO, bytes);
}

int ReadConsoleInputLine(std::string& line, bool& ended) {
  line.clear();
  ended = false;
  bool sawAny = false;
  for (;;) {
    if (g_buffers.inputStart >= g_buffers.input.size()) {
      g_buffers.input.clear();
      g_buffers.inputStart = 0;
      if (g_buffers.inputEnded) break;
      char buffer[4096];
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno, IoDirection::kRead);
      }
      if (n == 0) {
        g_buffers.inputEnded = true;
        break;
      }
      g_buffers.input.assign(buffer, static_cast<std::size_t>(n));
    }
    sawAny = true;
    std::size_t begin = g_buffers.inputStart;
    std::size_t newline = g_buffers.input.find('\n', begin);
    // The line goes on past this block. What is there is kept and the next block is read, so a
    // line may be longer than the 4096-byte buffer.
    if (newline == std::string::npos) {
      line.append(g_buffers.input, begin, std::string::npos);
      g_buffers.inputStart = g_buffers.input.size();
      continue;
    }
    line.append(g_buffers.input, begin, newline - begin);
    g_buffers.inputStart = newline + 1;
    // Tested on the joined line, so a carriage return that ended the previous block is dropped
    // too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    break;
  }
  // Tells the end of input from a blank line, which also leaves `line` empty but has delivered a
  // line feed.
  if (!sawAny) {
    ended = true;
    return 0;
  }
  if (g_buffers.inputEnded && !line.empty() && line.back() == '\r') line.pop_back();
  if (ConsoleIsUtf8()) line = Convert("CP932", "UTF-8", line, true);
  return 0;
}

bool HasBufferedInput() { return g_buffers.inputStart < g_buffers.input.size(); }

bool TakeBufferedInputByte(char& byte) {
  if (!HasBufferedInput()) return false;
  byte = g_buffers.input[g_buffers.inputStart++];
  return true;
}
