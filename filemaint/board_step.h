// Taking a board for a step: the lock that keeps other programs off it, and a
// plan that a step cut short left behind for it. Every menu item takes its
// board (the move both of its boards) right after the board prompt.
#pragma once

#include <string>

// The plan file of a step whose first board is `board`: "files" + nn + ".pln"
// beside the board's file list.
std::string PlanFileName(long board);

// The directory text whose lock stands for the board: its own directory, or
// the current one ("", where its list lies) when the board's directory is
// missing.
std::string BoardLockDirectory(long board);

// Takes the board: true when the step may go on. False after one line: another
// program holds the board, or a plan left behind for it was completed (or
// could not be), so that the sysop chooses again on the board as it now is.
bool TakeBoard(long board);

// Lets go of every board taken, when the operation returns to the menu.
struct BoardsTaken {
  BoardsTaken() = default;
  BoardsTaken(const BoardsTaken&) = delete;
  BoardsTaken& operator=(const BoardsTaken&) = delete;
  ~BoardsTaken();
};
