// The answers that filemaint's prompts read, shared by the menu and the
// operations: a line keeping a prompt's number of bytes, and the shared answer
// set of the menu and the review. The end of the input ends the run as after
// menu answer 0.
#pragma once

#include <cstddef>
#include <string>

// Reads an answer line keeping `keep` bytes; at the end of input writes a line
// end and ends the run with exit status 0.
std::string ReadAnswer(std::size_t keep);

// Writes the prompt, reads one line into ChoiceText (255 bytes kept), converts it
// and sets Choice and ChoiceError.
void AskChoice(const std::string& prompt);
