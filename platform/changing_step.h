// A step that changes the disk (a tidy's walk, a move, a review answer, an
// archive, entryinst's write-back, lastid's exchange). From BeginChangingStep
// to EndChangingStep the signals that would end the run (hang-up, termination,
// quit, interrupt, broken pipe) are held and take effect when the step is
// complete, and console output waits in memory, so that only what cannot be
// held (SIGKILL, a power cut) ends a run half-way through a step. The step's
// changes are one run of own changes for the name lookups (lookup_cache.h).
#pragma once

// Nested: the outermost End completes the step.
void BeginChangingStep();
// Sends the step's console output, then lets a held signal take effect.
void EndChangingStep();
bool InChangingStep();
