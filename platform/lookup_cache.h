// The lookup cache: what the name lookups (dos_names.h) learn is kept, so that
// the lookups of many names in the same directories read each directory once.
// It holds the listings of the directories that were searched without regard
// to case, keyed by Linux path, and the directories that the names on a path
// resolved to, keyed by the name's directory part.
//
// Every use checks a listing against its directory's time stamps, so a
// directory changed by another program is read again; the program's own
// creates, renames and removals are written into the listings (Note*), so a
// lookup after them reads nothing again. Two modes change how far the cache
// trusts what it holds: a snapshot (a plan drawn from one look at the disk)
// and a run of the program's own changes (a changing step).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/spelling_index.h"

// ---- What the program tells the cache ----

// An entry that this process has added or removed, or (Changed) whose
// directory it changed without adding or removing a name.
void NoteEntryAdded(const std::string& linuxPath);
void NoteEntryRemoved(const std::string& linuxPath);
void NoteEntryRenamed(const std::string& fromPath, const std::string& toPath);
void NoteEntryChanged(const std::string& linuxPath);

// ---- The cache's modes; each nests ----

// A look at the disk for drawing a plan, which changes nothing: within it, the
// directory that a name's path resolves to, and its stamp, are taken once, at
// the first lookup in that directory, so that the plan is drawn from one look
// at each directory rather than a stat of it for every name. Any change the
// program makes meanwhile ends that view of its directories.
void BeginLookupSnapshot();
void EndLookupSnapshot();

// A run of the program's own changes (a step of its plan): no stat of a
// directory after each change; a directory changed during the run is read
// again when a lookup next meets it, since a stamp taken later could also
// hold another program's change.
void BeginOwnChangeRun();
void EndOwnChangeRun();

// How much reading the lookups have done so far, for the tests and the
// benchmarks: the directory listings read.
struct LookupCounts {
  long listingsRead = 0;
};
LookupCounts GetLookupCounts();

// ---- For the name lookups ----

// The names of `dir` as its kept listing holds them, when that still holds:
// the directory's stamp (from `st`, its stat just taken) is the one it was
// read with. nullptr otherwise.
const SpellingIndex* TrustedNames(const std::string& dir, const struct stat& st);
// Reads `dir` afresh and keeps its listing; `before` is its stat just taken.
// nullptr with `error` set to the DOS code of a failing open or read of it.
const SpellingIndex* ReadNames(const std::string& dir, const struct stat& before, int& error);
// Whether `name` may be in `dir` in exactly that spelling: false only when the
// listing last read of it, not distrusted, lacks that spelling.
bool MayHoldSpelling(const std::string& dir, std::string_view name);

// The stat of the directory `dir`, an entry of `parentDir` (whose stat
// `parentSt` was just taken): read from the directory held open when the
// parent's trusted listing shows no change since the path was seen to lead
// there, otherwise from the path (and the directory is held open for the
// next time). 0, or the DOS code of a failed stat.
int StatSubdirectory(const std::string& dir, const std::string& parentDir, const struct stat& parentSt,
                     struct stat& st);

// What the directories on a path resolved to, by the key of the name's
// directory part: the Linux path, and whether every component was found in
// exactly its own spelling.
struct ResolvedDirectory {
  std::string path;
  bool exact = false;
};
const ResolvedDirectory* KnownDirectory(const std::string& key);
void RememberDirectory(const std::string& key, const std::string& path, bool exact);

// Within a snapshot: the directory that a key resolved to in it, and its stat
// (false when the snapshot has not met it, or none is running), and the
// record of one just resolved (kept only while a snapshot runs).
bool SnapshotDirectory(const std::string& key, std::string& dir, struct stat& st);
void KeepInSnapshot(const std::string& key, const std::string& dir, const struct stat& st);
