// The frame of filemaint: switches, the shared answer prompt and the menu loop.
#pragma once

#include <optional>
#include <string>

// Examines the parameters and sets ReviewAll.
void ParseSwitches(int argc, char** argv);

// Writes the prompt, reads one line into ChoiceText (255 bytes kept), converts it
// and sets Choice and ChoiceError. At the end of input it ends the program as
// after menu answer 0.
void AskChoice(const std::string& prompt);

// Reads an answer line keeping `keep` bytes; at the end of input writes a line
// end and ends the program as after menu answer 0 (exit status 0).
std::string ReadAnswer(std::size_t keep);

// The normal end: restores the break handling and ends with exit status 0.
[[noreturn]] void EndProgram();

// The menu loop; returns after answer 0.
void RunMenu();
