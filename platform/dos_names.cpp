#include "platform/dos_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/change_refusal.h"
#include "platform/dos_error.h"
#include "platform/dos_path_scanner.h"
#include "platform/environment.h"
#include "platform/linux_path.h"
#include "platform/lookup_cache.h"
#include "platform/safe_path.h"
#include "platform/sjis.h"
#include "platform/spelling_index.h"

namespace {

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// The built name cased like `relatedName` (all lower or all upper), else as built.
std::string SpellLike(std::string_view built, std::string_view relatedName) {
  bool lower = false;
  bool upper = false;
  for (std::size_t i = 0; i < relatedName.size(); i += SjisCharLength(relatedName, i)) {
    char c = relatedName[i];
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  if (lower && !upper) return SjisLowerCase(built);
  if (upper && !lower) return SjisUpperCase(built);
  return std::string(built);
}

// The last component of a name to create, spelled after the Linux path
// `relatedPath` (as built when that is empty).
std::string SpelledAfter(std::string_view built, std::string_view relatedPath) {
  return relatedPath.empty() ? std::string(built) : SpellLike(built, LinuxLastComponent(relatedPath));
}

// Finds `name` in `dir`, whose stat `dirSt` was just taken (it is a directory).
// Sets the name as on disk, and `st` when lstat was asked on the way; returns
// 0, 2 when there is none, or the DOS code of a lookup that failed.
// `exactMissing`: the same bytes were just found not to be there.
int FindComponent(const std::string& dir, const struct stat& dirSt, std::string_view name, std::string& found,
                  bool& statKnown, struct stat& st, bool exactMissing = false) {
  statKnown = false;
  if (name != "." && name != "..") {
    if (const SpellingIndex* names = TrustedNames(dir, dirSt)) {
      const std::string* spelling = FindSpelling(*names, name);
      if (spelling == nullptr) return kDosFileNotFound;
      found = *spelling;
      return 0;
    }
  }
  // The same bytes first, as the directory is not read for a name that is there.
  if (!exactMissing) {
    std::string exact = Join(dir, name);
    if (::lstat(exact.c_str(), &st) == 0) {
      found = std::string(name);
      statKnown = true;
      return 0;
    }
    int state = EntryLookupError(errno);
    if (state != kDosFileNotFound) return state;
  }
  if (name == "." || name == "..") return kDosFileNotFound;
  int error = 0;
  const SpellingIndex* names = ReadNames(dir, dirSt, error);
  if (names == nullptr) return error;
  const std::string* spelling = FindSpelling(*names, name);
  if (spelling == nullptr) return kDosFileNotFound;
  found = *spelling;
  return 0;
}

struct SplitName {
  int error = 0;
  std::string base;                     // the Linux directory the components start in
  std::vector<std::string> components;  // non-empty components
};

SplitName Split(std::string_view dosName) {
  SplitName split;
  std::string_view rest = dosName;
  char letter = DosDriveLetter(dosName);
  bool drive = letter != 0;
  if (drive) {
    split.base = DriveDirectory(letter);
    if (split.base.empty()) split.error = kDosPathNotFound;
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    split.base = "/";
  } else {
    split.base = ".";
  }
  split.components = DosComponents(rest);
  // A drive holds nothing above its directory, as a DOS drive's root has no
  // parent: a ".." that would climb out of it names a path that is not found.
  if (drive && split.error == 0) {
    int depth = 0;
    for (const std::string& c : split.components) {
      if (c == ".") continue;
      depth += c == ".." ? -1 : 1;
      if (depth < 0) {
        split.error = kDosPathNotFound;
        break;
      }
    }
  }
  return split;
}

// The key of the directory that holds the last component, in the resolved
// directories.
std::string DirectoryKey(const SplitName& split) {
  std::string key = split.base;
  for (std::size_t i = 0; i + 1 < split.components.size(); ++i) {
    key += '\0';
    key += SjisUpperCase(split.components[i]);
  }
  return key;
}

// The directory that holds the last component, as spelled in the name.
std::string ExactDirectory(const SplitName& split) {
  std::string dir = split.base;
  for (std::size_t i = 0; i + 1 < split.components.size(); ++i) dir = Join(dir, split.components[i]);
  return dir;
}

// Resolves every component but the last, one directory after the other, each
// found without regard to case. Sets `dir` and its stat `dirSt`; returns 0 or
// the DOS code (3 for a directory that is not there). With a single component
// the directory is the drive's own, which is not looked at here when it cannot
// be read: `baseMissing` is set and the caller answers for it.
int WalkDirectories(const SplitName& split, std::string& dir, struct stat& dirSt, bool& exact, bool& baseMissing) {
  dir = split.base;
  exact = true;
  baseMissing = false;
  int statResult = ::stat(dir.c_str(), &dirSt);
  int statError = errno;
  if (statResult != 0 || !S_ISDIR(dirSt.st_mode)) {
    baseMissing = true;
    if (split.components.size() < 2) return 0;
    return statResult != 0 ? DirectoryLookupError(statError) : kDosPathNotFound;
  }
  for (std::size_t i = 0; i + 1 < split.components.size(); ++i) {
    std::string found;
    bool statKnown = false;
    struct stat entrySt {};
    int state = FindComponent(dir, dirSt, split.components[i], found, statKnown, entrySt);
    if (state != 0) return state == kDosFileNotFound ? kDosPathNotFound : state;
    if (found != split.components[i]) exact = false;
    const std::string parent = std::exchange(dir, Join(dir, found));
    const struct stat parentSt = dirSt;
    if (int error = StatSubdirectory(dir, parent, parentSt, dirSt); error != 0) return error;
    if (!S_ISDIR(dirSt.st_mode) || !DirectoryReachedSafely(dir, dirSt)) return kDosPathNotFound;
  }
  return 0;
}

// The directory that holds the last component, from what the name resolved to
// before when its spelling on disk is exactly the name's (one stat shows that
// it is still there), otherwise walked. `baseMissing` as WalkDirectories.
int ResolveDirectoryNow(const SplitName& split, const std::string& key, std::string& dir, struct stat& dirSt,
                        bool& baseMissing) {
  const ResolvedDirectory* known = KnownDirectory(key);
  if (known == nullptr || known->exact) {
    std::string exactDir = ExactDirectory(split);
    if (::stat(exactDir.c_str(), &dirSt) == 0 && S_ISDIR(dirSt.st_mode) && DirectoryReachedSafely(exactDir, dirSt)) {
      dir = std::move(exactDir);
      if (known == nullptr) RememberDirectory(key, dir, true);
      return 0;
    }
  }
  bool exact = false;
  int error = WalkDirectories(split, dir, dirSt, exact, baseMissing);
  if (error == 0 && !baseMissing) RememberDirectory(key, dir, exact);
  return error;
}

// The same, within a snapshot from the one look it takes at each directory.
int ResolveDirectory(const SplitName& split, const std::string& key, std::string& dir, struct stat& dirSt,
                     bool& baseMissing) {
  baseMissing = false;
  if (SnapshotDirectory(key, dir, dirSt)) return 0;
  int error = ResolveDirectoryNow(split, key, dir, dirSt, baseMissing);
  if (error == 0 && !baseMissing) KeepInSnapshot(key, dir, dirSt);
  return error;
}

// Whether the whole path is worth an lstat in the name's own spelling first:
// not when its directory resolved to another spelling, nor when the listing
// read of its directory last time did not hold that spelling (its stat of the
// directory then answers a name that is not there at less cost). Only the cost
// depends on this guess: either way finds the same entry.
bool TryExactPathFirst(const std::string& key, std::string_view name) {
  const ResolvedDirectory* known = KnownDirectory(key);
  if (known == nullptr) return true;
  if (!known->exact) return false;
  return MayHoldSpelling(known->path, name);
}

// Whether the directory of a name found by its exact path is reached without
// an untrusted link on the way (the kernel followed every link to find it).
bool ExactDirectorySafe(const SplitName& split) {
  if (split.components.size() < 2 && (split.base == "." || split.base == "/")) return true;
  std::string dir = ExactDirectory(split);
  if (HeldAndTrusted(dir)) return true;
  struct stat st {};
  return ::stat(dir.c_str(), &st) != 0 || DirectoryReachedSafely(dir, st);
}

// The lookup of the last component of a split name. `forCreate` gives the
// errors of ResolveForCreate (a missing drive directory is 3), otherwise those
// of ResolveExisting (a missing drive directory makes the name 2).
ResolvedName LookUp(const SplitName& split, bool forCreate, std::string_view relatedPath, bool exactMissing) {
  ResolvedName result;
  if (split.error != 0) {
    result.error = split.error;
    return result;
  }
  if (split.components.empty()) {
    // The drive's directory (or the root, or the current directory) itself.
    if (forCreate) {
      result.error = kDosPathNotFound;
      return result;
    }
    result.path = split.base;
    if (::lstat(split.base.c_str(), &result.st) == 0) {
      result.exists = true;
      result.statKnown = true;
    } else {
      int state = EntryLookupError(errno);
      result.error = state == kDosFileNotFound ? kDosPathNotFound : state;
    }
    return result;
  }
  // A name that is on disk in exactly its own spelling needs no directory
  // read: one lstat of the whole path finds it.
  std::string key = DirectoryKey(split);
  if (!exactMissing && TryExactPathFirst(key, split.components.back())) {
    std::string exact = Join(ExactDirectory(split), split.components.back());
    if (LstatWithChangeRefusal(exact.c_str(), result.st, result.refusesChange) == 0 && ExactDirectorySafe(split)) {
      result.path = std::move(exact);
      result.exists = true;
      result.statKnown = true;
      result.refusalKnown = true;
      return result;
    }
  }
  std::string dir;
  struct stat dirSt {};
  bool baseMissing = false;
  result.error = ResolveDirectory(split, key, dir, dirSt, baseMissing);
  if (result.error != 0) return result;
  if (baseMissing) {
    // The drive's directory is missing or no directory: a creation there is
    // refused; a lookup tries the exact name and has no listing to read.
    struct stat st {};
    if (forCreate) {
      result.error = ::stat(dir.c_str(), &st) != 0 ? DirectoryLookupError(errno) : kDosPathNotFound;
      return result;
    }
    std::string exact = Join(dir, split.components.back());
    if (::lstat(exact.c_str(), &st) == 0) {
      result.path = std::move(exact);
      result.exists = true;
      result.statKnown = true;
      result.st = st;
    } else {
      result.error = EntryLookupError(errno);
    }
    return result;
  }
  const std::string& built = split.components.back();
  std::string found;
  int state = FindComponent(dir, dirSt, built, found, result.statKnown, result.st, exactMissing);
  if (state == 0) {
    result.path = Join(dir, found);
    result.exists = true;
    return result;
  }
  result.statKnown = false;
  if (state != kDosFileNotFound || !forCreate) {
    result.error = state;
    if (state == kDosFileNotFound) result.path = Join(dir, built);
    return result;
  }
  result.path = Join(dir, SpelledAfter(built, relatedPath));
  return result;
}

}  // namespace

std::string DriveDirectory(char letter) {
  std::string variable = "MIRUN_DRIVE_";
  variable += letter;
  return GetEnvironment(variable);
}

std::string LinuxPathAsBuilt(std::string_view dosName) {
  SplitName split = Split(dosName);
  if (DosDriveLetter(dosName) != 0 && split.base.empty()) return {};
  if (split.components.empty()) return split.base;
  return Join(ExactDirectory(split), split.components.back());
}

ResolvedName ResolveExisting(std::string_view dosName, bool exactMissing) {
  return LookUp(Split(dosName), false, {}, exactMissing);
}

ResolvedName ResolveDirectoryText(std::string_view dosDirectory) {
  if (dosDirectory.empty()) return {0, "."};
  ResolvedName resolved = ResolveExisting(dosDirectory);
  if (resolved.error == kDosFileNotFound) resolved.error = kDosPathNotFound;
  return resolved;
}

ResolvedName ResolveForCreate(std::string_view dosName, std::string_view relatedPath) {
  return LookUp(Split(dosName), true, relatedPath, false);
}

std::string CreationPathIn(const std::string& directory, std::string_view dosName, std::string_view relatedPath) {
  return Join(directory, SpelledAfter(LastNonEmptyComponent(dosName), relatedPath));
}

bool ExactPathCandidate(std::string_view dosName, std::string& path) {
  SplitName split = Split(dosName);
  if (split.error != 0 || split.components.empty()) return false;
  std::string key = DirectoryKey(split);
  if (!TryExactPathFirst(key, split.components.back())) return false;
  // The name's own spelling, directories included: another name that upper-
  // cases alike may have found them in another spelling.
  path = Join(ExactDirectory(split), split.components.back());
  return true;
}

DirectoryContents ListDosDirectory(std::string_view dosDirectory) {
  DirectoryContents contents;
  std::string dir = ".";
  if (!dosDirectory.empty()) {
    ResolvedName resolved = ResolveExisting(dosDirectory);
    contents.error = resolved.error;
    if (resolved.error != 0) return contents;
    dir = resolved.path;
  }
  struct stat st {};
  bool statFailed = ::stat(dir.c_str(), &st) != 0;
  if (statFailed || !S_ISDIR(st.st_mode)) {
    contents.error = statFailed ? DirectoryLookupError(errno) : kDosPathNotFound;
    return contents;
  }
  const SpellingIndex* names = TrustedNames(dir, st);
  if (names == nullptr) names = ReadNames(dir, st, contents.error);
  if (names == nullptr) return contents;
  for (const auto& [upper, spellings] : names->byUpperName) {
    contents.names.insert(contents.names.end(), spellings.begin(), spellings.end());
  }
  return contents;
}

CurrentDirectoryText GetCurrentDirectoryText() {
  CurrentDirectoryText result;
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) {
    result.text = ".";
    result.separator = '/';
    return result;
  }
  std::string cwd = buffer;
  std::size_t bestLength = 0;
  char bestDrive = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string value = DriveDirectory(letter);
    if (value.empty()) continue;
    char* real = ::realpath(value.c_str(), nullptr);
    if (real == nullptr) continue;
    std::string drive = real;
    std::free(real);
    bool inside = cwd == drive || drive == "/" ||
                  (cwd.size() > drive.size() && cwd.compare(0, drive.size(), drive) == 0 &&
                   cwd[drive.size()] == '/');
    std::size_t length = drive == "/" ? 1 : drive.size() + 1;
    if (inside && (bestDrive == 0 || length > bestLength)) {
      bestDrive = letter;
      bestLength = length;
    }
  }
  if (bestDrive == 0) {
    result.text = cwd;
    result.separator = '/';
    return result;
  }
  std::string rest = bestLength >= cwd.size() ? std::string() : cwd.substr(bestLength);
  if (bestLength == 1 && !rest.empty() && rest[0] == '/') rest.erase(0, 1);
  result.text = std::string(1, bestDrive) + ":\\";
  for (char c : rest) result.text += c == '/' ? '\\' : c;
  result.separator = '\\';
  return result;
}
