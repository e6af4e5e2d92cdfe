// Naming the holder of a lock: /proc/locks lists each lock with its kind,
// its holder's pid and the file as MAJOR:MINOR:INODE, the device in hex,
//   1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF
//   2: -> FLOCK  ADVISORY  WRITE 4250 08:01:1234567 0 EOF   (waiting)
// The device there is the file system's own, which a btrfs subvolume's
// files do not show as theirs: the mount's device (/proc/self/mountinfo)
// is tried too.
#include "area/lock_holder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "area/file_ops.hpp"

namespace vz {
namespace {

constexpr std::size_t kLineMax = 512;  // far longer than any line of /proc/locks or mountinfo
constexpr int kMaxFields = 12;

// Splits line (changed in place) at blanks; returns how many fields.
int split(char* line, char** fields) {
    int n = 0;
    for (char* p = line; *p != '\0' && n < kMaxFields;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        fields[n++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
        if (*p != '\0') *p++ = '\0';
    }
    return n;
}

// "MAJOR:MINOR" (hex with `hex`, else decimal), with ":INODE" after it when
// inode is given.
bool parse_device(const char* text, int base, unsigned& major, unsigned& minor,
                  std::uint64_t* inode) {
    char* end = nullptr;
    errno = 0;
    major = static_cast<unsigned>(std::strtoul(text, &end, base));
    if (end == text || *end != ':') return false;
    const char* next = end + 1;
    minor = static_cast<unsigned>(std::strtoul(next, &end, base));
    if (end == next) return false;
    if (inode == nullptr) return *end == '\0' && errno == 0;
    if (*end != ':') return false;
    next = end + 1;
    *inode = std::strtoull(next, &end, 10);
    return end != next && *end == '\0' && errno == 0;
}

// Calls each(line) for every line of the file at path, read through
// file_ops, until it returns true; whether one did. Lines longer than
// kLineMax are skipped.
template <typename Each>
bool each_line(const char* path, Each each) {
    const int fd = file_ops->open_read(path);
    if (fd < 0) return false;
    char buf[4 * kLineMax];
    std::size_t have = 0;
    bool found = false, skipping = false, end = false;
    while (!found && !end) {
        const ssize_t n = file_ops->read(fd, buf + have, sizeof buf - 1 - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            end = true;
            if (have == 0) break;
            buf[have++] = '\n';  // the last line, without its line end
        } else {
            have += static_cast<std::size_t>(n);
        }
        buf[have] = '\0';
        char* line = buf;
        for (char* nl; !found && (nl = std::strchr(line, '\n')) != nullptr; line = nl + 1) {
            *nl = '\0';
            if (!skipping && nl - line < static_cast<std::ptrdiff_t>(kLineMax)) found = each(line);
            skipping = false;
        }
        have = static_cast<std::size_t>(buf + have - line);
        if (have >= kLineMax) {  // a line too long to be one of ours
            skipping = true;
            have = 0;
        }
        std::memmove(buf, line, have);
    }
    file_ops->close(fd);
    return found;
}

// The device that /proc/self/mountinfo gives the mount of the open file.
bool mount_device(int fd, unsigned& major, unsigned& minor) {
    struct statx sx {};
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 ||
        (sx.stx_mask & STATX_MNT_ID) == 0)
        return false;
    const unsigned long long id = sx.stx_mnt_id;
    return each_line("/proc/self/mountinfo", [&](char* line) {
        char* f[kMaxFields];
        if (split(line, f) < 3) return false;
        char* end = nullptr;
        if (std::strtoull(f[0], &end, 10) != id || *end != '\0') return false;
        return parse_device(f[2], 10, major, minor, nullptr);
    });
}

}  // namespace

bool lock_holder_in(const char* line, const LockDevices& devices, std::uint64_t inode, pid_t self,
                    bool lease, LockHolder& holder) {
    char copy[kLineMax];
    std::snprintf(copy, sizeof copy, "%s", line);
    char* f[kMaxFields];
    const int n = split(copy, f);
    // "ID:" KIND ... PID DEVICE:INODE START END; a waiter has "->" first.
    if (n < 4 || std::strcmp(f[1], "->") == 0) return false;
    const bool is_lease = std::strcmp(f[1], "LEASE") == 0 || std::strcmp(f[1], "DELEG") == 0;
    if (lease ? !is_lease : std::strcmp(f[1], "FLOCK") != 0) return false;
    for (int i = 3; i < n; ++i) {
        unsigned major = 0, minor = 0;
        std::uint64_t ino = 0;
        if (!parse_device(f[i], 16, major, minor, &ino)) continue;
        bool same = false;
        for (int d = 0; d < devices.count; ++d)
            same = same || (devices.major[d] == major && devices.minor[d] == minor);
        if (!same || ino != inode) return false;
        char* end = nullptr;
        const long pid = std::strtol(f[i - 1], &end, 10);
        if (*end != '\0' || pid == self) return false;
        holder = LockHolder{};
        holder.found = true;
        holder.pid = pid > 0 ? static_cast<pid_t>(pid) : 0;
        holder.lease = lease;
        return true;
    }
    return false;
}

bool find_lock_holder(int fd, const char* path, bool lease, LockHolder& holder) {
    struct stat st {};
    if ((fd >= 0 ? file_ops->stat(fd, &st) : file_ops->stat_name(path, &st)) != 0) return false;
    LockDevices devices{{major(st.st_dev), 0}, {minor(st.st_dev), 0}, 1};
    if (mount_device(fd, devices.major[1], devices.minor[1])) devices.count = 2;
    const pid_t self = ::getpid();
    const auto ino = static_cast<std::uint64_t>(st.st_ino);
    if (!each_line("/proc/locks", [&](const char* line) {
            return lock_holder_in(line, devices, ino, self, lease, holder);
        }))
        return false;
    if (holder.pid <= 0) return true;
    // Its name, as ps shows it; none where /proc hides other users' processes.
    char comm_path[32];
    std::snprintf(comm_path, sizeof comm_path, "/proc/%d/comm", static_cast<int>(holder.pid));
    const int comm = file_ops->open_read(comm_path);
    if (comm < 0) return true;
    ssize_t n;
    do n = file_ops->read(comm, holder.name, sizeof holder.name - 1);
    while (n < 0 && errno == EINTR);
    file_ops->close(comm);
    const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 0;
    holder.name[len] = '\0';
    if (len > 0 && holder.name[len - 1] == '\n') holder.name[len - 1] = '\0';
    return true;
}

}  // namespace vz
