// Symbolic links on the way to the host's files. A link that neither root nor
// the program's own (effective) user owns is never followed, whether it stands
// for a directory on the way or for the file itself: another account that may
// write a board directory could otherwise lead a program run as root to read
// or write any file. The sysop's own links (root's or the program's user's)
// are followed, except where the name stands for a stored file, a description
// file or a temporary name, which is never reached through any link.
//
// Every path is walked one component at a time from the current or the root
// directory, each directory opened (O_PATH, O_NOFOLLOW) below the one before,
// so that a link is judged by the owner of the very entry that is followed:
// no swap of an entry between the test and the use can lead elsewhere. The
// directories reached are held open and used again while their path still
// leads to them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/owned_descriptor.h"

// Whether a link of this owner is the sysop's own: root's or the effective user's.
bool TrustedLinkOwner(uid_t owner);

// Whether the last component of a name (DOS or Linux) stands for a file that
// is never reached through a link, whoever owns it: a stored file
// (FILEnnnn.BIN), a description file (MESSnnnn.TXT) or a temporary name
// (.$$$, .$CP, .pln, .$PL). Renaming or removing a link of such a name touches the
// link alone and stays allowed.
bool NeverThroughLink(std::string_view name);

// How the last component of a path may be a link.
enum class LastLink {
  kNever,    // not followed at all: the open fails with EACCES
  kTrusted,  // followed when it is the sysop's own, otherwise EACCES
};

// open(2) of a Linux path that follows links only by the rule above: a file
// descriptor, or -1 with errno set. A directory on the way that is a link not
// to be followed fails with ENOTDIR (as a path that is not found), the last
// component that is one with EACCES (a file that cannot be opened). O_NOATIME
// in `flags` is dropped where the process may not use it. `linkRefused`, when
// given, tells that the open failed because the last component is a link the
// rule refuses (not because the kernel refused the file).
int OpenWithoutUntrustedLinks(const std::string& path, int flags, mode_t mode, LastLink last,
                              bool* linkRefused = nullptr);

// The directory that holds a path's last component, opened by the rule above,
// and that component: for the *at calls, which then touch the entry itself.
// The descriptor is one of the directories held open, AT_FDCWD, or, where the
// held directories are at their most, one that this object owns.
class ParentDirectory {
 public:
  int Fd() const { return fd_; }
  const char* Leaf() const { return leaf_.c_str(); }

 private:
  friend int OpenParentDirectory(const std::string&, ParentDirectory&);
  int fd_ = -1;
  OwnedDescriptor owned_;
  std::string leaf_;
};

// 0, or the errno of a directory on the way that cannot be reached (ENOTDIR
// for a link that is not followed).
int OpenParentDirectory(const std::string& path, ParentDirectory& parent);

// While the program draws a plan from one look at the disk or carries out
// its own changes (the lookup's snapshot, a changing step), a directory held
// open is used as the walk reached it, without a stat to see that its path
// still leads there: the step works in the directories it was planned in, and
// every call below a held descriptor stays where the safe walk led. Nested.
void BeginTrustingHeldDirectories();
void EndTrustingHeldDirectories();
// Whether `dir` is held and trusted so now.
bool HeldAndTrusted(const std::string& dir);

// Whether the directory `dir` (a Linux path), whose stat `st` the caller has
// just taken through the path, is reached without an untrusted link on the
// way: false only when such a link stands on the way. Learnt once while the
// path leads to the same directory.
bool DirectoryReachedSafely(const std::string& dir, const struct stat& st);

// Whether the entry at a Linux path is a symbolic link (lstat through the
// directory reached by the rule above), and its owner: for a name's lookup,
// which must tell a link in a file's place from the file.
struct LinkFacts {
  bool isLink = false;
  bool trusted = false;  // the sysop's own
};
int LookAtLink(const std::string& path, LinkFacts& facts);

// The file that a symbolic link at `path` (a Linux path) leads to when it is
// the sysop's own, through any further such links: an absolute Linux path,
// its directory as the system names it, reached by the link rule. Empty when
// `path` is no link, when a link on the way is not followed, or when it leads
// to nothing.
std::string TrustedLinkTarget(const std::string& path);

// Why a link at `path` owned by `owner` is not followed, in words for the
// diagnostics; empty for a link that is followed.
std::string LinkRefusal(std::string_view path, uid_t owner);
// The first directory on the way to `path` (a Linux path) that is a link the
// rule does not follow; empty when there is none.
std::string RefusedLinkOnTheWay(const std::string& path);

// Writes the diagnostic of a link that was not followed: one that is not the
// sysop's own, or (`inFilesPlace`) one in a stored file's or a temporary's place.
void NoteLinkNotFollowed(const std::string& linkPath, bool inFilesPlace);

// The calls that change an entry, made below the directories reached by the
// rule above (renameat2, linkat, unlinkat, mkdirat): 0, or -1 with errno.
// They touch the entry named, never what a link there leads to.
int RenameWithoutUntrustedLinks(const std::string& from, const std::string& to, unsigned int flags);
int LinkWithoutUntrustedLinks(const std::string& from, const std::string& to);
int UnlinkWithoutUntrustedLinks(const std::string& path);
int MakeDirectoryWithoutUntrustedLinks(const std::string& path, mode_t mode);
