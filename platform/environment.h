// Environment lookup as DOS does it: the name is compared without regard to case.
#pragma once

#include <string>
#include <string_view>

// The exact name first, otherwise the first variable whose name is equal after
// upper-casing. An unset variable reads as empty.
std::string GetEnvironment(std::string_view name);
