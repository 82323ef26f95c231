#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/sjis.h"

namespace {

// One directory's entries keyed by their upper-cased names, so that a lookup
// without regard to case costs no directory scan while the directory is unchanged.
struct DirectoryListing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  // Scanned while the directory's time stamp was still that of the current clock
  // tick: a change in the same tick would not show in the stamp, so the listing
  // is used once and scanned again.
  bool racy = false;
  std::unordered_map<std::string, std::set<std::string>> byUpperName;
};

std::map<std::string, DirectoryListing> g_listings;

// The DOS code of a failed lookup of a directory: 3 when it is missing, the
// errno's own code otherwise (an I/O error is no absence).
int LookupError(int err) {
  if (err == ENOENT || err == ENOTDIR) return kDosPathNotFound;
  return DosErrorFromErrno(err, IoDirection::kRead);
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Matches(const DirectoryListing& listing, const struct stat& st) {
  return !listing.racy && listing.device == st.st_dev && listing.inode == st.st_ino &&
         SameTime(listing.modified, st.st_mtim) && SameTime(listing.changed, st.st_ctim);
}

// File system time stamps come from a coarse clock; a stamp within this margin of
// the scan's start may hide a change made in the same tick.
constexpr long long kRacyMarginNs = 50'000'000;

bool IsRecent(const timespec& stamp, const timespec& scanStart) {
  long long stampNs = static_cast<long long>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
  long long startNs = static_cast<long long>(scanStart.tv_sec) * 1'000'000'000 + scanStart.tv_nsec;
  return stampNs >= startNs - kRacyMarginNs;
}

void Stamp(DirectoryListing& listing, const struct stat& st) {
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.modified = st.st_mtim;
  listing.changed = st.st_ctim;
}

// The listing of `dir`, scanned again when the directory changed. nullptr with
// `error` 3 when there is no such directory, or the DOS code of a failing
// stat, open or read of it.
const DirectoryListing* GetListing(const std::string& dir, int& error) {
  error = 0;
  struct stat st {};
  bool statFailed = ::stat(dir.c_str(), &st) != 0;
  if (statFailed || !S_ISDIR(st.st_mode)) {
    error = statFailed ? LookupError(errno) : kDosPathNotFound;
    g_listings.erase(dir);
    return nullptr;
  }
  auto found = g_listings.find(dir);
  if (found != g_listings.end() && Matches(found->second, st)) return &found->second;

  DirectoryListing listing;
  timespec scanStart{};
  ::clock_gettime(CLOCK_REALTIME, &scanStart);
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) {
    error = LookupError(errno);
    return nullptr;
  }
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(handle);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.byUpperName[SjisUpperCase(name)].insert(std::move(name));
  }
  int readError = errno;
  ::closedir(handle);
  if (readError != 0) {
    error = DosErrorFromErrno(readError, IoDirection::kRead);
    return nullptr;
  }
  // Stamp with the state seen after the scan; a change during the scan shows
  // up as a new time on the next lookup.
  if (::stat(dir.c_str(), &st) != 0) {
    error = LookupError(errno);
    return nullptr;
  }
  Stamp(listing, st);
  listing.racy = IsRecent(st.st_mtim, scanStart) || IsRecent(st.st_ctim, scanStart);
  return &(g_listings[dir] = std::move(listing));
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// 0 when an entry of that path exists, 2 when it does not, otherwise the DOS
// code of the failing lookup (an I/O error is no absence).
int EntryState(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return 0;
  return errno == ENOENT || errno == ENOTDIR ? kDosFileNotFound : DosErrorFromErrno(errno, IoDirection::kRead);
}

// Finds `name` in `dir`: the same bytes first, otherwise the first entry in byte
// order that is equal after upper-casing. Sets the name as on disk; 0, 2 when
// there is none, or the DOS code of a lookup that failed.
int FindComponent(const std::string& dir, std::string_view name, std::string& found) {
  int state = EntryState(Join(dir, name));
  if (state == 0) found = std::string(name);
  if (state != kDosFileNotFound) return state;
  if (name == "." || name == "..") return kDosFileNotFound;
  int error = 0;
  const DirectoryListing* listing = GetListing(dir, error);
  if (listing == nullptr) return error == kDosPathNotFound ? kDosFileNotFound : error;
  auto it = listing->byUpperName.find(SjisUpperCase(name));
  if (it == listing->byUpperName.end() || it->second.empty()) return kDosFileNotFound;
  found = *it->second.begin();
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
  bool drive = rest.size() >= 2 && rest[1] == ':' &&
               ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  if (drive) {
    char letter = rest[0];
    if (letter >= 'a') letter = static_cast<char>(letter - 'a' + 'A');
    std::string variable = "MIRUN_DRIVE_";
    variable += letter;
    split.base = GetEnvironment(variable);
    if (split.base.empty()) split.error = kDosPathNotFound;
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    split.base = "/";
  } else {
    split.base = ".";
  }
  // "\" separates unless it is the second byte of a double-byte character;
  // "/" always separates (2Fh is never a second byte).
  std::string component;
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t length = SjisCharLength(rest, i);
    if (length == 2 && rest[i + 1] == '/') length = 1;
    if (length == 1 && (rest[i] == '\\' || rest[i] == '/')) {
      if (!component.empty()) split.components.push_back(std::move(component));
      component.clear();
    } else {
      component.append(rest.substr(i, length));
    }
    i += length;
  }
  if (!component.empty()) split.components.push_back(std::move(component));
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

// Resolves every component but the last; returns the directory path.
int ResolveDirectory(const SplitName& split, std::string& dir) {
  if (split.error != 0) return split.error;
  dir = split.base;
  for (std::size_t i = 0; i + 1 < split.components.size(); ++i) {
    std::string found;
    int state = FindComponent(dir, split.components[i], found);
    if (state != 0) return state == kDosFileNotFound ? kDosPathNotFound : state;
    dir = Join(dir, found);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return LookupError(errno);
    if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  }
  return 0;
}

int SplitAndResolveDirectory(std::string_view dosName, SplitName& split, std::string& dir) {
  split = Split(dosName);
  return ResolveDirectory(split, dir);
}

void Restamp(const std::string& dir) {
  auto found = g_listings.find(dir);
  if (found == g_listings.end()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    g_listings.erase(found);
    return;
  }
  // Our own change: the listing knows it, whatever tick the stamp shows.
  Stamp(found->second, st);
}

}  // namespace

std::string LinuxDirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

ResolvedName ResolveExisting(std::string_view dosName) {
  ResolvedName result;
  SplitName split;
  std::string dir;
  result.error = SplitAndResolveDirectory(dosName, split, dir);
  if (result.error != 0) return result;
  if (split.components.empty()) {
    result.path = dir;
    int state = EntryState(dir);
    result.error = state == kDosFileNotFound ? kDosPathNotFound : state;
    return result;
  }
  std::string found;
  result.error = FindComponent(dir, split.components.back(), found);
  if (result.error == 0) result.path = Join(dir, found);
  return result;
}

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

ResolvedName ResolveForCreate(std::string_view dosName, std::string_view relatedPath) {
  ResolvedName result;
  SplitName split;
  std::string dir;
  result.error = SplitAndResolveDirectory(dosName, split, dir);
  if (result.error != 0) return result;
  if (split.components.empty()) {
    result.error = kDosPathNotFound;
    return result;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    result.error = LookupError(errno);
    return result;
  }
  if (!S_ISDIR(st.st_mode)) {
    result.error = kDosPathNotFound;
    return result;
  }
  const std::string& built = split.components.back();
  std::string found;
  int state = FindComponent(dir, built, found);
  if (state == 0) {
    result.path = Join(dir, found);
    return result;
  }
  if (state != kDosFileNotFound) {
    result.error = state;
    return result;
  }
  std::string spelled = relatedPath.empty() ? built : SpellLike(built, LastComponent(relatedPath));
  result.path = Join(dir, spelled);
  return result;
}

void NoteEntryAdded(const std::string& linuxPath) {
  std::string dir = LinuxDirectoryOf(linuxPath);
  auto found = g_listings.find(dir);
  if (found == g_listings.end()) return;
  std::string name(LastComponent(linuxPath));
  found->second.byUpperName[SjisUpperCase(name)].insert(name);
  Restamp(dir);
}

void NoteEntryRemoved(const std::string& linuxPath) {
  std::string dir = LinuxDirectoryOf(linuxPath);
  auto found = g_listings.find(dir);
  if (found == g_listings.end()) return;
  std::string name(LastComponent(linuxPath));
  auto it = found->second.byUpperName.find(SjisUpperCase(name));
  if (it != found->second.byUpperName.end()) {
    it->second.erase(name);
    if (it->second.empty()) found->second.byUpperName.erase(it);
  }
  Restamp(dir);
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
  const DirectoryListing* listing = GetListing(dir, contents.error);
  if (listing == nullptr) return contents;
  for (const auto& [upper, names] : listing->byUpperName) {
    contents.names.insert(contents.names.end(), names.begin(), names.end());
  }
  return contents;
}

std::string_view DosLastComponent(std::string_view dosName) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < dosName.size();) {
    std::size_t length = SjisCharLength(dosName, i);
    if (length == 2 && dosName[i + 1] == '/') length = 1;
    if (length == 1 && (dosName[i] == '\\' || dosName[i] == '/' || dosName[i] == ':')) start = i + 1;
    i += length;
  }
  return dosName.substr(start);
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
    std::string variable = "MIRUN_DRIVE_";
    variable += letter;
    std::string value = GetEnvironment(variable);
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
