// libFuzzer target for the DOS name mapping over a small scratch tree with
// drive variables: ResolveExisting, ResolveForCreate, CreationPathIn,
// GetCurrentDirectoryText, and the lookup cache across creations and removals.
// Properties: a resolved path lies below the drive or base it started from; a
// name resolves again to the same path, and so does the path itself; a name
// resolves alike in upper and lower case; a spelling changes only the case.
//
// Input: an operation byte, a byte choosing the current directory (for the
// current-directory text), then the name, optionally followed by a NUL and a
// related name. A name beginning with a separator is taken below the tree's
// root, and a name without a drive that has a ".." component is passed over,
// so that nothing outside the tree is ever looked up.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_path_scanner.h"
#include "platform/environment.h"
#include "platform/linux_path.h"
#include "platform/lookup_cache.h"
#include "platform/sjis.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string g_root;  // the tree
std::string g_base;  // the usual current directory, drive D:

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("dos_names", what);
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result = real;
  std::free(real);
  return result;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool Below(const std::string& path, const std::string& top) {
  std::string real = RealPath(path);
  std::string realTop = RealPath(top);
  if (real.empty() || realTop.empty()) return false;
  return real == realTop || realTop == "/" ||
         (real.size() > realTop.size() && real.compare(0, realTop.size(), realTop) == 0 &&
          real[realTop.size()] == '/');
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) FuzzPropertyFailed("dos_names", "cannot make the tree");
}

void MakeFile(const std::string& path) {
  if (!WriteWholeFile(path, "x")) FuzzPropertyFailed("dos_names", "cannot make the tree");
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name without its final separators, read as the mapping reads it: a "\"
// that is the second byte of a double-byte character belongs to the name.
std::string WithoutFinalSeparators(const std::string& name) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = SjisCharLength(name, i);
    if (length == 2 && name[i + 1] == '/') length = 1;
    if (length != 1 || !IsSeparator(name[i])) end = i + length;
    i += length;
  }
  return name.substr(0, end);
}

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Split at every separator byte, also one that follows a Shift-JIS lead byte:
// more ".." components than the mapping sees, never fewer.
bool HasParentComponent(std::string_view name) {
  std::string component;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (component == "..") return true;
      component.clear();
    } else {
      component += name[i];
    }
  }
  return false;
}

// The directory the name starts from: its drive's, the tree's root for an
// absolute name, else the current directory. Empty for an unmapped drive.
std::string StartOf(std::string_view name) {
  if (HasDrive(name)) {
    std::string variable = "MIRUN_DRIVE_";
    variable += static_cast<char>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
    return GetEnvironment(variable);
  }
  if (!name.empty() && IsSeparator(name[0])) return g_root;
  return CurrentDirectory();
}

// A drive's directory may be given with a final "/"; the path is the same.
std::string WithoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool SameResult(const ResolvedName& a, const ResolvedName& b) {
  return a.error == b.error && (a.error != 0 || a.path == b.path);
}

void CheckExisting(const std::string& name) {
  ResolvedName r = ResolveExisting(name);
  Require(r.error == 0 || r.error == 2 || r.error == 3, "an unknown error code");
  std::string start = StartOf(name);
  if (start.empty()) Require(r.error == 3, "a name on an unmapped drive resolves");
  Require(SameResult(ResolveExisting(name), r), "a name resolves differently the second time");
  ResolvedName upper = ResolveExisting(SjisUpperCase(name));
  ResolvedName lower = ResolveExisting(SjisLowerCase(name));
  Require(upper.error == r.error && lower.error == r.error, "a name resolves differently in another case");
  if (r.error != 0) return;
  Require(Exists(r.path), "a resolved entry does not exist");
  Require(Below(r.path, start), "a resolved path lies outside the drive or base it started from");
  Require(SjisUpperCase(upper.path) == SjisUpperCase(r.path) &&
              SjisUpperCase(lower.path) == SjisUpperCase(r.path),
          "a name in another case resolves to another path");
  ResolvedName again = ResolveExisting(r.path);
  Require(again.error == 0 && WithoutFinalSlashes(again.path) == WithoutFinalSlashes(r.path),
          "a resolved path does not resolve to itself");
}

void CheckForCreate(const std::string& name, const std::string& related) {
  ResolvedName r = ResolveForCreate(name, related);
  Require(r.error == 0 || r.error == 3, "an unknown error code for a creation");
  if (r.error != 0) return;
  std::string start = StartOf(name);
  std::string last(LinuxLastComponent(r.path));
  std::string directory = r.path.substr(0, r.path.size() - last.size());
  if (directory.empty()) directory = ".";
  struct stat st {};
  Require(::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "a creation's directory is missing");
  // An absolute name may name the tree's root itself, whose directory is above it.
  Require(Below(directory, start) || RealPath(r.path) == RealPath(start),
          "a creation's directory lies outside the drive or base it started from");
  // The last component is the name's own (final separators apart), in
  // another case at most.
  std::string upperName = SjisUpperCase(WithoutFinalSeparators(name));
  std::string upperLast = SjisUpperCase(last);
  Require(upperName.size() >= upperLast.size() &&
              upperName.compare(upperName.size() - upperLast.size(), upperLast.size(), upperLast) == 0,
          "a creation's name is not the one built");
  ResolvedName existing = ResolveExisting(name);
  if (existing.error == 0) Require(existing.path == r.path, "a creation does not take the existing entry");
  Require(SameResult(ResolveForCreate(name, related), r), "a creation resolves differently the second time");
}

// The spelling of a new name after a related file's, for a built name and a
// related name that are one component each: what CreationPathIn makes of them
// in the current directory.
std::string SpelledLike(const std::string& built, const std::string& related) {
  return CreationPathIn(".", built, related);
}

void CheckSpelling(const std::string& built, const std::string& related) {
  if (built.empty() || LastNonEmptyComponent(built) != built || LinuxLastComponent(related) != related) return;
  std::string spelled = SpelledLike(built, related);
  Require(spelled.size() == built.size() && SjisUpperCase(spelled) == SjisUpperCase(built),
          "a spelling changes more than the case");
  bool afterLead = false;
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (afterLead) Require(spelled[i] == built[i], "a spelling changes a second byte");
    afterLead = !afterLead && IsSjisLead(static_cast<std::uint8_t>(built[i]));
  }
  Require(SpelledLike(spelled, related) == spelled, "a spelling spelled again changes");
}

void CheckCurrentDirectory(std::uint8_t choice) {
  static const char* const kDirectories[] = {
      "/c/BBS", "/c", "/c/BBS/F01", "/c/BBS/F01/MESS", "/c/BBS/\x83\x65\x83\x58\x83\x67",
      "/outside", "", "/e", "/c/dos",
  };
  std::string cwd = g_root + kDirectories[choice % std::size(kDirectories)];
  Require(::chdir(cwd.c_str()) == 0, "cannot change the current directory");
  CurrentDirectoryText text = GetCurrentDirectoryText();
  // The drive whose directory holds cwd and is the longest.
  char best = 0;
  std::size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string drive = RealPath(GetEnvironment(std::string("MIRUN_DRIVE_") + letter));
    if (!drive.empty() && Below(cwd, drive) && (best == 0 || drive.size() > bestLength)) {
      best = letter;
      bestLength = drive.size();
    }
  }
  if (best == 0) {
    Require(text.separator == '/' && text.text == CurrentDirectory(), "the Linux form of the current directory");
  } else {
    Require(text.separator == '\\' && text.text.size() >= 3 && text.text[0] == best &&
                text.text.compare(1, 2, ":\\") == 0 && text.text.find('/') == std::string::npos,
            "the drive form of the current directory");
    Require(text.text.size() == 3 || text.text.back() != '\\', "a final separator after a directory");
    ResolvedName r = ResolveExisting(text.text);
    Require(r.error == 0 && RealPath(r.path) == RealPath(cwd), "the current directory's text names another");
  }
  Require(::chdir(g_base.c_str()) == 0, "cannot change the current directory");
}

bool IsPlainComponent(const std::string& name) {
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '\0' || c == '/' || c == '\\') return false;
  }
  return true;
}

// Created and removed through the programs' own notes, or behind their back:
// either way the next lookup sees the change.
void CheckCacheAcrossChanges(const std::string& component, bool noted) {
  if (!IsPlainComponent(component)) return;
  std::string name = "D:\\work\\" + component;
  std::string upper = "D:\\work\\" + SjisUpperCase(component);
  Require(ResolveExisting(upper).error == 2, "an entry of an empty directory");
  std::string path = g_base + "/work/" + component;
  if (noted) {
    ResolvedName r = ResolveForCreate(name, {});
    Require(r.error == 0 && r.path == path, "a new file's path");
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  Require(fd >= 0 && ::close(fd) == 0, "cannot create a file");
  if (noted) NoteEntryAdded(path);
  ResolvedName found = ResolveExisting(upper);
  Require(found.error == 0 && found.path == path, "a created file is not found");
  Require(::unlink(path.c_str()) == 0, "cannot remove a file");
  if (noted) NoteEntryRemoved(path);
  Require(ResolveExisting(upper).error == 2, "a removed file is still found");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = ProcessScratchDirectory("names-fuzz");
  g_base = g_root + "/c/BBS";
  for (const char* directory : {"/c", "/c/BBS", "/c/BBS/F01", "/c/BBS/F01/MESS", "/c/BBS/work",
                                "/c/BBS/\x83\x65\x83\x58\x83\x67", "/c/dos", "/e", "/outside"}) {
    MakeDirectory(g_root + directory);
  }
  for (const char* file : {"/c/BBS/F01/FILE0001.BIN", "/c/BBS/F01/file0002.bin", "/c/BBS/F01/Mixed.Txt",
                           "/c/BBS/F01/MESS/MESS0001.TXT", "/c/BBS/IDS.BBS", "/c/BBS/ids.bak",
                           "/c/BBS/files01.bbs", "/c/BBS/abc", "/c/BBS/ABc", "/c/BBS/aBC",
                           "/c/BBS/\x83\x65\x83\x58\x83\x67/\x83\x61.txt", "/c/dos/COMMAND.COM",
                           "/e/E.TXT", "/outside/secret"}) {
    MakeFile(g_root + file);
  }
  ::setenv("MIRUN_DRIVE_C", (g_root + "/c").c_str(), 1);
  ::setenv("MIRUN_DRIVE_D", g_base.c_str(), 1);
  ::setenv("MIRUN_DRIVE_E", (g_root + "/e/").c_str(), 1);
  ::setenv("mirun_drive_f", (g_base + "/F01").c_str(), 1);  // found without regard to case
  if (::chdir(g_base.c_str()) != 0) FuzzPropertyFailed("dos_names", "cannot enter the tree");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t nul = rest.find('\0');
  std::string name = rest.substr(0, nul);
  std::string related = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
  if (!name.empty() && IsSeparator(name[0])) name = g_root + name;
  if (!HasDrive(name) && HasParentComponent(name)) return 0;
  switch (data[0] % 6) {
    case 0: CheckExisting(name); break;
    case 1: CheckForCreate(name, related); break;
    case 2: CheckSpelling(name, related); break;
    case 3: CheckCurrentDirectory(data[1]); break;
    case 4: CheckCacheAcrossChanges(name, true); break;
    case 5: CheckCacheAcrossChanges(name, false); break;
  }
  return 0;
}
