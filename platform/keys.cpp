/*
 * Reads single key bytes from a terminal, with g_keys holding at most one byte that was looked at
 * but not yet taken. Peek fills that slot; ReadRawKey empties it before reading anything newer, so
 * keys keep their order. Once hungUp is set, nothing here clears it.
 */
#include "platform/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/terminal.h"

namespace {

constexpr std::uint8_t kCtrlC = 3;

// A key seen by KeyWaiting and not yet taken, and whether the terminal hung up.
struct KeyState {
  bool havePending = false;
  std::uint8_t pending = 0;
  bool hungUp = false;
};

KeyState g_keys;

// Looks for a keystroke without waiting; keeps it for ReadRawKey.
bool Peek() {
  // A hang-up counts as a waiting key, so a polling caller goes on to ReadRawKey and gets code 3.
  if (g_keys.havePending || g_keys.hungUp) return true;
  char byte = 0;
  if (TakeBufferedInputByte(byte)) {
    g_keys.pending = static_cast<std::uint8_t>(byte);
    g_keys.havePending = true;
    return true;
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&input, 1, 0);
  if (ready <= 0) return false;
  // Input is tested before the hang-up flags, so bytes typed before a hang-up are still delivered.
  if ((input.revents & POLLIN) == 0) {
    g_keys.hungUp = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return g_keys.hungUp;
  }
  unsigned char key = 0;
  ssize_t got = ::read(STDIN_FILENO, &key, 1);
  if (got == 1) {
    g_keys.pending = key;
    g_keys.havePending = true;
    return true;
  }
  // Zero bytes means end of input; EINTR and EAGAIN only mean no key this time.
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) g_keys.hungUp = true;
  return g_keys.hungUp;
}

}  // namespace

bool KeyWaiting() {
  if (!StdinIsTerminal()) return false;
  FlushConsole();  // the listing's lines show before the poll
  EnterKeystrokeMode();
  bool waiting = StdinIsTerminal() && Peek();
  LeaveKeystrokeMode();
  return waiting;
}

std::uint8_t ReadRawKey() {
  if (!StdinIsTerminal()) return kCtrlC;
  FlushConsole();
  EnterKeystrokeMode();
  // The result of every way out of the loop that yields no byte.
  std::uint8_t key = kCtrlC;
  while (StdinIsTerminal()) {
    if (g_keys.havePending) {
      g_keys.havePending = false;
      key = g_keys.pending;
      break;
    }
    if (g_keys.hungUp) break;
    char byte = 0;
    if (TakeBufferedInputByte(byte)) {
      key = static_cast<std::uint8_t>(byte);
      break;
    }
    unsigned char read = 0;
    ssize_t got = ::read(STDIN_FILENO, &read, 1);
    if (got == 1) {
      key = read;
      break;
    }
    if (got < 0 && errno == EINTR) continue;
    g_keys.hungUp = true;
  }
  LeaveKeystrokeMode();
  return key;
}

void WaitForKeystroke() {
  if (!StdinIsTerminal()) return;
  FlushConsole();
  EnterKeystrokeMode();
  while (StdinIsTerminal() && !Peek()) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Marking the hang-up makes the next Peek return true; otherwise a poll that keeps failing
    // would spin here.
    if (::poll(&input, 1, -1) < 0 && errno != EINTR) {
      g_keys.hungUp = true;
    }
  }
  LeaveKeystrokeMode();
}

void BeginKeystrokes() { EnterKeystrokeMode(); }

void EndKeystrokes() { LeaveKeystrokeMode(); }
