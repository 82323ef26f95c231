// The three menu items and the review's helpers.
#pragma once

#include <string>

void DeleteAndTidy();  // menu item 1
void MoveEntry();      // menu item 2
void ReviewBoard();    // menu item 3

// Marks the current record (record n) deleted with the one-character name "!".
void MarkDeleted(long n);
// Removes the data file of entry n and its description file when there is one.
void DeleteEntryFiles(long n);
// Moves entry n's stored files into the board's bak directory; true when every
// file that had to be moved was moved.
bool ArchiveEntryFiles(long n);
// Creates each missing directory of a path that ends with "\"; a directory that
// cannot be created ends the program with exit status 1.
void MakeDirPath(const std::string& path);
