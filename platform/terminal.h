// The terminal and the signals around a run: keystroke mode on standard input
// (no line editing, echo or signal keys) for the file listing, the terminating
// signals, which restore the terminal before they end the program, and
// filemaint's break handling.
#pragma once

// True when standard input is a terminal that can be managed.
bool StdinIsTerminal();

// Keystroke mode, nested: on from the outermost Enter to its Leave. When the
// terminal cannot be switched, standard input counts as no terminal from then on.
void EnterKeystrokeMode();
void LeaveKeystrokeMode();

// Puts the terminal's own settings back when keystroke mode changed them.
// Async-signal-safe; called at every end of the run.
void RestoreTerminal();

// From InstallBreakHandler on, the interrupt signal does not end the program;
// RestoreBreakHandler puts the previous handling back.
void InstallBreakHandler();
void RestoreBreakHandler();
