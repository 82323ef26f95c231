// The kernel's locks that tell the programs from each other: a program that
// changes a board or the user file holds an exclusive lock on the directory
// that stands for it, a program that only reads holds a shared one. The locks
// are flock(2) locks on the directories themselves, so no lock file is made,
// and the kernel lets go of them when the holder ends, also by a crash. They
// are never waited for: a lock that another program holds is a refusal.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/owned_descriptor.h"

enum class LockMode { kShared, kExclusive };

// One directory's lock, held from a successful LockDirectory until Release or
// destruction; a move hands it on, and a lock moved onto another lets go of
// that one's.
class DirectoryLock {
 public:
  bool Held() const { return fd_.IsOpen(); }
  // True when this lock is on the directory with this device and inode.
  bool Covers(dev_t device, ino_t inode) const { return Held() && device_ == device && inode_ == inode; }
  // Closing the descriptor lets go of the lock.
  void Release() { fd_.Reset(); }

 private:
  friend int LockDirectory(DirectoryLock&, std::string_view, LockMode);
  OwnedDescriptor fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The outcome of a LockDirectory that did not take the lock because another
// program holds it.
inline constexpr int kLockBusy = -1;

// Takes the lock of the directory named by a DOS directory text ("" is the
// current directory) without waiting: 0 when taken, kLockBusy when another
// program holds it in a mode that excludes this one, otherwise the DOS code of
// the failing lookup or open (3 when there is no such directory).
int LockDirectory(DirectoryLock& lock, std::string_view dosDirectory, LockMode mode);

// The device and inode of the directory named by a DOS directory text: 0, 3
// when there is no such directory, or the DOS code of a lookup that failed.
int IdentifyDirectory(std::string_view dosDirectory, dev_t& device, ino_t& inode);
