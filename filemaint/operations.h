// The three menu items and the review's helpers.
#pragma once

#include <string>

#include "platform/step_plan.h"

void DeleteAndTidy();  // menu item 1
void MoveEntry();      // menu item 2
void ReviewBoard();    // menu item 3

// A step of the review: its plan, named after the board under review.
PlanDraft StartReviewStep();
// Draws into the step the current record (record n) marked deleted the
// review's way: FileName becomes the one-character text "!".
void MarkDeleted(PlanDraft& step, long n);
// Draws into the step the removal of entry n's data file and, when there is
// one, of its description file.
void DeleteEntryFiles(PlanDraft& step, long n);
// Opens the list anew after a step that wrote it (the review's walk reads on).
void ReopenListAfter(const StepPlan& step);
// Carries out a step of the review. When a record it marks no longer holds
// what the review read, nothing changes and a line says so; the review goes
// on either way.
void CarryOutReviewStep(PlanDraft& step);
// Moves entry n's stored files into the board's bak directory; true when every
// file that had to be moved was moved. With `markEntry`, the entry is marked
// deleted in the same step when the archive succeeds.
bool ArchiveEntryFiles(long n, bool markEntry);
// Creates each missing directory of a path that ends with "\"; a directory that
// cannot be created ends the program with exit status 1.
void MakeDirPath(const std::string& path);
