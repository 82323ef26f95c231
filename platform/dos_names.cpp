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

const DirectoryListing* GetListing(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    g_listings.erase(dir);
    return nullptr;
  }
  auto found = g_listings.find(dir);
  if (found != g_listings.end() && Matches(found->second, st)) return &found->second;

  DirectoryListing listing;
  timespec scanStart{};
  ::clock_gettime(CLOCK_REALTIME, &scanStart);
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return nullptr;
  while (dirent* entry = ::readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.byUpperName[SjisUpperCase(name)].insert(std::move(name));
  }
  ::closedir(handle);
  // Stamp with the state seen after the scan; a change during the scan shows
  // up as a new time on the next lookup.
  if (::stat(dir.c_str(), &st) != 0) return nullptr;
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

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Finds `name` in `dir`: the same bytes first, otherwise the first entry in byte
// order that is equal after upper-casing. Returns the name as on disk.
bool FindComponent(const std::string& dir, std::string_view name, std::string& found) {
  if (EntryExists(Join(dir, name))) {
    found = std::string(name);
    return true;
  }
  if (name == "." || name == "..") return false;
  const DirectoryListing* listing = GetListing(dir);
  if (listing == nullptr) return false;
  auto it = listing->byUpperName.find(SjisUpperCase(name));
  if (it == listing->byUpperName.end() || it->second.empty()) return false;
  found = *it->second.begin();
  return true;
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
  std::string component;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      if (!component.empty()) split.components.push_back(std::move(component));
      component.clear();
    } else {
      component += c;
    }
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
    if (!FindComponent(dir, split.components[i], found)) return kDosPathNotFound;
    dir = Join(dir, found);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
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
    if (!EntryExists(dir)) result.error = kDosPathNotFound;
    return result;
  }
  std::string found;
  if (!FindComponent(dir, split.components.back(), found)) {
    result.error = kDosFileNotFound;
    return result;
  }
  result.path = Join(dir, found);
  return result;
}

std::string SpellLike(std::string_view built, std::string_view relatedName) {
  bool lower = false;
  bool upper = false;
  bool afterLead = false;
  for (char c : relatedName) {
    auto b = static_cast<std::uint8_t>(c);
    if (afterLead) {
      afterLead = false;
      continue;
    }
    afterLead = IsSjisLead(b);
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
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    result.error = kDosPathNotFound;
    return result;
  }
  const std::string& built = split.components.back();
  std::string found;
  if (FindComponent(dir, built, found)) {
    result.path = Join(dir, found);
    return result;
  }
  std::string spelled = relatedPath.empty() ? built : SpellLike(built, LastComponent(relatedPath));
  result.path = Join(dir, spelled);
  return result;
}

void NoteEntryAdded(const std::string& linuxPath) {
  std::string dir = DirectoryOf(linuxPath);
  auto found = g_listings.find(dir);
  if (found == g_listings.end()) return;
  std::string name(LastComponent(linuxPath));
  found->second.byUpperName[SjisUpperCase(name)].insert(name);
  Restamp(dir);
}

void NoteEntryRemoved(const std::string& linuxPath) {
  std::string dir = DirectoryOf(linuxPath);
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
