// The variable area's file: opening only regular files, reading the first
// 20000 bytes (and the rest of an area that runs past them), the journal
// left by an interrupted save, and the save: lock, check, journal, one write
// of the 499 bytes, flush, journal removed, close.
//
// The journal's protocol. FILE is the file with its symbolic links resolved,
// DIR its directory, J the journal DIR/NAME.vzj beside it, A the area's
// offset. A save:
//   1. Locks FILE exclusively (held to step 8) and checks that FILE is
//      still the file opened (DIR/NAME names it), that it has one name,
//      and that it and every byte the load read are as loaded; a J left
//      since is dealt with as a load deals with it.
//   2. Creates J: O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600, and writes its
//      1034 bytes.
//   3. Flushes J's data (fdatasync).                          flush 1
//   4. Flushes DIR (fsync), so that J's name is on the disk.  flush 2
//   5. Writes the 499 bytes at A + 8, in one write.
//   6. Flushes FILE's data (fdatasync).                       flush 3
//   7. Removes J. DIR is not flushed again: a J that comes back after a
//      power cut finds FILE holding every new byte, which tells a load that
//      the save was finished (below), and it is removed with nothing put
//      back.
//   8. Closes FILE.
// A failure in 2 to 4 removes J and writes nothing; one in 5 puts back the
// bytes written (J removed once they are flushed, kept when they cannot be).
// Where no J can be made for a documented reason (DIR takes no new file:
// EROFS, EACCES; the name too long), steps 2 to 4 and 7 are left out and
// the save says so; any other reason stops the save with nothing written.
//
// A load (and step 1) trusts J only as far as it can only have come from
// step 2 for this file, by someone allowed to write FILE:
//   - opened with O_NOFOLLOW, a regular file with one name;
//   - owned by the running user or by FILE's owner, writable by neither its
//     group nor others;
//   - at most 1034 bytes that begin with the magic (or with zeros: a first
//     sector lost).
// Any other J is refused: nothing is written and the load stops naming J
// and the reason. A trusted J cut short, or whose checksum fails, was never
// flushed (step 3 follows the whole write), so its step 5 never ran: it is
// removed and FILE loads as it is. A whole J is held against the area that
// this load finds (the first marker):
//   - its offset must be that area's, and the marker and version there its
//     old ones, "hElP1.10"; any other is refused;
//   - every settings byte must be its old one or its new one, whatever
//     FILE's device and inode are now (they change with a remount): those
//     bytes show that FILE is the file J was written for; any other byte,
//     and J is refused;
//   - every byte the new one: the save was finished (it died in 7, or J
//     came back after a power cut), so FILE is flushed and J removed, and
//     nothing is put back: a finished save is never undone;
//   - else the old bytes are put back, those 499 at A + 8 and never another
//     byte, flushed, and J removed.
// Where FILE cannot be written (or the load only looks), J is kept and its
// old bytes are read in place of the area's, as the next save makes them.
#include "area/area_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "area/file_ops.hpp"
#include "console/io/write_all.hpp"

namespace vz {
namespace {

constexpr long kRetryNs = 2 * 1000000L;  // short: a busy writer leaves short gaps

int posix_open_read(const char* path) {
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
int posix_open_update(const char* path) {
    return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
int posix_open_dir(const char* path) {
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
int posix_open_journal(int dir, const char* name, bool create) {
    constexpr int kCommon = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    return create ? ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | kCommon, 0600)
                  : ::openat(dir, name, O_RDONLY | kCommon);
}
int posix_unlink_journal(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}
int posix_stat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
int posix_stat_name(const char* path, struct stat* st) {
    return ::stat(path, st);
}
int posix_stat_at(int dir, const char* name, struct stat* st) {
    return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
}
int posix_sync(int fd, bool data_only) {
    return data_only ? ::fdatasync(fd) : ::fsync(fd);
}
// Tries the lock once, without blocking: a lock held elsewhere fails with
// EWOULDBLOCK, and the caller decides how long to wait.
int posix_lock(int fd, int how) {
    int r;
    do r = ::flock(fd, how | LOCK_NB);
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
    return io::write_all(fd, buf, len, file_ops->write);
}

// A file system that cannot sync this file (EINVAL) has nothing to flush.
// A file's data (and its length) are flushed; a directory whole.
bool sync_fully(int fd, bool data_only = true) {
    for (;;) {
        if (file_ops->sync(fd, data_only) == 0) return true;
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
    return {st.st_dev, st.st_ino,  st.st_mode, st.st_uid,
            st.st_gid, st.st_size, st.st_mtim, st.st_ctim};
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The status-change time is left out for a file that the save opened for
// update after a load that read only: on an overlay that first open copies
// the file up, which changes that time and nothing else; its owner, mode
// and bytes still tell a change.
bool same_identity(const FileIdentity& a, const FileIdentity& b, bool status_time) {
    return a.device == b.device && a.inode == b.inode && a.mode == b.mode && a.owner == b.owner &&
           a.group == b.group && a.size == b.size && same_time(a.modified, b.modified) &&
           (!status_time || same_time(a.status_changed, b.status_changed));
}

// Ends a step: closes the file and its directory, keeping `error` as the
// reason.
AreaStatus close_with(AreaFile& file, AreaStatus status, int error = 0) {
    close_area_file(file);
    file.error = error;
    return status;
}

std::int64_t now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void pause_for_retry() {
    const struct timespec pause = {0, kRetryNs};
    nanosleep(&pause, nullptr);
}

// Opens, waiting up to kLockWaitMs while another process's lease makes the
// open fail with EWOULDBLOCK (the kernel asks the holder to give it back).
// -1 with errno EWOULDBLOCK when the lease stayed.
int open_within_wait(int (*open)(const char*), const char* path) {
    const std::int64_t deadline = now_ms() + kLockWaitMs;
    for (;;) {
        const int fd = open(path);
        if (fd >= 0 || (errno != EWOULDBLOCK && errno != EAGAIN)) return fd;
        if (now_ms() >= deadline) return errno = EWOULDBLOCK, -1;
        pause_for_retry();
    }
}

bool lease_stayed(int fd) {
    return fd < 0 && errno == EWOULDBLOCK;
}

// Takes the lock (LOCK_SH or LOCK_EX), waiting up to kLockWaitMs while
// another program holds one that excludes it. A file system without locks
// (any other failure) still gets the identity and byte checks, so the load
// or save goes on.
bool lock_within_wait(int fd, int how) {
    const std::int64_t deadline = now_ms() + kLockWaitMs;
    while (file_ops->lock(fd, how) != 0) {
        if (errno != EWOULDBLOCK && errno != EAGAIN) return true;
        if (now_ms() >= deadline) return false;
        pause_for_retry();
    }
    return true;
}

// From the first byte written to the close, every signal that can be held
// waits; when they are let go, the pending ones act as they would have. A
// write past a file-size limit raises SIGXFSZ along with its EFBIG, which
// is reported (and undone) instead: that one pending SIGXFSZ is taken back.
struct HeldSignals {
    sigset_t mask;
    bool size_limit_hit;
};

void hold_signals(HeldSignals& old) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old.mask);
    old.size_limit_hit = false;
}

void note_write_error(HeldSignals& held, int error) {
    if (error == EFBIG) held.size_limit_hit = true;
}

void release_signals(const HeldSignals& old) {
    if (old.size_limit_hit && !sigismember(&old.mask, SIGXFSZ)) {
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        const struct timespec now = {0, 0};
        const int saved = errno;
        while (sigtimedwait(&xfsz, nullptr, &now) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &old.mask, nullptr);
    errno = saved;
}

// The bytes of the load: the first 20000 and the rest of an area that runs
// past them, in `window` and `area`. The marker's offset, or -1 (with
// *failed set when a read error cut the read short).
std::int32_t read_window(int fd, std::uint8_t* window, std::size_t& len, std::uint8_t* area,
                         bool& failed, int& error) {
    failed = false;
    error = 0;
    len = read_up_to(fd, window, kFileBufferSize, &failed);
    if (failed) error = errno;
    const std::int32_t at = find_marker(window, len);
    if (at < 0) return -1;
    const auto offset = static_cast<std::size_t>(at);
    std::size_t have = len - offset < kAreaSize ? len - offset : kAreaSize;
    std::memcpy(area, window + offset, have);
    if (have < kAreaSize && len == kFileBufferSize) {
        have += read_up_to(fd, area + have, kAreaSize - have, &failed);
        if (failed && error == 0) error = errno;
    }
    return have < kAreaSize ? -1 : at;
}

// Whether a name ends in the journal's suffix, in any case (a journal on a
// file system that ignores case may be named so).
bool journal_named(const char* name) {
    const std::size_t len = std::strlen(name), suffix = sizeof kJournalSuffix - 1;
    return len >= suffix && ::strncasecmp(name + len - suffix, kJournalSuffix, suffix) == 0;
}

// The journal goes beside the file itself: FILE.vzj in the directory of
// FILE with its symbolic links resolved, so that every name of the file
// finds the same one. Without a directory that can be opened, or with a
// name too long for the journal's, no journal is kept (dir_error says why).
void locate_journal(const char* path, AreaFile& file) {
    if (file.dir >= 0) return;
    file.dir_error = 0;
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) {
        file.dir_error = errno;
        return;
    }
    const char* slash = std::strrchr(resolved, '/');  // an absolute name
    const char* base = slash + 1;
    const std::size_t base_len = std::strlen(base);
    if (base_len == 0 || base_len + sizeof kJournalSuffix > sizeof file.journal_name) {
        file.dir_error = ENAMETOOLONG;
        return;
    }
    std::memcpy(file.file_name, base, base_len + 1);
    std::memcpy(file.journal_name, base, base_len);
    std::memcpy(file.journal_name + base_len, kJournalSuffix, sizeof kJournalSuffix);

    // The name given, when its last part is no link, names the journal's
    // directory too.
    struct stat named {};
    file.journal_as_given =
        file_ops->stat_at(AT_FDCWD, path, &named) != 0 || !S_ISLNK(named.st_mode);
    const char* shown = file.journal_as_given ? path : resolved;
    const std::size_t shown_len = std::strlen(shown);
    if (shown_len + sizeof kJournalSuffix <= sizeof file.journal_shown) {
        std::memcpy(file.journal_shown, shown, shown_len);
        std::memcpy(file.journal_shown + shown_len, kJournalSuffix, sizeof kJournalSuffix);
    }

    if (slash == resolved)
        resolved[1] = '\0';
    else
        resolved[slash - resolved] = '\0';
    file.dir = file_ops->open_dir(resolved);
    if (file.dir < 0) file.dir_error = errno;
}

// Whether the file's name in the journal's directory still names the open
// file (st): a name moved or a link changed since would give the journal of
// another file.
bool journal_beside(const AreaFile& file, const struct stat& st) {
    struct stat named {};
    return file_ops->stat_at(file.dir, file.file_name, &named) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

bool journal_there(const AreaFile& file) {
    if (file.dir < 0) return false;
    const int j = file_ops->open_journal(file.dir, file.journal_name, false);
    if (j >= 0) file_ops->close(j);
    return j >= 0 || errno != ENOENT;
}

// Removes the journal. Its directory is not flushed: a removal the disk
// loses brings back a journal whose save the load then finds finished, or
// whose old bytes are in the file already.
bool remove_journal(const AreaFile& file) {
    return file_ops->unlink_journal(file.dir, file.journal_name) == 0;
}

// A journal refused: the file is closed, nothing written.
AreaStatus refuse(AreaFile& file, JournalFault fault) {
    file.fault = fault;
    return close_with(file, AreaStatus::journal_foreign);
}

// The journal's open descriptor held against the rules that only a journal
// written by someone allowed to write the file (`file_st`) meets.
JournalFault untrusted(const struct stat& js, const struct stat& file_st) {
    if (!S_ISREG(js.st_mode)) return JournalFault::not_regular;
    if (js.st_nlink != 1) return JournalFault::other_names;
    if (js.st_uid != ::geteuid() && js.st_uid != file_st.st_uid) return JournalFault::other_owner;
    if ((js.st_mode & (S_IWGRP | S_IWOTH)) != 0) return JournalFault::writable;
    if (js.st_size > static_cast<off_t>(kJournalSize)) return JournalFault::not_journal;
    return JournalFault::none;
}

// Puts a fitting journal's old settings back into the file (when they
// differ), those 499 bytes at the area's offset and no other, flushes them,
// and only then removes the journal.
AreaStatus restore_from(AreaFile& file, const JournalRecord& record, const std::uint8_t* now) {
    const std::uint8_t* old = record.old_area + kSettingsAt;
    const off_t at = static_cast<off_t>(record.area_offset) + static_cast<off_t>(kSettingsAt);
    HeldSignals held;
    hold_signals(held);
    errno = 0;
    bool ok = true;
    if (std::memcmp(now + kSettingsAt, old, kSettingsSize) != 0) {
        ok = file_ops->seek(file.fd, at) == at &&
             write_fully(file.fd, old, kSettingsSize) == kSettingsSize;
        if (!ok) note_write_error(held, errno);
        ok = ok && sync_fully(file.fd);
    }
    if (!ok) {
        const int error = errno != 0 ? errno : EIO;
        release_signals(held);
        return close_with(file, AreaStatus::write_failed, error);
    }
    file.journal = JournalFound::restored;
    const bool removed = remove_journal(file);
    const int error = errno;
    release_signals(held);
    if (!removed) return close_with(file, AreaStatus::journal_failed, error);
    return AreaStatus::ok;
}

// Deals with a journal beside the open file, under a lock that excludes
// saves, by the rules at the top of this file: none is nothing; a torn one
// is removed (where `may_write`); a trusted whole one for the area this
// load finds is put back (where `may_write`, else kept as pending), or
// removed when its save had finished; any other is refused. Failures close
// the file.
AreaStatus settle_journal(AreaFile& file, bool may_write) {
    file.journal = JournalFound::none;
    file.fault = JournalFault::none;
    if (file.dir < 0) return AreaStatus::ok;
    // The journal's name first, as it stands: another user's journal, which
    // this user may not even read, is refused as another user's.
    struct stat named {};
    struct stat st {};
    struct stat js {};
    if (file_ops->stat_at(file.dir, file.journal_name, &named) != 0)
        return errno == ENOENT ? AreaStatus::ok
                               : close_with(file, AreaStatus::journal_failed, errno);
    if (S_ISLNK(named.st_mode)) return refuse(file, JournalFault::link);
    if (file_ops->stat(file.fd, &st) != 0)
        return close_with(file, AreaStatus::journal_failed, errno);
    if (!journal_beside(file, st)) return close_with(file, AreaStatus::changed);
    JournalFault fault = untrusted(named, st);
    if (fault != JournalFault::none) return refuse(file, fault);
    // Then what was opened, which is what is read.
    const int j = file_ops->open_journal(file.dir, file.journal_name, false);
    if (j < 0) {
        if (errno == ENOENT) return AreaStatus::ok;
        if (errno == ELOOP) return refuse(file, JournalFault::link);
        return close_with(file, AreaStatus::journal_failed, errno);
    }
    if (file_ops->stat(j, &js) != 0) {
        const int error = errno;
        file_ops->close(j);
        return close_with(file, AreaStatus::journal_failed, error);
    }
    fault = untrusted(js, st);
    if (fault != JournalFault::none) {
        file_ops->close(j);
        return refuse(file, fault);
    }
    std::uint8_t bytes[kJournalSize + 1];
    bool failed = false;
    const std::size_t len = read_up_to(j, bytes, sizeof bytes, &failed);
    const int read_error = errno;
    file_ops->close(j);
    if (failed) return close_with(file, AreaStatus::journal_failed, read_error);

    JournalRecord record;
    switch (decode_journal(bytes, len, record)) {
        case JournalKind::torn:
            // Never flushed, so the run that wrote it never touched the file.
            if (may_write) remove_journal(file);
            return AreaStatus::ok;
        case JournalKind::foreign: return refuse(file, JournalFault::not_journal);
        case JournalKind::whole: break;
    }
    // The area as this load finds it: the first marker, whole.
    static std::uint8_t window[kFileBufferSize];
    std::uint8_t now[kAreaSize];
    std::size_t window_len = 0;
    int error = 0;
    if (file_ops->seek(file.fd, 0) != 0) return close_with(file, AreaStatus::read_failed, errno);
    const std::int32_t at = read_window(file.fd, window, window_len, now, failed, error);
    if (at < 0 && failed) return close_with(file, AreaStatus::read_failed, error);
    switch (journal_fit(record, at, now)) {
        case JournalFit::other_offset: return refuse(file, JournalFault::other_offset);
        case JournalFit::other_version: return refuse(file, JournalFault::other_version);
        case JournalFit::other_bytes: return refuse(file, JournalFault::other_bytes);
        case JournalFit::finished:
            // The save was complete: its bytes stay, made sure of on the disk.
            if (may_write && (!sync_fully(file.fd) || !remove_journal(file)))
                return close_with(file, AreaStatus::journal_failed, errno);
            return AreaStatus::ok;
        case JournalFit::interrupted: break;
    }
    if (may_write) return restore_from(file, record, now);
    file.pending = record;
    file.journal = JournalFound::pending;
    return AreaStatus::ok;
}

// Opens the file for a load as the mode asks: for update where it may be
// written (a file that can only be read is opened for reading), waiting for
// leases to be given back.
AreaStatus open_file(const char* path, AreaFile& file, LoadMode mode) {
    const bool update = mode == LoadMode::update || (mode == LoadMode::show && journal_there(file));
    file.fd = -1;
    if (update) {
        file.fd = open_within_wait(file_ops->open_update, path);
        if (lease_stayed(file.fd)) return close_with(file, AreaStatus::in_use, EWOULDBLOCK);
        file.writable = file.fd >= 0;
    }
    if (file.fd < 0) file.fd = open_within_wait(file_ops->open_read, path);
    if (lease_stayed(file.fd)) return close_with(file, AreaStatus::in_use, EWOULDBLOCK);
    if (file.fd < 0) return close_with(file, AreaStatus::cannot_open, errno);
    return AreaStatus::ok;
}

// The journal's rollback, for a save: the area's old bytes, the new ones,
// and the file they belong to.
void journal_record(const struct stat& st, const LoadedArea& loaded, const std::uint8_t* bytes,
                    JournalRecord& record) {
    record.device = static_cast<std::uint64_t>(st.st_dev);
    record.inode = static_cast<std::uint64_t>(st.st_ino);
    record.area_offset = loaded.marker_offset;
    std::memcpy(record.old_area, loaded.bytes, kAreaSize);
    std::memcpy(record.new_settings, bytes, kSettingsSize);
}

enum class JournalWrite : std::uint8_t {
    kept,     // written and flushed, with its directory
    none,     // none can be made for a documented reason: the save goes in place
    failed,   // a full disk, a size limit, a failed write or flush: what was written removed
    refused,  // none can be made for any other reason: nothing is written
};

// Whether a journal that cannot be made leaves the save to go in place: the
// directory takes no new file (a read-only file system or directory, one
// that cannot be read), or the journal's name would be too long.
bool no_journal_allowed(int error) {
    return error == EROFS || error == EACCES || error == ENAMETOOLONG;
}

// Steps 2 to 4 of the protocol: the journal created, written whole, and
// flushed with its directory. errno says why when it is not kept.
JournalWrite write_journal(const AreaFile& file, const JournalRecord& record, HeldSignals& held) {
    if (file.dir < 0) {
        errno = file.dir_error != 0 ? file.dir_error : EBADF;
        return no_journal_allowed(errno) ? JournalWrite::none : JournalWrite::refused;
    }
    const int j = file_ops->open_journal(file.dir, file.journal_name, true);
    if (j < 0) {
        if (errno == ENOSPC || errno == EDQUOT) return JournalWrite::failed;
        return no_journal_allowed(errno) ? JournalWrite::none : JournalWrite::refused;
    }
    std::uint8_t bytes[kJournalSize];
    encode_journal(record, bytes);
    errno = 0;
    bool ok = write_fully(j, bytes, kJournalSize) == kJournalSize;
    if (!ok) note_write_error(held, errno);
    ok = ok && sync_fully(j);
    ok = close_fully(j) && ok;
    ok = ok && sync_fully(file.dir, false);
    if (ok) return JournalWrite::kept;
    const int error = errno != 0 ? errno : EIO;
    remove_journal(file);
    errno = error;
    return JournalWrite::failed;
}

// The one write of the 499 bytes, the flush, the journal's removal and the
// close. A write that fails half-way puts the bytes it replaced (`before`)
// back; when that fails too, the file may hold a mix of both, and the
// journal, kept, lets the next load put them back.
AreaStatus write_settings(AreaFile& file, const std::uint8_t* bytes, off_t at,
                          const std::uint8_t* before, bool journal, HeldSignals& held) {
    const int fd = file.fd;
    errno = 0;
    const std::size_t done = write_fully(fd, bytes, kSettingsSize);
    if (done < kSettingsSize) {
        const int error = errno;
        note_write_error(held, error);
        const bool restored =
            done == 0 || (file_ops->seek(fd, at) == at && write_fully(fd, before, done) == done);
        if (!restored) return close_with(file, AreaStatus::damaged, error);
        if (journal && (done == 0 || sync_fully(fd))) remove_journal(file);
        return close_with(file, AreaStatus::write_failed, error);
    }
    // Saved only once the bytes are on the disk, the journal gone and the
    // file closed cleanly. A journal that stays (a flush or removal failed)
    // puts the old bytes back at the next load.
    if (!sync_fully(fd)) return close_with(file, AreaStatus::not_synced, errno);
    if (journal && !remove_journal(file))
        return close_with(file, AreaStatus::not_synced, errno != 0 ? errno : EIO);
    file.fd = -1;
    if (!close_fully(fd)) return close_with(file, AreaStatus::not_synced, errno);
    return close_with(file, AreaStatus::ok);
}

}  // namespace

const FileOps kPosixFileOps = {
    posix_open_read,      posix_open_update,
    posix_open_dir,       posix_open_journal,
    posix_unlink_journal, posix_stat,
    posix_stat_name,      posix_stat_at,
    posix_lock,           ::read,
    posix_seek,           ::write,
    posix_sync,           ::close,
};

const FileOps* file_ops = &kPosixFileOps;

void close_area_file(AreaFile& file) {
    if (file.fd >= 0) file_ops->close(file.fd);
    if (file.dir >= 0) file_ops->close(file.dir);
    file.fd = -1;
    file.dir = -1;
    file.writable = false;
}

AreaStatus open_for_load(const char* path, AreaFile& file, LoadMode mode) {
    close_area_file(file);
    file.error = 0;
    file.journal = JournalFound::none;
    file.fault = JournalFault::none;
    file.in_place = false;
    // Only regular files are opened at all (a device may act on an open).
    struct stat named {};
    if (file_ops->stat_name(path, &named) == 0 && !S_ISREG(named.st_mode))
        return close_with(file, AreaStatus::not_regular);
    // A journal is never configured, by the name given or the one it
    // resolves to.
    if (journal_named(path)) return close_with(file, AreaStatus::is_journal);
    locate_journal(path, file);
    if (journal_named(file.file_name)) return close_with(file, AreaStatus::is_journal);
    const AreaStatus opened = open_file(path, file, mode);
    if (opened != AreaStatus::ok) return opened;
    struct stat st {};
    if (file_ops->stat(file.fd, &st) != 0) return close_with(file, AreaStatus::cannot_open, errno);
    if (!S_ISREG(st.st_mode)) return close_with(file, AreaStatus::not_regular);
    file.keep_open = mode == LoadMode::update && file.writable;

    // A save in progress holds the exclusive lock: the load waits for it, and
    // takes the exclusive one itself to put an interrupted save back.
    const bool may_write = file.writable && mode != LoadMode::look;
    if (!lock_within_wait(file.fd, LOCK_SH)) return close_with(file, AreaStatus::in_use);
    if (may_write && journal_there(file) && !lock_within_wait(file.fd, LOCK_EX))
        return close_with(file, AreaStatus::in_use);
    const AreaStatus settled = settle_journal(file, may_write);
    if (settled != AreaStatus::ok) return settled;
    if (file_ops->stat(file.fd, &st) != 0) return close_with(file, AreaStatus::cannot_open, errno);
    file.identity = identity_of(st);
    return AreaStatus::ok;
}

AreaStatus read_area(AreaFile& file, LoadedArea& out) {
    out.identity = file.identity;
    // Only the first 20000 bytes are searched. A read error ends the read;
    // an area found whole before it still counts.
    bool failed = false;
    int read_error = 0;
    std::int32_t at = -1;
    if (file_ops->seek(file.fd, 0) != 0) {
        failed = true;
        read_error = errno;
        out.window_len = 0;
    } else {
        at = read_window(file.fd, out.window, out.window_len, out.bytes, failed, read_error);
    }
    // A journal's bytes are never configured (its old area holds a marker).
    if (out.window_len >= sizeof kJournalMagic - 1 &&
        std::memcmp(out.window, kJournalMagic, sizeof kJournalMagic - 1) == 0)
        return close_with(file, AreaStatus::is_journal);
    if (at < 0)
        return failed ? close_with(file, AreaStatus::read_failed, read_error)
                      : close_with(file, AreaStatus::no_area);

    // An interrupted save that could not be put back: its old bytes are the
    // settings, as the next save will make them.
    if (file.journal == JournalFound::pending && file.pending.area_offset == at) {
        std::memcpy(out.bytes, file.pending.old_area, kAreaSize);
        const auto offset = static_cast<std::size_t>(at);
        const std::size_t in_window =
            out.window_len - offset < kAreaSize ? out.window_len - offset : kAreaSize;
        std::memcpy(out.window + offset, out.bytes, in_window);
    }
    file_ops->lock(file.fd, LOCK_UN);
    if (!file.keep_open) close_with(file, AreaStatus::ok);

    out.marker_offset = at;
    std::memcpy(out.version, out.bytes + kMarkerSize, kVersionSize);
    out.version[kVersionSize] = '\0';
    if (std::strcmp(out.version, kSupportedVersion) != 0) return AreaStatus::other_version;
    decode_settings(out.bytes + kSettingsAt, out.settings);
    return AreaStatus::ok;
}

AreaStatus open_for_save(const char* path, AreaFile& file) {
    file.error = 0;
    file.in_place = false;
    file.reopened = false;
    file.path = path;
    locate_journal(path, file);
    if (file.fd >= 0 && file.writable) {
        // The file kept open since the load is saved only while its name
        // still refers to it: a file removed is not saved, one put in its
        // place is another.
        struct stat named {};
        if (file_ops->stat_name(path, &named) != 0)
            return close_with(file, AreaStatus::cannot_open, errno);
        return AreaStatus::ok;
    }
    if (file.fd >= 0) file_ops->close(file.fd);
    file.fd = open_within_wait(file_ops->open_update, path);
    if (lease_stayed(file.fd)) return close_with(file, AreaStatus::in_use, EWOULDBLOCK);
    if (file.fd < 0) return close_with(file, AreaStatus::cannot_open, errno);
    file.writable = true;
    file.reopened = true;
    return AreaStatus::ok;
}

AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings) {
    const int fd = file.fd;
    // The lock keeps two saves from interleaving, and loads from reading
    // half a save: the later save then finds the file changed. It is held
    // until the close.
    if (!lock_within_wait(fd, LOCK_EX)) return close_with(file, AreaStatus::in_use);
    struct stat st {};
    if (file_ops->stat(fd, &st) != 0) return close_with(file, AreaStatus::write_failed, errno);
    if (!S_ISREG(st.st_mode) || !same_identity(identity_of(st), loaded.identity, !file.reopened))
        return close_with(file, AreaStatus::changed);
    struct stat named {};
    if (file.path != nullptr && (file_ops->stat_name(file.path, &named) != 0 ||
                                 named.st_dev != st.st_dev || named.st_ino != st.st_ino))
        return close_with(file, AreaStatus::changed);
    // The journal goes beside the file itself, which its other names would
    // never see: a file with more than one name is not saved.
    if (st.st_nlink > 1) return close_with(file, AreaStatus::linked);
    if (file.dir >= 0 && !journal_beside(file, st)) return close_with(file, AreaStatus::changed);

    // Every byte the load read must be as it read them: the search window,
    // and the area, which are also the bytes that a write failing half-way
    // puts back. Times alone miss edits on file systems whose times are
    // coarse or frozen.
    static std::uint8_t window[kFileBufferSize];
    std::uint8_t now[kAreaSize];
    std::size_t len = 0;
    bool failed = false;
    int read_error = 0;
    if (file_ops->seek(fd, 0) != 0) return close_with(file, AreaStatus::write_failed, errno);
    const std::int32_t found = read_window(fd, window, len, now, failed, read_error);
    if (failed) return close_with(file, AreaStatus::write_failed, read_error);
    if (found != loaded.marker_offset || len != loaded.window_len ||
        std::memcmp(window, loaded.window, len) != 0 ||
        std::memcmp(now, loaded.bytes, kAreaSize) != 0)
        return close_with(file, AreaStatus::changed);

    // A journal left since the load by a run that died mid-save: what it
    // puts back is not what was loaded.
    const AreaStatus settled = settle_journal(file, true);
    if (settled != AreaStatus::ok) return settled;
    if (file.journal == JournalFound::restored) return close_with(file, AreaStatus::changed);

    std::uint8_t bytes[kSettingsSize];
    encode_settings(settings, bytes);
    const off_t at = static_cast<off_t>(loaded.marker_offset) + static_cast<off_t>(kSettingsAt);
    JournalRecord record;
    journal_record(st, loaded, bytes, record);

    HeldSignals held;
    hold_signals(held);
    AreaStatus status = AreaStatus::write_failed;
    const JournalWrite journal = write_journal(file, record, held);
    if (journal == JournalWrite::none) {
        file.in_place = true;
        file.in_place_error = errno;
    }
    if (journal == JournalWrite::failed) {
        status = close_with(file, AreaStatus::write_failed, errno);
    } else if (journal == JournalWrite::refused) {
        status = close_with(file, AreaStatus::journal_failed, errno);
    } else if (file_ops->seek(fd, at) != at) {
        const int error = errno;
        if (journal == JournalWrite::kept) remove_journal(file);
        status = close_with(file, AreaStatus::write_failed, error);
    } else {
        status =
            write_settings(file, bytes, at, now + kSettingsAt, journal == JournalWrite::kept, held);
    }
    release_signals(held);
    return status;
}

AreaStatus load_area(const char* path, LoadedArea& out, int* error) {
    AreaFile file;
    AreaStatus s = open_for_load(path, file, LoadMode::show);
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
