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
int posix_lock(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX);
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

AreaStatus open_regular(int (*open)(const char*), const char* path, AreaFile& file) {
    file.fd = open(path);
    if (file.fd < 0) return AreaStatus::cannot_open;
    struct stat st {};
    if (file_ops->stat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file_ops->close(file.fd);
        file.fd = -1;
        return AreaStatus::cannot_open;
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    return AreaStatus::ok;
}

// The signals that would end the run, held back while the file is being
// written so that the save runs to its end; they act once it is closed.
void hold_ending_signals(sigset_t& old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
}

AreaStatus close_with(AreaFile& file, AreaStatus status) {
    if (file.fd >= 0) file_ops->close(file.fd);
    file.fd = -1;
    return status;
}

// The one write of the 499 bytes, the flush and the close. A write that
// fails half-way puts the bytes it replaced (`before`) back.
AreaStatus write_settings(AreaFile& file, const std::uint8_t* bytes, off_t at,
                          const std::uint8_t* before) {
    const int fd = file.fd;
    const std::size_t done = write_fully(fd, bytes, kSettingsSize);
    if (done < kSettingsSize) {
        if (done > 0 && file_ops->seek(fd, at) == at) write_fully(fd, before, done);
        return close_with(file, AreaStatus::write_failed);
    }
    // Saved only once the bytes are on the disk and the file closed cleanly.
    if (!sync_fully(fd)) return close_with(file, AreaStatus::write_failed);
    file.fd = -1;
    return close_fully(fd) ? AreaStatus::ok : AreaStatus::write_failed;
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
    out.device = file.device;
    out.inode = file.inode;
    // Only the first 20000 bytes are searched; a read error ends the read.
    static std::uint8_t buffer[kFileBufferSize];
    const std::size_t len = read_up_to(file.fd, buffer, kFileBufferSize);

    const std::int32_t at = find_marker(buffer, len);
    if (at < 0) return close_with(file, AreaStatus::no_area);
    const auto offset = static_cast<std::size_t>(at);
    // An area that runs past the 20000 bytes takes its rest from the file;
    // one that runs past the file's data is no area.
    std::size_t have = len - offset < kAreaSize ? len - offset : kAreaSize;
    std::memcpy(out.bytes, buffer + offset, have);
    if (have < kAreaSize && len == kFileBufferSize)
        have += read_up_to(file.fd, out.bytes + have, kAreaSize - have);
    close_with(file, AreaStatus::ok);
    if (have < kAreaSize) return AreaStatus::no_area;

    out.marker_offset = at;
    std::memcpy(out.version, out.bytes + kMarkerSize, kVersionSize);
    out.version[kVersionSize] = '\0';
    if (std::strcmp(out.version, kSupportedVersion) != 0) return AreaStatus::other_version;
    decode_settings(out.bytes + kSettingsAt, out.settings);
    return AreaStatus::ok;
}

AreaStatus open_for_save(const char* path, AreaFile& file) {
    file.fd = file_ops->open_update(path);
    return file.fd < 0 ? AreaStatus::cannot_open : AreaStatus::ok;
}

AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings) {
    const int fd = file.fd;
    // The lock keeps two saves from interleaving: the later one then finds
    // the bytes changed. A file system without locks still gets the check.
    file_ops->lock(fd);
    struct stat st {};
    if (file_ops->stat(fd, &st) != 0) return close_with(file, AreaStatus::write_failed);
    if (!S_ISREG(st.st_mode) || st.st_dev != loaded.device || st.st_ino != loaded.inode)
        return close_with(file, AreaStatus::changed);

    // The area as the file holds it now must be the area that was loaded.
    // These are also the bytes that a write failing half-way puts back.
    const off_t area_at = static_cast<off_t>(loaded.marker_offset);
    std::uint8_t now[kAreaSize];
    if (file_ops->seek(fd, area_at) != area_at) return close_with(file, AreaStatus::write_failed);
    bool read_failed = false;
    const std::size_t got = read_up_to(fd, now, kAreaSize, &read_failed);
    if (read_failed) return close_with(file, AreaStatus::write_failed);
    if (got != kAreaSize || std::memcmp(now, loaded.bytes, kAreaSize) != 0)
        return close_with(file, AreaStatus::changed);

    std::uint8_t bytes[kSettingsSize];
    encode_settings(settings, bytes);
    const off_t at = area_at + static_cast<off_t>(kSettingsAt);
    if (file_ops->seek(fd, at) != at) return close_with(file, AreaStatus::write_failed);

    sigset_t old;
    hold_ending_signals(old);
    const AreaStatus status = write_settings(file, bytes, at, now + kSettingsAt);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return status;
}

AreaStatus load_area(const char* path, LoadedArea& out) {
    AreaFile file;
    const AreaStatus s = open_for_load(path, file);
    return s == AreaStatus::ok ? read_area(file, out) : s;
}

AreaStatus save_area(const char* path, const LoadedArea& loaded, const VariableArea& settings) {
    AreaFile file;
    const AreaStatus s = open_for_save(path, file);
    return s == AreaStatus::ok ? write_area(file, loaded, settings) : s;
}

}  // namespace vz
