// --help and --version as the only argument of a program: the usage text or
// the version ("filemaint 2.1.0") on the console, then the end of the run with
// status 0. Called first in main, so nothing has been loaded or opened yet.
#pragma once

#include <span>
#include <string_view>

// The version of the suite, from the build.
std::string_view SuiteVersion();

// A program's own part of its usage; the lines every program shares (--help,
// --version, BBSMES, BBSTXT, MIRUN_DRIVE_C, MIRUN_CONSOLE, the manual) are
// added around it.
struct ProgramUsage {
  std::string_view name;                     // "filemaint"
  std::span<const char* const> about;        // the usage line, what it does, its switches
  std::span<const char* const> environment;  // variables of its own
  std::span<const char* const> files;        // the files it changes
};

// Returns when the command line is anything but exactly one argument
// "--help" or "--version"; otherwise writes the program's usage or its name
// and version and ends the run with status 0.
void HandleHelpOrVersion(int argc, char** argv, const ProgramUsage& usage);
