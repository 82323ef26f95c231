#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/change_refusal.h"
#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/quiet_open.h"
#include "platform/safe_path.h"
#include "platform/sjis.h"
#include "platform/spelling_index.h"
#include "platform/text_map.h"

namespace {

// What identifies a directory's state: the file system changes its times with
// every entry added, renamed or removed.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameStamp(const DirectoryStamp& a, const DirectoryStamp& b) {
  return a.device == b.device && a.inode == b.inode && SameTime(a.modified, b.modified) &&
         SameTime(a.changed, b.changed);
}

DirectoryStamp StampOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim}; }

// One directory's entries keyed by their upper-cased names, so that a lookup
// without regard to case costs no directory scan while the directory is
// unchanged. Each key holds its spellings in byte order.
struct DirectoryListing {
  DirectoryStamp stamp;
  // Read while the directory's time stamp was that of the current clock tick:
  // a change by another program later in the same tick would not show in the
  // stamp, so the listing is not trusted and is read again when it is needed.
  bool racy = false;
  // The stamp that the program's own last change left: that stamp being recent
  // is no reason to distrust a listing, which knows that change.
  bool ownStampKnown = false;
  DirectoryStamp ownStamp;
  SpellingIndex names;
  // The directory held open (O_PATH), so that its stamp is read without a walk
  // of its path: valid for the path while its parent directory keeps the
  // stamp it had when the path was last seen to lead to this directory.
  int fd = -1;
  dev_t fdDevice = 0;
  ino_t fdInode = 0;
  bool parentStampKnown = false;
  DirectoryStamp parentStamp;
};

// What the directories on a path resolved to, by DirectoryKey (the drive's
// directory and the components upper-cased): the Linux path, and whether
// every component was found in exactly its own spelling.
struct ResolvedDirectory {
  std::string path;
  bool exact = false;
};

// Directories held open for their stamps, at most.
constexpr int kHeldDirectoriesMax = 64;

// The lookup cache of the process.
struct NameCache {
  TextMap<DirectoryListing> listings;      // by Linux directory path
  TextMap<ResolvedDirectory> directories;  // by DirectoryKey
  int heldDirectories = 0;  // listings holding their directory open
  // A look at the disk for drawing a plan (BeginLookupSnapshot): the
  // directories resolved in it and their stats, taken once.
  int snapshots = 0;
  struct Seen {
    std::string path;
    struct stat st {};
  };
  TextMap<Seen> snapshotDirectories;  // by DirectoryKey
  // A run of the program's own changes (BeginOwnChangeRun): its nesting.
  int ownChangeRuns = 0;
  LookupCounts counts;
};
NameCache g_names;

// The DOS code of a failed lookup of a directory: 3 when it is missing, the
// errno's own code otherwise (an I/O error is no absence).
int LookupError(int err) {
  if (err == ENOENT || err == ENOTDIR) return kDosPathNotFound;
  return DosErrorFromErrno(err, IoDirection::kRead);
}

// 0 when an entry of that path exists, 2 when it does not, otherwise the DOS
// code of the failing lookup (an I/O error is no absence).
int EntryError(int err) {
  return err == ENOENT || err == ENOTDIR ? kDosFileNotFound : DosErrorFromErrno(err, IoDirection::kRead);
}

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Time stamps come from the kernel's coarse clock (the clock of the last tick),
// unless the file system keeps whole seconds or coarser. A change made after
// the listing was read can only hide when the stamp it would get equals the
// directory's stamp: only when that stamp is not older than the coarse clock's
// reading at the start of the reading (its tick may still be running). Stamps
// of whole hundredths of a second come from a file system of coarse times
// (FAT keeps 2 seconds): those are distrusted for 2 seconds.
bool IsRacy(const timespec& stamp, const timespec& coarseStart) {
  constexpr long long kCoarseFileSystemNs = 2'000'000'000;
  long long granularity = stamp.tv_nsec % 10'000'000 == 0 ? kCoarseFileSystemNs : 0;
  return Nanoseconds(stamp) >= Nanoseconds(coarseStart) - granularity;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

void ReleaseDirectory(DirectoryListing& listing) {
  if (listing.fd < 0) return;
  ::close(listing.fd);
  listing.fd = -1;
  listing.parentStampKnown = false;
  --g_names.heldDirectories;
}

void EraseListing(const std::string& dir) {
  auto found = g_names.listings.find(dir);
  if (found == g_names.listings.end()) return;
  ReleaseDirectory(found->second);
  g_names.listings.erase(found);
}

// Reads `dir` afresh. `before` is its stat just taken. nullptr with `error` set
// to the DOS code of a failing open or read of it.
DirectoryListing* ScanDirectory(const std::string& dir, const struct stat& before, int& error) {
  DirectoryListing listing;
  auto previous = g_names.listings.find(dir);
  if (previous != g_names.listings.end() && previous->second.ownStampKnown) {
    listing.ownStampKnown = true;
    listing.ownStamp = previous->second.ownStamp;
  }
  timespec coarseStart{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &coarseStart);
  int fd = OpenLeavingAccessTime(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = LookupError(errno);
    return nullptr;
  }
  ++g_names.counts.listingsRead;
  // The entries straight from the kernel, a buffer at a time.
  alignas(dirent64) char entries[32 * 1024];
  int readError = 0;
  for (;;) {
    ssize_t got = ::getdents64(fd, entries, sizeof entries);
    if (got < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      AddSpelling(listing.names, std::string(name));
    }
  }
  // Stamped with the state seen after the reading.
  struct stat after {};
  int statResult = ::fstat(fd, &after);
  int statError = errno;
  ::close(fd);
  if (readError != 0) {
    error = DosErrorFromErrno(readError, IoDirection::kRead);
    return nullptr;
  }
  if (statResult != 0) {
    error = LookupError(statError);
    return nullptr;
  }
  listing.stamp = StampOf(after);
  bool ours = listing.ownStampKnown && SameStamp(listing.stamp, listing.ownStamp);
  listing.racy = !ours && (!SameStamp(StampOf(before), listing.stamp) || IsRacy(after.st_mtim, coarseStart) ||
                           IsRacy(after.st_ctim, coarseStart));
  DirectoryListing& kept = g_names.listings[dir];
  // The directory held open stays with the listing while it is the same one.
  if (kept.fd >= 0 && (kept.fdDevice != after.st_dev || kept.fdInode != after.st_ino)) ReleaseDirectory(kept);
  listing.fd = std::exchange(kept.fd, -1);
  listing.fdDevice = kept.fdDevice;
  listing.fdInode = kept.fdInode;
  listing.parentStampKnown = kept.parentStampKnown;
  listing.parentStamp = kept.parentStamp;
  return &(kept = std::move(listing));
}

// The cached listing of `dir` when it still holds: the directory's stamp (from
// `st`, its stat just taken) is the one it was read with.
DirectoryListing* TrustedListing(const std::string& dir, const struct stat& st) {
  auto found = g_names.listings.find(dir);
  if (found == g_names.listings.end()) return nullptr;
  DirectoryListing& listing = found->second;
  if (listing.racy || !SameStamp(listing.stamp, StampOf(st))) return nullptr;
  return &listing;
}

// Finds `name` in `dir`, whose stat `dirSt` was just taken (it is a directory).
// Sets the name as on disk, and `st` when lstat was asked on the way; returns
// 0, 2 when there is none, or the DOS code of a lookup that failed.
// `exactMissing`: the same bytes were just found not to be there.
int FindComponent(const std::string& dir, const struct stat& dirSt, std::string_view name, std::string& found,
                  bool& statKnown, struct stat& st, bool exactMissing = false) {
  statKnown = false;
  if (name != "." && name != "..") {
    if (const DirectoryListing* listing = TrustedListing(dir, dirSt)) {
      const std::string* spelling = FindSpelling(listing->names, name);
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
    int state = EntryError(errno);
    if (state != kDosFileNotFound) return state;
  }
  if (name == "." || name == "..") return kDosFileNotFound;
  int error = 0;
  const DirectoryListing* listing = ScanDirectory(dir, dirSt, error);
  if (listing == nullptr) return error;
  const std::string* spelling = FindSpelling(listing->names, name);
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

// The last non-empty component of a DOS name, as Split finds it, without
// splitting the rest.
std::string_view LastDosComponent(std::string_view dosName) {
  std::string_view rest = dosName;
  if (DosDriveLetter(dosName) != 0) rest.remove_prefix(2);
  std::size_t start = 0;
  std::string_view last;
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t length = SjisCharLength(rest, i);
    if (length == 2 && rest[i + 1] == '/') length = 1;
    if (length == 1 && (rest[i] == '\\' || rest[i] == '/')) {
      if (i > start) last = rest.substr(start, i - start);
      start = i + 1;
    }
    i += length;
  }
  if (rest.size() > start) last = rest.substr(start);
  return last;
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

// The stat of the directory `dir`, an entry of a directory whose listing
// `parent` holds now (nullptr when it does not): read from the directory held
// open when the parent has not changed since the path was seen to lead there,
// otherwise from the path (and the directory is held open for the next time).
// 0, or the DOS code of a failed stat.
int StatSubdirectory(const std::string& dir, const DirectoryListing* parent, struct stat& st) {
  auto found = g_names.listings.find(dir);
  DirectoryListing* listing = found == g_names.listings.end() ? nullptr : &found->second;
  if (listing != nullptr && parent != nullptr && listing->fd >= 0 && listing->parentStampKnown &&
      SameStamp(listing->parentStamp, parent->stamp) && ::fstat(listing->fd, &st) == 0) {
    return 0;
  }
  if (::stat(dir.c_str(), &st) != 0) return LookupError(errno);
  if (listing == nullptr || parent == nullptr || !S_ISDIR(st.st_mode)) return 0;
  if (listing->fd >= 0 && (listing->fdDevice != st.st_dev || listing->fdInode != st.st_ino)) {
    ReleaseDirectory(*listing);
  }
  if (listing->fd < 0 && g_names.heldDirectories < kHeldDirectoriesMax) {
    // Not through a symbolic link: a link replaced behind it would leave the
    // held directory's stamp standing for another directory.
    int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {};
    if (fd >= 0 && ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
      listing->fd = fd;
      listing->fdDevice = held.st_dev;
      listing->fdInode = held.st_ino;
      ++g_names.heldDirectories;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  if (listing->fd >= 0) {
    listing->parentStamp = parent->stamp;
    listing->parentStampKnown = true;
  }
  return 0;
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
    return statResult != 0 ? LookupError(statError) : kDosPathNotFound;
  }
  for (std::size_t i = 0; i + 1 < split.components.size(); ++i) {
    std::string found;
    bool statKnown = false;
    struct stat entrySt {};
    int state = FindComponent(dir, dirSt, split.components[i], found, statKnown, entrySt);
    if (state != 0) return state == kDosFileNotFound ? kDosPathNotFound : state;
    if (found != split.components[i]) exact = false;
    const DirectoryListing* parent = TrustedListing(dir, dirSt);
    dir = Join(dir, found);
    if (int error = StatSubdirectory(dir, parent, dirSt); error != 0) return error;
    if (!S_ISDIR(dirSt.st_mode) || !DirectoryReachedSafely(dir, dirSt)) return kDosPathNotFound;
  }
  return 0;
}

int ResolveDirectoryNow(const SplitName& split, const std::string& key, std::string& dir, struct stat& dirSt,
                        bool& baseMissing);

// The directory that holds the last component: from what the name resolved
// to before when its spelling on disk is exactly the name's (one stat shows
// that it is still there), otherwise walked. `baseMissing` as WalkDirectories.
int ResolveDirectory(const SplitName& split, const std::string& key, std::string& dir, struct stat& dirSt,
                     bool& baseMissing) {
  baseMissing = false;
  if (g_names.snapshots > 0) {
    auto seen = g_names.snapshotDirectories.find(key);
    if (seen != g_names.snapshotDirectories.end()) {
      dir = seen->second.path;
      dirSt = seen->second.st;
      return 0;
    }
  }
  int error = ResolveDirectoryNow(split, key, dir, dirSt, baseMissing);
  if (error == 0 && !baseMissing && g_names.snapshots > 0) g_names.snapshotDirectories[key] = {dir, dirSt};
  return error;
}

int ResolveDirectoryNow(const SplitName& split, const std::string& key, std::string& dir, struct stat& dirSt,
                        bool& baseMissing) {
  auto known = g_names.directories.find(key);
  if (known == g_names.directories.end() || known->second.exact) {
    std::string exactDir = ExactDirectory(split);
    if (::stat(exactDir.c_str(), &dirSt) == 0 && S_ISDIR(dirSt.st_mode) && DirectoryReachedSafely(exactDir, dirSt)) {
      dir = std::move(exactDir);
      if (known == g_names.directories.end()) g_names.directories.emplace(key, ResolvedDirectory{dir, true});
      return 0;
    }
  }
  bool exact = false;
  int error = WalkDirectories(split, dir, dirSt, exact, baseMissing);
  if (error == 0 && !baseMissing) g_names.directories[key] = ResolvedDirectory{dir, exact};
  return error;
}

// What the name's directory resolved to before, if it did.
const ResolvedDirectory* KnownDirectory(const std::string& key) {
  auto known = g_names.directories.find(key);
  return known == g_names.directories.end() ? nullptr : &known->second;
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
  auto listing = g_names.listings.find(known->path);
  if (listing == g_names.listings.end() || listing->second.racy) return true;
  return HoldsSpelling(listing->second.names, name);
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
      int state = EntryError(errno);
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
      result.error = ::stat(dir.c_str(), &st) != 0 ? LookupError(errno) : kDosPathNotFound;
      return result;
    }
    std::string exact = Join(dir, split.components.back());
    if (::lstat(exact.c_str(), &st) == 0) {
      result.path = std::move(exact);
      result.exists = true;
      result.statKnown = true;
      result.st = st;
    } else {
      result.error = EntryError(errno);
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
  std::string spelled = relatedPath.empty() ? built : SpellLike(built, LastComponent(relatedPath));
  result.path = Join(dir, spelled);
  return result;
}

void Restamp(std::string_view dirText, DirectoryListing& listing) {
  // A directory the program changed is looked at again, snapshot or not.
  g_names.snapshotDirectories.clear();
  if (g_names.ownChangeRuns > 0) {
    // No stat after each change of a run: the directory is read again when it
    // is next looked at. Its stamp at the run's end could also hold another
    // program's change made meanwhile, which a listing must not absorb.
    listing.racy = true;
    return;
  }
  std::string dir(dirText);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    EraseListing(dir);
    return;
  }
  // Our own change: the listing knows it, whatever tick the stamp shows.
  listing.stamp = StampOf(st);
  listing.ownStamp = listing.stamp;
  listing.ownStampKnown = true;
}

// The directory part of a Linux path ("." for a bare name, "/" at the root).
std::string_view LinuxDirectoryPart(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string LinuxDirectoryOf(const std::string& path) { return std::string(LinuxDirectoryPart(path)); }

std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

char DosDriveLetter(std::string_view dosName) {
  if (dosName.size() < 2 || dosName[1] != ':') return 0;
  char letter = dosName[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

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
  return LookUp(Split(dosName), true, relatedPath, false);
}

std::string CreationPathIn(const std::string& directory, std::string_view dosName, std::string_view relatedPath) {
  std::string_view built = LastDosComponent(dosName);
  return Join(directory, relatedPath.empty() ? std::string(built) : SpellLike(built, LastComponent(relatedPath)));
}

namespace {

// The listing of the directory holding a Linux path, when one is kept.
DirectoryListing* ListingHolding(std::string_view linuxPath, std::string_view& dir) {
  dir = LinuxDirectoryPart(linuxPath);
  auto found = g_names.listings.find(dir);
  return found == g_names.listings.end() ? nullptr : &found->second;
}

}  // namespace

void NoteEntryAdded(const std::string& linuxPath) {
  std::string_view dir;
  if (DirectoryListing* listing = ListingHolding(linuxPath, dir)) {
    AddSpelling(listing->names, std::string(LastComponent(linuxPath)));
    Restamp(dir, *listing);
  }
}

void NoteEntryRemoved(const std::string& linuxPath) {
  std::string_view dir;
  if (DirectoryListing* listing = ListingHolding(linuxPath, dir)) {
    RemoveSpelling(listing->names, LastComponent(linuxPath));
    Restamp(dir, *listing);
  }
}

void NoteEntryRenamed(const std::string& fromPath, const std::string& toPath) {
  std::string_view fromDir;
  std::string_view toDir = LinuxDirectoryPart(toPath);
  DirectoryListing* from = ListingHolding(fromPath, fromDir);
  DirectoryListing* to = fromDir == toDir ? from : ListingHolding(toPath, toDir);
  if (from != nullptr) RemoveSpelling(from->names, LastComponent(fromPath));
  if (to != nullptr) AddSpelling(to->names, std::string(LastComponent(toPath)));
  if (from != nullptr) Restamp(fromDir, *from);
  if (to != nullptr && to != from) Restamp(toDir, *to);
}

void NoteEntryChanged(const std::string& linuxPath) {
  std::string dir = LinuxDirectoryOf(linuxPath);
  auto found = g_names.listings.find(dir);
  if (found != g_names.listings.end()) Restamp(dir, found->second);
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
    contents.error = statFailed ? LookupError(errno) : kDosPathNotFound;
    return contents;
  }
  const DirectoryListing* listing = TrustedListing(dir, st);
  if (listing == nullptr) listing = ScanDirectory(dir, st, contents.error);
  if (listing == nullptr) return contents;
  for (const auto& [upper, names] : listing->names.byUpperName) {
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

LookupCounts GetLookupCounts() { return g_names.counts; }

void BeginLookupSnapshot() {
  ++g_names.snapshots;
  BeginTrustingHeldDirectories();
}

void EndLookupSnapshot() {
  if (g_names.snapshots == 0) return;
  EndTrustingHeldDirectories();
  if (--g_names.snapshots > 0) return;
  g_names.snapshotDirectories.clear();
}

void BeginOwnChangeRun() {
  ++g_names.ownChangeRuns;
  BeginTrustingHeldDirectories();
}

void EndOwnChangeRun() {
  if (g_names.ownChangeRuns == 0) return;
  --g_names.ownChangeRuns;
  EndTrustingHeldDirectories();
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
