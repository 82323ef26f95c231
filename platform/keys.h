// Console keystrokes for the file listing: polled without waiting, read without
// echo and without signal keys (Ctrl-C arrives as code 3). Only when standard
// input is a terminal; otherwise no keystroke is ever waiting.
#pragma once

#include <cstdint>

// True when a keystroke is waiting; never waits and consumes nothing.
bool KeyWaiting();
// Waits for one keystroke and returns its code.
std::uint8_t ReadRawKey();

// The console-break handling of filemaint: from InstallBreakHandler on, the
// interrupt signal does not end the program; RestoreBreakHandler puts the
// previous handling back.
void InstallBreakHandler();
void RestoreBreakHandler();
