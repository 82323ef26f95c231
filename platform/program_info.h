// --help and --version as the only argument of a program: the usage text or
// the version ("filemaint 2.1.0") on the console, then the end of the run with
// status 0. Called first in main, so nothing has been loaded or opened yet.
#pragma once

#include <span>
#include <string_view>

// The version of the suite, from the build.
std::string_view SuiteVersion();

// Returns when the command line is anything but exactly one argument
// "--help" or "--version"; otherwise writes the program's usage lines or its
// name and version and ends the run with status 0.
void HandleHelpOrVersion(int argc, char** argv, std::string_view program,
                         std::span<const char* const> usage);
