// A program's command line before anything is loaded or opened: --help and
// --version as the only argument print the usage text or the version
// ("filemaint 2.1.0") on the console and end the run with status 0; an
// argument that begins with "--" and that the program does not know, and for
// a program that takes no arguments any argument that begins with "-", is
// refused with a usage line on standard error and status 2. Called first in
// main. Every other argument is left to the program (the programs' own
// switches, and the ones they ignore).
#pragma once

#include <span>
#include <string>
#include <string_view>

// The version of the suite, from the build.
std::string_view SuiteVersion();

// A program's own part of its usage; the lines every program shares (--help,
// --version, BBSMES, BBSTXT, MIRUN_DRIVE_C, MIRUN_CONSOLE, the manual) are
// added around it.
struct ProgramUsage {
  std::string_view name = {};                     // "filemaint"
  std::span<const char* const> about = {};        // the usage line, what it does, its switches
  std::span<const char* const> environment = {};  // variables of its own
  std::span<const char* const> files = {};        // the files it changes
  std::string_view synopsis = {};                 // the usage line of a refusal, in ASCII
  bool takesArguments = true;                     // false: any argument beginning with "-" is refused
  std::string_view command = {};                  // a first argument after which the rest is its own ("--check")
};

// An argument as a line may show it whatever the terminal's encoding:
// printable ASCII kept, every other byte "?".
std::string PrintableArgument(std::string_view argument);

// The status of a command line refused.
inline constexpr int kExitUsage = 2;

// Returns when the command line is for the program to read; otherwise ends
// the run: with the usage or the version and status 0, or with the refusal.
void HandleCommandLine(int argc, char** argv, const ProgramUsage& usage);
