// The variable area's file: opening only regular files, reading the first
// 20000 bytes (and the rest of an area that runs past them), and the save:
// lock, check, one write of the 499 bytes, flush, close.
#include "area/area_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "area/file_ops.hpp"

namespace vz {
namespace {

constexpr std::size_t kSettingsAt = kMarkerSize + kVersionSize;  // within the area

int posix_open_read(const char* path) {
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
int posix_open_update(const char* path) {
    return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
int posix_stat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
// Tries the exclusive lock once, without blocking: a lock held elsewhere
// fails with EWOULDBLOCK, and the caller decides how long to wait.
int posix_lock(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r;
}
off_t posix_seek(int fd, off_t offset) {
    return ::lseek(fd, offset, SEEK_SET);
}

// Reads until len bytes, the end of the file or an error (then *failed is
// set); returns how many bytes came.
std::size_t read_up_to(int fd, std::uint8_t* buf, std::size_t len, bool* failed = nullptr) {
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n = file_ops->read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && failed != nullptr) *failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Writes until done or a failure; returns how many bytes went out.
std::size_t write_fully(int fd, const std::uint8_t* buf, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = file_ops->write(fd, buf + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A file system that cannot sync this file (EINVAL) has nothing to flush.
bool sync_fully(int fd) {
    for (;;) {
        if (file_ops->sync(fd) == 0) return true;
        if (errno == EINTR) continue;
        return errno == EINVAL;
    }
}

// The descriptor is released even when close reports EINTR (Linux), so it
// is never closed twice; the data is already on the disk by then.
bool close_fully(int fd) {
    return file_ops->close(fd) == 0 || errno == EINTR;
}

FileIdentity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_identity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           same_time(a.modified, b.modified) && same_time(a.status_changed, b.status_changed);
}

// Ends a step: closes the file, if open, keeping `error` as the reason.
AreaStatus close_with(AreaFile& file, AreaStatus status, int error = 0) {
    if (file.fd >= 0) file_ops->close(file.fd);
    file.fd = -1;
    file.error = error;
    return status;
}

AreaStatus open_regular(int (*open)(const char*), const char* path, AreaFile& file) {
    file.error = 0;
    file.fd = open(path);
    if (file.fd < 0) return close_with(file, AreaStatus::cannot_open, errno);
    struct stat st {};
    if (file_ops->stat(file.fd, &st) != 0) return close_with(file, AreaStatus::cannot_open, errno);
    if (!S_ISREG(st.st_mode)) return close_with(file, AreaStatus::not_regular);
    file.identity = identity_of(st);
    return AreaStatus::ok;
}

std::int64_t now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Takes the lock, waiting up to kLockWaitMs while another program holds it.
// A file system without locks (any other failure) still gets the identity
// and byte checks, so the save goes on.
bool lock_within_wait(int fd) {
    constexpr long kRetryNs = 50 * 1000000L;
    const std::int64_t deadline = now_ms() + kLockWaitMs;
    while (file_ops->lock(fd) != 0) {
        if (errno != EWOULDBLOCK && errno != EAGAIN) return true;
        if (now_ms() >= deadline) return false;
        const struct timespec pause = {0, kRetryNs};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// While the file is written: the signals that would end the run are held
// back until it is closed, and SIGXFSZ is ignored, so that a write past a
// file-size limit fails with EFBIG (and is undone) instead of ending the
// process half-way.
struct HeldSignals {
    sigset_t mask;
    struct sigaction xfsz;
};

void hold_signals(HeldSignals& old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old.mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &old.xfsz);
}

void release_signals(const HeldSignals& old) {
    sigaction(SIGXFSZ, &old.xfsz, nullptr);
    sigprocmask(SIG_SETMASK, &old.mask, nullptr);
}

// The one write of the 499 bytes, the flush and the close. A write that
// fails half-way puts the bytes it replaced (`before`) back; when that fails
// too, the file may hold a mix of both.
AreaStatus write_settings(AreaFile& file, const std::uint8_t* bytes, off_t at,
                          const std::uint8_t* before) {
    const int fd = file.fd;
    errno = 0;
    const std::size_t done = write_fully(fd, bytes, kSettingsSize);
    if (done < kSettingsSize) {
        const int error = errno;
        if (done == 0) return close_with(file, AreaStatus::write_failed, error);
        const bool restored = file_ops->seek(fd, at) == at && write_fully(fd, before, done) == done;
        return close_with(file, restored ? AreaStatus::write_failed : AreaStatus::damaged, error);
    }
    // Saved only once the bytes are on the disk and the file closed cleanly.
    if (!sync_fully(fd)) return close_with(file, AreaStatus::not_synced, errno);
    file.fd = -1;
    if (!close_fully(fd)) {
        file.error = errno;
        return AreaStatus::not_synced;
    }
    return AreaStatus::ok;
}

}  // namespace

const FileOps kPosixFileOps = {
    posix_open_read, posix_open_update, posix_stat, posix_lock, ::read,
    posix_seek,      ::write,           ::fsync,    ::close,
};

const FileOps* file_ops = &kPosixFileOps;

AreaStatus open_for_load(const char* path, AreaFile& file) {
    return open_regular(file_ops->open_read, path, file);
}

AreaStatus read_area(AreaFile& file, LoadedArea& out) {
    out.identity = file.identity;
    // Only the first 20000 bytes are searched. A read error ends the read;
    // an area found whole before it still counts.
    static std::uint8_t buffer[kFileBufferSize];
    bool failed = false;
    const std::size_t len = read_up_to(file.fd, buffer, kFileBufferSize, &failed);
    int read_error = failed ? errno : 0;

    // No area found whole: a read error, if one cut the read short.
    auto not_found = [&] {
        return failed ? close_with(file, AreaStatus::read_failed, read_error)
                      : close_with(file, AreaStatus::no_area);
    };
    const std::int32_t at = find_marker(buffer, len);
    if (at < 0) return not_found();
    const auto offset = static_cast<std::size_t>(at);
    // An area that runs past the 20000 bytes takes its rest from the file;
    // one that runs past the file's data is no area.
    std::size_t have = len - offset < kAreaSize ? len - offset : kAreaSize;
    std::memcpy(out.bytes, buffer + offset, have);
    if (have < kAreaSize && len == kFileBufferSize) {
        have += read_up_to(file.fd, out.bytes + have, kAreaSize - have, &failed);
        if (failed && read_error == 0) read_error = errno;
    }
    if (have < kAreaSize) return not_found();
    close_with(file, AreaStatus::ok);

    out.marker_offset = at;
    std::memcpy(out.version, out.bytes + kMarkerSize, kVersionSize);
    out.version[kVersionSize] = '\0';
    if (std::strcmp(out.version, kSupportedVersion) != 0) return AreaStatus::other_version;
    decode_settings(out.bytes + kSettingsAt, out.settings);
    return AreaStatus::ok;
}

AreaStatus open_for_save(const char* path, AreaFile& file) {
    file.error = 0;
    file.fd = file_ops->open_update(path);
    return file.fd < 0 ? close_with(file, AreaStatus::cannot_open, errno) : AreaStatus::ok;
}

AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings) {
    const int fd = file.fd;
    // The lock keeps two saves from interleaving: the later one then finds
    // the file changed. It is held until the close.
    if (!lock_within_wait(fd)) return close_with(file, AreaStatus::in_use);
    struct stat st {};
    if (file_ops->stat(fd, &st) != 0) return close_with(file, AreaStatus::write_failed, errno);
    if (!S_ISREG(st.st_mode) || !same_identity(identity_of(st), loaded.identity))
        return close_with(file, AreaStatus::changed);

    // The area as the file holds it now must be the area that was loaded.
    // These are also the bytes that a write failing half-way puts back.
    const off_t area_at = static_cast<off_t>(loaded.marker_offset);
    std::uint8_t now[kAreaSize];
    if (file_ops->seek(fd, area_at) != area_at)
        return close_with(file, AreaStatus::write_failed, errno);
    bool read_failed = false;
    const std::size_t got = read_up_to(fd, now, kAreaSize, &read_failed);
    if (read_failed) return close_with(file, AreaStatus::write_failed, errno);
    if (got != kAreaSize || std::memcmp(now, loaded.bytes, kAreaSize) != 0)
        return close_with(file, AreaStatus::changed);

    std::uint8_t bytes[kSettingsSize];
    encode_settings(settings, bytes);
    const off_t at = area_at + static_cast<off_t>(kSettingsAt);
    if (file_ops->seek(fd, at) != at) return close_with(file, AreaStatus::write_failed, errno);

    HeldSignals old;
    hold_signals(old);
    const AreaStatus status = write_settings(file, bytes, at, now + kSettingsAt);
    release_signals(old);
    return status;
}

AreaStatus load_area(const char* path, LoadedArea& out, int* error) {
    AreaFile file;
    AreaStatus s = open_for_load(path, file);
    if (s == AreaStatus::ok) s = read_area(file, out);
    if (error != nullptr) *error = file.error;
    return s;
}

AreaStatus save_area(const char* path, const LoadedArea& loaded, const VariableArea& settings,
                     int* error) {
    AreaFile file;
    AreaStatus s = open_for_save(path, file);
    if (s == AreaStatus::ok) s = write_area(file, loaded, settings);
    if (error != nullptr) *error = file.error;
    return s;
}

}  // namespace vz
