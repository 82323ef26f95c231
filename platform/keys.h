// Console keystrokes for the file listing: polled without waiting, read without
// echo and without signal keys (Ctrl-C arrives as code 3). Only when standard
// input is a terminal; otherwise no keystroke is ever waiting.
#pragma once

#include <cstdint>

// True when a keystroke is waiting; never waits and consumes nothing.
bool KeyWaiting();
// Waits for one keystroke and returns its code. When the terminal has hung up it
// returns the Ctrl-C code, so that a listing stops.
std::uint8_t ReadRawKey();
// Waits until a keystroke is waiting, without taking it (returns at once when
// standard input is not a terminal).
void WaitForKeystroke();

// Keeps the terminal in keystroke mode from BeginKeystrokes to EndKeystrokes,
// for a listing: keys typed meanwhile are neither echoed nor turned into
// signals. Outside it, KeyWaiting and ReadRawKey switch the mode on only for
// their own call. The terminal's settings come back at every end of the run.
void BeginKeystrokes();
void EndKeystrokes();
