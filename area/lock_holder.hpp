// Who holds a lock or a lease on a file, where the system tells it: a line
// of /proc/locks for each lock, with the holder's process id and the file's
// device and inode, and /proc/PID/comm for that process's name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "area/area_file.hpp"

namespace vz {

// What one line of /proc/locks says about the file whose device (major and
// minor) is one of `devices` and whose inode is `inode`: true, with the
// holder's pid, when it is a flock lock (or, with `lease`, a lease) held on
// that file by a process other than `self`. A process waiting for a lock
// ("->") holds none.
struct LockDevices {
    unsigned major[2];
    unsigned minor[2];
    int count;
};
bool lock_holder_in(const char* line, const LockDevices& devices, std::uint64_t inode, pid_t self,
                    bool lease, LockHolder& holder);

// The holder of a lock (or a lease) on the file open as fd, or named by
// path when fd is -1: false when the system tells none. Read through
// file_ops.
bool find_lock_holder(int fd, const char* path, bool lease, LockHolder& holder);

}  // namespace vz
