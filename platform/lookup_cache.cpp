#include "platform/lookup_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/directory_entries.h"
#include "platform/dos_error.h"
#include "platform/linux_path.h"
#include "platform/owned_descriptor.h"
#include "platform/quiet_open.h"
#include "platform/safe_path.h"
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
  OwnedDescriptor fd;
  dev_t fdDevice = 0;
  ino_t fdInode = 0;
  bool parentStampKnown = false;
  DirectoryStamp parentStamp;
};

// Directories held open for their stamps, at most.
constexpr int kHeldDirectoriesMax = 64;

// The lookup cache of the process.
struct NameCache {
  TextMap<DirectoryListing> listings;      // by Linux directory path
  TextMap<ResolvedDirectory> directories;  // by the key of a name's directory part
  int heldDirectories = 0;  // listings holding their directory open
  // A look at the disk for drawing a plan (BeginLookupSnapshot): the
  // directories resolved in it and their stats, taken once.
  int snapshots = 0;
  struct Seen {
    std::string path;
    struct stat st {};
  };
  TextMap<Seen> snapshotDirectories;  // by the key of a name's directory part
  // A run of the program's own changes (BeginOwnChangeRun): its nesting.
  int ownChangeRuns = 0;
  LookupCounts counts;
};
NameCache g_names;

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

void ReleaseDirectory(DirectoryListing& listing) {
  if (!listing.fd.IsOpen()) return;
  listing.fd.Reset();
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
DirectoryListing* ReadListing(const std::string& dir, const struct stat& before, int& error) {
  DirectoryListing listing;
  auto previous = g_names.listings.find(dir);
  if (previous != g_names.listings.end() && previous->second.ownStampKnown) {
    listing.ownStampKnown = true;
    listing.ownStamp = previous->second.ownStamp;
  }
  timespec coarseStart{};
  (void)::clock_gettime(CLOCK_REALTIME_COARSE, &coarseStart);  // the coarse clock is always there
  OwnedDescriptor fd(OpenLeavingAccessTime(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    error = DirectoryLookupError(errno);
    return nullptr;
  }
  ++g_names.counts.listingsRead;
  int readError = ReadDirectoryEntries(fd.Get(), [&listing](const char* name, unsigned char) {
    AddSpelling(listing.names, std::string(name));
  });
  // Stamped with the state seen after the reading.
  struct stat after {};
  int statResult = ::fstat(fd.Get(), &after);
  int statError = errno;
  fd.Reset();
  if (readError != 0) {
    error = DosErrorFromErrno(readError, IoDirection::kRead);
    return nullptr;
  }
  if (statResult != 0) {
    error = DirectoryLookupError(statError);
    return nullptr;
  }
  listing.stamp = StampOf(after);
  bool ours = listing.ownStampKnown && SameStamp(listing.stamp, listing.ownStamp);
  listing.racy = !ours && (!SameStamp(StampOf(before), listing.stamp) || IsRacy(after.st_mtim, coarseStart) ||
                           IsRacy(after.st_ctim, coarseStart));
  DirectoryListing& kept = g_names.listings[dir];
  // The directory held open stays with the listing while it is the same one.
  if (kept.fd.IsOpen() && (kept.fdDevice != after.st_dev || kept.fdInode != after.st_ino)) ReleaseDirectory(kept);
  listing.fd = std::move(kept.fd);
  listing.fdDevice = kept.fdDevice;
  listing.fdInode = kept.fdInode;
  listing.parentStampKnown = kept.parentStampKnown;
  listing.parentStamp = kept.parentStamp;
  return &(kept = std::move(listing));
}

// The kept listing of `dir` when it still holds: the directory's stamp (from
// `st`, its stat just taken) is the one it was read with.
DirectoryListing* TrustedListing(const std::string& dir, const struct stat& st) {
  auto found = g_names.listings.find(dir);
  if (found == g_names.listings.end()) return nullptr;
  DirectoryListing& listing = found->second;
  if (listing.racy || !SameStamp(listing.stamp, StampOf(st))) return nullptr;
  return &listing;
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

// The listing of the directory holding a Linux path, when one is kept.
DirectoryListing* ListingHolding(std::string_view linuxPath, std::string_view& dir) {
  dir = LinuxDirectoryPart(linuxPath);
  auto found = g_names.listings.find(dir);
  return found == g_names.listings.end() ? nullptr : &found->second;
}

}  // namespace

const SpellingIndex* TrustedNames(const std::string& dir, const struct stat& st) {
  const DirectoryListing* listing = TrustedListing(dir, st);
  return listing == nullptr ? nullptr : &listing->names;
}

const SpellingIndex* ReadNames(const std::string& dir, const struct stat& before, int& error) {
  const DirectoryListing* listing = ReadListing(dir, before, error);
  return listing == nullptr ? nullptr : &listing->names;
}

bool MayHoldSpelling(const std::string& dir, std::string_view name) {
  auto listing = g_names.listings.find(dir);
  if (listing == g_names.listings.end() || listing->second.racy) return true;
  return HoldsSpelling(listing->second.names, name);
}

int StatSubdirectory(const std::string& dir, const std::string& parentDir, const struct stat& parentSt,
                     struct stat& st) {
  const DirectoryListing* parent = TrustedListing(parentDir, parentSt);
  auto found = g_names.listings.find(dir);
  DirectoryListing* listing = found == g_names.listings.end() ? nullptr : &found->second;
  if (listing != nullptr && parent != nullptr && listing->fd.IsOpen() && listing->parentStampKnown &&
      SameStamp(listing->parentStamp, parent->stamp) && ::fstat(listing->fd.Get(), &st) == 0) {
    return 0;
  }
  if (::stat(dir.c_str(), &st) != 0) return DirectoryLookupError(errno);
  if (listing == nullptr || parent == nullptr || !S_ISDIR(st.st_mode)) return 0;
  if (listing->fd.IsOpen() && (listing->fdDevice != st.st_dev || listing->fdInode != st.st_ino)) {
    ReleaseDirectory(*listing);
  }
  if (!listing->fd.IsOpen() && g_names.heldDirectories < kHeldDirectoriesMax) {
    // Not through a symbolic link: a link replaced behind it would leave the
    // held directory's stamp standing for another directory.
    OwnedDescriptor fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {};
    if (fd.IsOpen() && ::fstat(fd.Get(), &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
      listing->fd = std::move(fd);
      listing->fdDevice = held.st_dev;
      listing->fdInode = held.st_ino;
      ++g_names.heldDirectories;
    }
  }
  if (listing->fd.IsOpen()) {
    listing->parentStamp = parent->stamp;
    listing->parentStampKnown = true;
  }
  return 0;
}

const ResolvedDirectory* KnownDirectory(const std::string& key) {
  auto known = g_names.directories.find(key);
  return known == g_names.directories.end() ? nullptr : &known->second;
}

void RememberDirectory(const std::string& key, const std::string& path, bool exact) {
  g_names.directories[key] = ResolvedDirectory{path, exact};
}

bool SnapshotDirectory(const std::string& key, std::string& dir, struct stat& st) {
  if (g_names.snapshots == 0) return false;
  auto seen = g_names.snapshotDirectories.find(key);
  if (seen == g_names.snapshotDirectories.end()) return false;
  dir = seen->second.path;
  st = seen->second.st;
  return true;
}

void KeepInSnapshot(const std::string& key, const std::string& dir, const struct stat& st) {
  if (g_names.snapshots > 0) g_names.snapshotDirectories[key] = {dir, st};
}

void NoteEntryAdded(const std::string& linuxPath) {
  std::string_view dir;
  if (DirectoryListing* listing = ListingHolding(linuxPath, dir)) {
    AddSpelling(listing->names, std::string(LinuxLastComponent(linuxPath)));
    Restamp(dir, *listing);
  }
}

void NoteEntryRemoved(const std::string& linuxPath) {
  std::string_view dir;
  if (DirectoryListing* listing = ListingHolding(linuxPath, dir)) {
    RemoveSpelling(listing->names, LinuxLastComponent(linuxPath));
    Restamp(dir, *listing);
  }
}

void NoteEntryRenamed(const std::string& fromPath, const std::string& toPath) {
  std::string_view fromDir;
  std::string_view toDir = LinuxDirectoryPart(toPath);
  DirectoryListing* from = ListingHolding(fromPath, fromDir);
  DirectoryListing* to = fromDir == toDir ? from : ListingHolding(toPath, toDir);
  if (from != nullptr) RemoveSpelling(from->names, LinuxLastComponent(fromPath));
  if (to != nullptr) AddSpelling(to->names, std::string(LinuxLastComponent(toPath)));
  if (from != nullptr) Restamp(fromDir, *from);
  if (to != nullptr && to != from) Restamp(toDir, *to);
}

void NoteEntryChanged(const std::string& linuxPath) {
  std::string dir = LinuxDirectoryOf(linuxPath);
  auto found = g_names.listings.find(dir);
  if (found != g_names.listings.end()) Restamp(dir, found->second);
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
