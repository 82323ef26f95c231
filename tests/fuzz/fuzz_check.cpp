/*
 * Lends the fuzz targets descriptor redirection, scratch directories and whole-file writes. A
 * Redirected swaps one descriptor for its scope and then puts it back. Scratch directories are
 * kept in one static list, which an exit handler walks to delete them.
 */
#include "tests/fuzz/fuzz_check.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/console.h"

namespace {

std::vector<std::string>& ScratchDirectories() {
  static std::vector<std::string> directories;
  return directories;
}

void RemoveScratchDirectories() {
  for (const std::string& directory : ScratchDirectories()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

}  // namespace

Redirected::Redirected(int which, int to) : which_(which) {
  // Text still buffered belongs to the old descriptor, so it goes out before the switch.
  FlushConsole();
  std::fflush(stdout);
  saved_ = ::dup(which);
  if (saved_ < 0 || ::dup2(to, which) < 0) FuzzPropertyFailed("harness", "cannot redirect a descriptor");
}

Redirected::~Redirected() {
  // Flushed before the restore, or text written in the scope would reach the old descriptor.
  FlushConsole();
  ::dup2(saved_, which_);
  ::close(saved_);
}

int NullDescriptor() {
  static int fd = ::open("/dev/null", O_RDWR);
  if (fd < 0) FuzzPropertyFailed("harness", "cannot open /dev/null");
  return fd;
}

std::string ProcessScratchDirectory(std::string_view prefix) {
  std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) FuzzPropertyFailed("harness", "cannot make a directory");
  // An empty list means the first call, so the handler is registered once. This test also
  // constructs the list before atexit, so it outlives the handler.
  if (ScratchDirectories().empty()) std::atexit(RemoveScratchDirectories);
  ScratchDirectories().push_back(pattern);
  return pattern;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::close(fd) == 0;
}
