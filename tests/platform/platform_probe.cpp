// A small program over the platform layer for the tests: each command exercises
// one service the way the programs use it and prints what it saw.
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/environment.h"
#include "platform/run_end.h"

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "lines") {
    // Reads lines keeping argv[2] bytes; shows each between brackets.
    std::size_t keep = static_cast<std::size_t>(std::atoi(argv[2]));
    while (auto line = ReadConsoleLine(keep)) WriteLine("[" + *line + "]");
    WriteLine("<end>");
  } else if (command == "write") {
    WriteText(argv[2]);
    WriteLineEnd();
  } else if (command == "cwd") {
    CurrentDirectoryText current = GetCurrentDirectoryText();
    WriteLine(current.text + " " + current.separator);
  } else if (command == "env") {
    WriteLine("[" + GetEnvironment(argv[2]) + "]");
  } else if (command == "open") {
    DosFile file;
    MustOpenExisting(file, argv[2]);
    WriteLine("opened " + file.Path());
  } else if (command == "read-past-end") {
    DosFile file;
    MustOpenExisting(file, argv[2]);
    std::uint8_t record[16];
    MustRead(file, record);
  }
  EndRun(kExitSuccess);
}
