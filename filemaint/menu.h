// The frame of filemaint: switches and the menu loop.
#pragma once

// Examines the parameters and sets ReviewAll.
void ParseSwitches(int argc, char** argv);

// The menu loop; returns after answer 0.
void RunMenu();
