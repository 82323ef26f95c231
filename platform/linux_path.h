// Linux paths as the name lookups build them ("dir/name"; "." is the current
// directory): the directory that holds a path's last component, and that
// component.
#pragma once

#include <string>
#include <string_view>

// "." for a bare name, "/" at the root.
inline std::string_view LinuxDirectoryPart(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
inline std::string LinuxDirectoryOf(const std::string& path) { return std::string(LinuxDirectoryPart(path)); }

// What follows the last "/", final slashes passed over.
inline std::string_view LinuxLastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
