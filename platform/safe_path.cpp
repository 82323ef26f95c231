#include "platform/safe_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/owned_descriptor.h"
#include "platform/sjis.h"
#include "platform/text_map.h"

namespace {

// Links followed in one resolution at most, as the kernel allows.
constexpr int kMaxLinks = 40;
// Directories held open at most; past that a directory is walked each time.
constexpr std::size_t kHeldMax = 256;

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// A directory reached by a safe walk, held open.
struct HeldDirectory {
  OwnedDescriptor fd;
  dev_t device = 0;
  ino_t inode = 0;
};

struct SafePathState {
  TextMap<HeldDirectory> held;  // by the Linux path walked
  int trustingHeld = 0;         // nesting of BeginTrustingHeldDirectories
  bool userKnown = false;
  uid_t user = 0;
};
SafePathState g_safe;

std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) components.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return components;
}

// The target of the link open as `linkFd` (O_PATH, O_NOFOLLOW); false with errno set.
bool ReadLinkTarget(int linkFd, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlinkat(linkFd, "", buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

// Looks at the entry `name` of `dirFd` without following it: the link's
// target when it is a link that may be followed (true); false with errno
// ENOTDIR when it is no link, or `refusedErrno` when it is one not to be
// followed (the link's path noted for the diagnostic).
bool FollowableLink(int dirFd, const std::string& name, const std::string& shownPath, int refusedErrno,
                    std::string& target, bool& refused) {
  OwnedDescriptor linkFd(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!linkFd.IsOpen()) return false;
  struct stat st {};
  bool ok = false;
  int err = 0;
  if (::fstat(linkFd.Get(), &st) != 0) {
    err = errno;
  } else if (!S_ISLNK(st.st_mode)) {
    err = ENOTDIR;
  } else if (!TrustedLinkOwner(st.st_uid)) {
    NoteLinkNotFollowed(shownPath, false);
    refused = true;
    err = refusedErrno;
  } else {
    ok = ReadLinkTarget(linkFd.Get(), target);
    err = errno;
  }
  linkFd.Reset();
  if (!ok) errno = err;
  return ok;
}

OwnedDescriptor OpenRoot() { return OwnedDescriptor(::open("/", kDirectoryFlags)); }

// Walks the directories of `path` (every component a directory) from the
// current directory or the root: an O_PATH descriptor, or none with errno set
// (`refused` set when a link on the way was not followed).
OwnedDescriptor WalkDirectory(const std::string& path, bool& refused) {
  refused = false;
  std::deque<std::string> rest = Components(path);
  OwnedDescriptor fd = !path.empty() && path[0] == '/' ? OpenRoot() : OwnedDescriptor(::open(".", kDirectoryFlags));
  if (!fd.IsOpen()) return fd;
  std::string walked = !path.empty() && path[0] == '/' ? "" : ".";
  int links = 0;
  while (!rest.empty()) {
    std::string component = std::move(rest.front());
    rest.pop_front();
    if (component == ".") continue;
    OwnedDescriptor next(::openat(fd.Get(), component.c_str(), kDirectoryFlags | O_NOFOLLOW));
    if (next.IsOpen()) {
      fd = std::move(next);
      walked += '/';
      walked += component;
      continue;
    }
    if (errno != ENOTDIR && errno != ELOOP) return OwnedDescriptor();
    std::string target;
    if (!FollowableLink(fd.Get(), component, walked + "/" + component, ENOTDIR, target, refused) ||
        ++links > kMaxLinks) {
      if (links > kMaxLinks) errno = ELOOP;
      return OwnedDescriptor();
    }
    std::deque<std::string> inner = Components(target);
    rest.insert(rest.begin(), inner.begin(), inner.end());
    if (!target.empty() && target[0] == '/') {
      fd = OpenRoot();
      if (!fd.IsOpen()) return fd;
      walked.clear();
    }
  }
  return fd;
}

std::string DirectoryOf(std::string_view path, std::string& leaf) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    leaf = std::string(path);
    return ".";
  }
  leaf = std::string(path.substr(slash + 1));
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// The held descriptor of the directory `dir` when its path still leads to
// it (`st`, its stat through the path, shows the same directory).
const HeldDirectory* StillHeld(const std::string& dir, const struct stat& st) {
  auto found = g_safe.held.find(dir);
  if (found == g_safe.held.end()) return nullptr;
  if (found->second.device != st.st_dev || found->second.inode != st.st_ino) return nullptr;
  return &found->second;
}

// Walks `dir` and holds what it reached: its descriptor, or -1 with errno
// when it cannot be walked. Where the held directories are at their most, the
// descriptor is not held but put into `unheld`, for the caller to close.
int WalkAndHold(const std::string& dir, OwnedDescriptor& unheld, bool& refused) {
  OwnedDescriptor fd = WalkDirectory(dir, refused);
  if (!fd.IsOpen()) return -1;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return -1;
  int walked = fd.Get();
  auto found = g_safe.held.find(dir);
  if (found != g_safe.held.end()) {
    found->second = HeldDirectory{std::move(fd), st.st_dev, st.st_ino};
  } else if (g_safe.held.size() >= kHeldMax) {
    unheld = std::move(fd);
  } else {
    g_safe.held.emplace(dir, HeldDirectory{std::move(fd), st.st_dev, st.st_ino});
  }
  return walked;
}

// The directory `dir` as a descriptor: AT_FDCWD for the current one, a held
// one while the path still leads there, otherwise walked (`unheld` as
// WalkAndHold).
int DirectoryFd(const std::string& dir, OwnedDescriptor& unheld) {
  if (dir == ".") return AT_FDCWD;
  if (g_safe.trustingHeld > 0) {
    auto found = g_safe.held.find(dir);
    if (found != g_safe.held.end()) return found->second.fd.Get();
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (const HeldDirectory* held = StillHeld(dir, st)) return held->fd.Get();
  }
  bool refused = false;
  return WalkAndHold(dir, unheld, refused);
}

// open(2) below a directory descriptor, O_NOATIME dropped where refused.
int OpenAt(int dirFd, const char* leaf, int flags, mode_t mode) {
  int fd = ::openat(dirFd, leaf, flags, mode);
  if (fd < 0 && errno == EPERM && (flags & O_NOATIME) != 0) fd = ::openat(dirFd, leaf, flags & ~O_NOATIME, mode);
  return fd;
}

}  // namespace

bool TrustedLinkOwner(uid_t owner) {
  if (!g_safe.userKnown) {
    g_safe.user = ::geteuid();
    g_safe.userKnown = true;
  }
  return owner == 0 || owner == g_safe.user;
}

bool NeverThroughLink(std::string_view name) {
  std::size_t slash = name.find_last_of("\\/:");
  // A "\" that is a double-byte character's second byte is no separator, but
  // such a name is none of the names below either.
  std::string upper = SjisUpperCase(slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::string_view last = upper;
  for (std::string_view extension : {".$$$", ".$CP", ".PLN", ".$PL"}) {
    if (last.size() > extension.size() && last.ends_with(extension)) return true;
  }
  auto numbered = [&](std::string_view prefix, std::string_view extension) {
    if (!last.starts_with(prefix) || !last.ends_with(extension)) return false;
    std::string_view digits = last.substr(prefix.size(), last.size() - prefix.size() - extension.size());
    if (last.size() < prefix.size() + extension.size() || digits.empty()) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  return numbered("FILE", ".BIN") || numbered("MESS", ".TXT");
}

int OpenWithoutUntrustedLinks(const std::string& path, int flags, mode_t mode, LastLink last, bool* linkRefused) {
  if (linkRefused != nullptr) *linkRefused = false;
  std::string current = path;
  for (int links = 0;; ++links) {
    ParentDirectory parent;
    if (int err = OpenParentDirectory(current, parent); err != 0) {
      errno = err;
      return -1;
    }
    int fd = OpenAt(parent.Fd(), parent.Leaf(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
    // The last component is a link.
    std::string target;
    if (last == LastLink::kNever || links >= kMaxLinks) {
      if (last == LastLink::kNever) {
        NoteLinkNotFollowed(current, true);
        if (linkRefused != nullptr) *linkRefused = true;
      }
      errno = last == LastLink::kNever ? EACCES : ELOOP;
      return -1;
    }
    bool refused = false;
    if (!FollowableLink(parent.Fd(), parent.Leaf(), current, EACCES, target, refused)) {
      // Replaced by a plain entry meanwhile: looked at again.
      if (errno == ENOTDIR) continue;
      if (refused && linkRefused != nullptr) *linkRefused = true;
      return -1;
    }
    if (!target.empty() && target[0] == '/') {
      current = target;
    } else {
      std::string leaf;
      std::string dir = DirectoryOf(current, leaf);
      current = dir == "." ? target : (dir == "/" ? "/" + target : dir + "/" + target);
    }
  }
}

int OpenParentDirectory(const std::string& path, ParentDirectory& parent) {
  std::string dir = DirectoryOf(path, parent.leaf_);
  if (parent.leaf_.empty()) parent.leaf_ = ".";
  if (dir == "/") {
    // The root's own entries: no directory on the way.
    parent.fd_ = AT_FDCWD;
    parent.leaf_ = "/" + parent.leaf_;
    return 0;
  }
  int fd = DirectoryFd(dir, parent.owned_);
  if (fd == -1) return errno;
  parent.fd_ = fd;
  return 0;
}

void BeginTrustingHeldDirectories() { ++g_safe.trustingHeld; }

void EndTrustingHeldDirectories() {
  if (g_safe.trustingHeld > 0) --g_safe.trustingHeld;
}

bool HeldAndTrusted(const std::string& dir) {
  return g_safe.trustingHeld > 0 && (dir == "." || dir == "/" || g_safe.held.find(dir) != g_safe.held.end());
}

bool DirectoryReachedSafely(const std::string& dir, const struct stat& st) {
  if (dir == "." || dir == "/") return true;
  if (StillHeld(dir, st) != nullptr) return true;
  OwnedDescriptor unheld;
  bool refused = false;
  (void)WalkAndHold(dir, unheld, refused);
  // Only a link not followed makes it unsafe; what else failed the walk the
  // lookup finds out for itself.
  return !refused;
}

int LookAtLink(const std::string& path, LinkFacts& facts) {
  facts = {};
  ParentDirectory parent;
  if (int err = OpenParentDirectory(path, parent); err != 0) return err;
  struct stat st {};
  if (::fstatat(parent.Fd(), parent.Leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  facts.isLink = S_ISLNK(st.st_mode);
  facts.trusted = facts.isLink && TrustedLinkOwner(st.st_uid);
  return 0;
}

namespace {

// The absolute path of the directory a ParentDirectory holds, as the system
// names it; empty when it cannot be told.
std::string HeldDirectoryPath(const ParentDirectory& parent) {
  if (parent.Fd() == AT_FDCWD) {
    if (parent.Leaf()[0] == '/') return "";  // the root's own entries
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
  }
  std::string target;
  std::string link = "/proc/self/fd/" + std::to_string(parent.Fd());
  char buffer[PATH_MAX];
  ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') return "";
  target.assign(buffer, static_cast<std::size_t>(length));
  return target == "/" ? "" : target;
}

}  // namespace

std::string TrustedLinkTarget(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    ParentDirectory parent;
    if (OpenParentDirectory(current, parent) != 0) return {};
    struct stat st {};
    if (::fstatat(parent.Fd(), parent.Leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (!S_ISLNK(st.st_mode)) {
      if (links == 0) return {};
      std::string dir = HeldDirectoryPath(parent);
      if (dir.empty() && parent.Fd() != AT_FDCWD) return {};
      std::string_view leaf = parent.Leaf();
      if (leaf.starts_with('/')) leaf.remove_prefix(1);
      return dir + "/" + std::string(leaf);
    }
    if (!TrustedLinkOwner(st.st_uid)) return {};
    char buffer[PATH_MAX];
    ssize_t length = ::readlinkat(parent.Fd(), parent.Leaf(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    std::string target(buffer, static_cast<std::size_t>(length));
    if (target[0] == '/') {
      current = std::move(target);
    } else {
      std::string leaf;
      std::string dir = DirectoryOf(current, leaf);
      current = dir == "." ? target : (dir == "/" ? "/" + target : dir + "/" + target);
    }
  }
  return {};
}

namespace {

constexpr std::string_view kNotTheSysops = "a symbolic link that neither root nor this user owns, not followed";
constexpr std::string_view kInFilesPlace =
    "a symbolic link in the place of a stored file, a description or a temporary file, not followed";

}  // namespace

std::string LinkRefusal(std::string_view path, uid_t owner) {
  if (NeverThroughLink(path)) return std::string(kInFilesPlace);
  if (!TrustedLinkOwner(owner)) return std::string(kNotTheSysops);
  return {};
}

std::string RefusedLinkOnTheWay(const std::string& path) {
  std::string leaf;
  std::string dir = DirectoryOf(path, leaf);
  std::vector<std::string> ways;
  while (dir != "." && dir != "/") {
    ways.push_back(dir);
    dir = DirectoryOf(dir, leaf);
  }
  for (auto it = ways.rbegin(); it != ways.rend(); ++it) {
    struct stat st {};
    if (::lstat(it->c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !TrustedLinkOwner(st.st_uid)) return *it;
  }
  return {};
}

void NoteLinkNotFollowed(const std::string& linkPath, bool inFilesPlace) {
  std::string_view shown = linkPath;
  while (shown.starts_with("./")) shown.remove_prefix(2);
  WriteDiagnostic(AbsoluteLinuxPath(std::string(shown)), inFilesPlace ? kInFilesPlace : kNotTheSysops);
}

namespace {

// Runs `call` on the parents of `from` and `to`; -1 with errno when either
// cannot be reached.
// Within one directory (a tidy's renames), that directory is reached once.
template <typename Call>
int OnTwoParents(const std::string& from, const std::string& to, Call call) {
  ParentDirectory first;
  ParentDirectory second;
  int err = OpenParentDirectory(from, first);
  if (err == 0) {
    std::string fromLeaf;
    std::string toLeaf;
    if (DirectoryOf(from, fromLeaf) == DirectoryOf(to, toLeaf) && !toLeaf.empty() && first.Fd() != AT_FDCWD) {
      return call(first, first.Fd(), toLeaf.c_str());
    }
    err = OpenParentDirectory(to, second);
  }
  if (err != 0) {
    errno = err;
    return -1;
  }
  return call(first, second.Fd(), second.Leaf());
}

}  // namespace

int RenameWithoutUntrustedLinks(const std::string& from, const std::string& to, unsigned int flags) {
  return OnTwoParents(from, to, [flags](const ParentDirectory& a, int toFd, const char* toLeaf) {
    return ::renameat2(a.Fd(), a.Leaf(), toFd, toLeaf, flags);
  });
}

int LinkWithoutUntrustedLinks(const std::string& from, const std::string& to) {
  return OnTwoParents(from, to, [](const ParentDirectory& a, int toFd, const char* toLeaf) {
    return ::linkat(a.Fd(), a.Leaf(), toFd, toLeaf, 0);
  });
}

int UnlinkWithoutUntrustedLinks(const std::string& path) {
  ParentDirectory parent;
  if (int err = OpenParentDirectory(path, parent); err != 0) {
    errno = err;
    return -1;
  }
  return ::unlinkat(parent.Fd(), parent.Leaf(), 0);
}

int MakeDirectoryWithoutUntrustedLinks(const std::string& path, mode_t mode) {
  ParentDirectory parent;
  if (int err = OpenParentDirectory(path, parent); err != 0) {
    errno = err;
    return -1;
  }
  return ::mkdirat(parent.Fd(), parent.Leaf(), mode);
}
