// The variable area's file: opening only regular files, reading the first
// 20000 bytes (and the rest of an area that runs past them), the journal
// left by an interrupted save, and the save: lock, check, journal, one write
// of the 499 bytes, flush, journal emptied and removed, close.
//
// The journal's protocol. FILE is the file with its symbolic links resolved,
// DIR its directory, J the journal DIR/NAME.vzj beside it, A the area's
// offset. A save:
//   1. Locks FILE exclusively (held to step 8) and checks that FILE is
//      still the file opened (DIR/NAME names it), that it has one name,
//      and that it and every byte the load read are as loaded; a J left
//      since is dealt with as a load deals with it, and one that stays (its
//      removal failed) stops the save.
//   2. Creates J: O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600, and writes its
//      1034 bytes: FILE's device, inode and stamp (its size and
//      modification time) as step 1 found them, A, the old area, the new
//      bytes. J stays open to step 7.
//   3. Flushes J's data (fdatasync).                          flush 1
//   4. Flushes DIR (fsync), so that J's name is on the disk.  flush 2
//   5. Writes the 499 bytes at A + 8, in one write.
//   6. Flushes FILE's data (fdatasync).                       flush 3
//   7. Empties J through the descriptor that made it (ftruncate), so that
//      no other name that J was moved or linked to meanwhile can ever put
//      anything back, then removes DIR/NAME.vzj, whatever stands there by
//      then (an earlier save's J, moved in during this save, goes with it).
//      Before the name goes, the clock that stamps files is past FILE's
//      write of step 5 (the emptying's own stamp shows it; else its tick is
//      waited out), so that an earlier save's J moved into the name at once
//      shows a later change time than that write (below).
//      DIR is not flushed again: a J that comes back after a power cut is
//      empty, or finds FILE holding every new byte, which tells a load that
//      the save was finished (below); either is removed with nothing put
//      back. A J that was gone by then, or could not be removed, is told
//      with the save, which stands: every new byte is on the disk.
//   8. Closes FILE.
// A failure in 2 to 4 empties and removes J and writes nothing; one in 5
// puts back the bytes written (J emptied and removed once they are flushed,
// kept when they cannot be). Where no J can be made for a documented reason
// (DIR takes no new file: EROFS, EACCES; the name too long), steps 2 to 4
// and 7 are left out and the save says so; any other reason stops the save
// with nothing written. A file system that takes no locks (flock: ENOLCK,
// EINVAL) leaves the lock of step 1 out, and the save says so; the checks
// of step 1 still hold.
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
// removed (and told) and FILE loads as it is. A whole J is held against FILE
// and the area that this load finds (the first marker):
//   - where FILE's device is J's, its inode must be J's too: a remount
//     changes the device, never the inode, so that another inode is another
//     file's J, refused. FAT, exFAT and FUSE, which number files afresh at
//     each mount, are not held to the inode;
//   - its offset must be that area's, and the marker and version there its
//     old ones, "hElP1.10"; any other is refused;
//   - every settings byte must be its old one or its new one: those bytes
//     show that FILE is the file J was written for; any other byte, and J
//     is refused;
//   - every byte the new one: the save was finished (it died in 7, or J
//     came back after a power cut), so FILE is flushed and J emptied and
//     removed, and nothing is put back: a finished save is never undone;
//   - else, where its old bytes would change FILE, J must be the last
//     save's: FILE still has the stamp J kept (not written since J was
//     made; after a power cut in 5 or 6 FILE's new bytes may be on the disk
//     without its new modification time), or J's status-change time is not
//     later than FILE's modification time (the write of step 5 follows J's
//     last change, and every rename or link of J moves that time on, which
//     no one can set back). Any other J is an earlier save's, moved back
//     after a later save wrote FILE: refused;
//   - then the old bytes are put back, those 499 at A + 8 and never another
//     byte, flushed, and J emptied and removed.
// Where FILE cannot be written (or the load only looks), J is kept and its
// old bytes are read in place of the area's, as the next save makes them.
// A J that puts nothing back and cannot be removed is told, and the load
// goes on; a save stops at its step 1 while J stays.
#include "area/area_file.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "area/file_ops.hpp"
#include "area/lock_holder.hpp"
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
int posix_open_journal(int dir, const char* name, JournalOpen how) {
    constexpr int kCommon = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    switch (how) {
        case JournalOpen::create:
            return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | kCommon, 0600);
        case JournalOpen::update: return ::openat(dir, name, O_RDWR | kCommon);
        case JournalOpen::read: break;
    }
    return ::openat(dir, name, O_RDONLY | kCommon);
}
int posix_unlink_journal(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}
int posix_truncate(int fd) {
    int r;
    do r = ::ftruncate(fd, 0);
    while (r != 0 && errno == EINTR);
    return r;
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
int posix_stat_fs(int fd, struct statfs* st) {
    return ::fstatfs(fd, st);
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

// What a step did: done, or failed with the system's reason (0 where the
// failure has none, as a write that moved no bytes).
struct Result {
    bool ok = true;
    int error = 0;
};
constexpr Result kDone{};
Result failure(int error) {
    return {false, error};
}

// Reads until len bytes, the end of the file or an error (then `error`
// holds the system's reason, else 0); returns how many bytes came.
std::size_t read_up_to(int fd, std::uint8_t* buf, std::size_t len, int& error) {
    std::size_t got = 0;
    error = 0;
    while (got < len) {
        const ssize_t n = file_ops->read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno != 0 ? errno : EIO;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// All of len bytes written, or the bytes that went out and the reason
// the rest did not.
struct Written {
    std::size_t done;
    int error;
};
Written write_all(int fd, const std::uint8_t* buf, std::size_t len) {
    const std::size_t done = io::write_all(fd, buf, len, file_ops->write);
    return {done, done < len ? errno : 0};
}

// A file system that cannot sync this file (EINVAL) has nothing to flush.
// A file's data (and its length) are flushed; a directory whole.
Result sync_fully(int fd, bool data_only = true) {
    for (;;) {
        if (file_ops->sync(fd, data_only) == 0) return kDone;
        if (errno == EINTR) continue;
        return errno == EINVAL ? kDone : failure(errno);
    }
}

// The descriptor is released even when close reports EINTR (Linux), so it
// is never closed twice; the data is already on the disk by then.
Result close_fully(int fd) {
    if (file_ops->close(fd) == 0 || errno == EINTR) return kDone;
    return failure(errno);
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

// A lease held elsewhere for the whole wait: in use, its holder named where
// the system tells it.
AreaStatus lease_held(AreaFile& file, const char* path) {
    file.holder = LockHolder{};
    find_lock_holder(-1, path, true, file.holder);
    return close_with(file, AreaStatus::in_use, EWOULDBLOCK);
}

// Whether a failed flock says that the file system takes no locks, rather
// than that another program holds one.
bool no_locks_here(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Takes the lock (LOCK_SH or LOCK_EX) for a step, waiting up to kLockWaitMs
// while another program holds one that excludes it: ok, or the status that
// ends the step (the file closed). A file system that takes no locks is
// noted in `unlocked`, and the step goes on, guarded by its checks alone.
AreaStatus lock_within_wait(AreaFile& file, int how) {
    if (file.unlocked) return AreaStatus::ok;
    const std::int64_t deadline = now_ms() + kLockWaitMs;
    while (file_ops->lock(file.fd, how) != 0) {
        const int error = errno;
        if (no_locks_here(error)) {
            file.unlocked = true;
            file.unlocked_error = error;
            return AreaStatus::ok;
        }
        if (error != EWOULDBLOCK && error != EAGAIN)
            return close_with(file, AreaStatus::lock_failed, error);
        if (now_ms() >= deadline) {
            file.holder = LockHolder{};
            find_lock_holder(file.fd, nullptr, false, file.holder);
            return close_with(file, AreaStatus::in_use, EWOULDBLOCK);
        }
        pause_for_retry();
    }
    return AreaStatus::ok;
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
        while (sigtimedwait(&xfsz, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &old.mask, nullptr);
}

// The bytes of the load: the first 20000 and the rest of an area that runs
// past them, in `window` and `area`. The marker's offset, or -1 (with
// *failed set when a read error cut the read short).
std::int32_t read_window(int fd, std::uint8_t* window, std::size_t& len, std::uint8_t* area,
                         bool& failed, int& error) {
    len = read_up_to(fd, window, kFileBufferSize, error);
    failed = error != 0;
    const std::int32_t at = find_marker(window, len);
    if (at < 0) return -1;
    const auto offset = static_cast<std::size_t>(at);
    std::size_t have = len - offset < kAreaSize ? len - offset : kAreaSize;
    std::memcpy(area, window + offset, have);
    if (have < kAreaSize && len == kFileBufferSize) {
        int rest_error = 0;
        have += read_up_to(fd, area + have, kAreaSize - have, rest_error);
        if (rest_error != 0 && !failed) error = rest_error;
        failed = failed || rest_error != 0;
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
    const int j = file_ops->open_journal(file.dir, file.journal_name, JournalOpen::read);
    if (j >= 0) file_ops->close(j);
    return j >= 0 || errno != ENOENT;
}

// Notes whose journal `js` is, and whether the running user may remove it
// from its directory: from a sticky one only the journal's owner, the
// directory's and root may.
void note_journal_owner(AreaFile& file, const struct stat& js) {
    file.journal_seen = true;
    file.journal_owner = js.st_uid;
    const uid_t me = ::geteuid();
    struct stat ds {};
    const bool sticky = file_ops->stat(file.dir, &ds) == 0 && (ds.st_mode & S_ISVTX) != 0;
    file.journal_removable = !sticky || me == 0 || js.st_uid == me || ds.st_uid == me;
}

bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Waits until the clock that stamps files has passed `t`, a few clock ticks
// at most (a file stamped in the future is not waited for).
void wait_past(const struct timespec& t) {
    constexpr int kMaxTicksMs = 50;
    for (int ms = 0; ms < kMaxTicksMs; ++ms) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (later(now, t)) return;
        const struct timespec pause = {0, 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Ends a journal that has to go: empties it through `j` (a descriptor open
// for writing, or -1 where none could be had), so that no other name it may
// have been given can put anything back, then removes its name, whatever
// stands there by then. Its directory is not flushed: a removal the disk
// loses brings back a journal that is empty, or whose save the load then
// finds finished, or whose old bytes are in the file already.
//
// A journal moved into the name once it is free must show a change time
// later than the file's last write, or journal_bond would take it for that
// write's own. The emptying stamps j: on a kernel that stamps a file whose
// times were just read with the exact time, and every later change no
// earlier, that stamp already shows the clock past the write; else the
// clock's tick is waited out.
JournalGone end_journal(const AreaFile& file, int j) {
    JournalGone gone;
    struct stat fs {};
    struct stat js {};
    const bool file_known = file.fd >= 0 && file_ops->stat(file.fd, &fs) == 0;
    if (j >= 0) {
        file_ops->stat(j, &js);  // its times read, so that the next stamp is a fine one
        gone.emptied = file_ops->truncate(j) == 0;
    }
    const bool stamped_later =
        j >= 0 && file_ops->stat(j, &js) == 0 && file_known && later(js.st_ctim, fs.st_mtim);
    if (file_known && !stamped_later) wait_past(fs.st_mtim);
    if (file_ops->unlink_journal(file.dir, file.journal_name) != 0) {
        gone.error = errno;
        gone.end = gone.error == ENOENT ? JournalEnd::gone : JournalEnd::not_removed;
        return gone;
    }
    // The name went; the journal itself too, unless another name keeps it.
    if (j >= 0 && file_ops->stat(j, &js) == 0 && js.st_nlink > 0) gone.end = JournalEnd::elsewhere;
    return gone;
}

// Whether a journal that had to go still stands at its name.
bool still_there(const JournalGone& gone) {
    return gone.end == JournalEnd::not_removed || gone.end == JournalEnd::kept;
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

// Whether the file system of the open file keeps its inode numbers from one
// mount to the next. FAT and exFAT number files as they are looked up, and
// FUSE drivers as they please; a failed look counts as keeping them, which
// only refuses more.
bool inodes_kept(int fd) {
    struct statfs fs {};
    if (file_ops->stat_fs(fd, &fs) != 0) return true;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type != MSDOS_SUPER_MAGIC && type != EXFAT_SUPER_MAGIC && type != FUSE_SUPER_MAGIC;
}

// Puts a fitting journal's old settings back into the file (when they
// differ), those 499 bytes at the area's offset and no other, flushes them,
// and only then empties (through `j`) and removes the journal.
AreaStatus restore_from(AreaFile& file, const JournalRecord& record, const std::uint8_t* now,
                        int j) {
    const std::uint8_t* old = record.old_area + kSettingsAt;
    const off_t at = static_cast<off_t>(record.area_offset) + static_cast<off_t>(kSettingsAt);
    HeldSignals held;
    hold_signals(held);
    Result put = kDone;
    if (std::memcmp(now + kSettingsAt, old, kSettingsSize) != 0) {
        if (file_ops->seek(file.fd, at) != at) {
            put = failure(errno);
        } else {
            const Written w = write_all(file.fd, old, kSettingsSize);
            note_write_error(held, w.error);
            put = w.done == kSettingsSize ? sync_fully(file.fd) : failure(w.error);
        }
    }
    if (put.ok) {
        file.journal = JournalFound::restored;
        file.found_end = end_journal(file, j);
    }
    release_signals(held);
    return put.ok ? AreaStatus::ok : close_with(file, AreaStatus::write_failed, put.error);
}

// Opens the journal to settle it: for update where the load may write, so
// that it can be emptied before it goes (one of the file's owner that this
// user may only read is opened for reading: `can_empty` false).
int open_to_settle(const AreaFile& file, bool may_write, bool& can_empty) {
    can_empty = false;
    if (may_write) {
        const int j = file_ops->open_journal(file.dir, file.journal_name, JournalOpen::update);
        if (j >= 0) {
            can_empty = true;
            return j;
        }
        if (errno != EACCES && errno != EPERM && errno != EROFS) return -1;
    }
    return file_ops->open_journal(file.dir, file.journal_name, JournalOpen::read);
}

// settle_journal's part once the journal is open as j (and as `empty_fd`
// for emptying it, or -1): checked again as opened, read, and held against
// the file (`st`).
AreaStatus settle_open_journal(AreaFile& file, bool may_write, const struct stat& st, int j,
                               int empty_fd, bool& vanished) {
    struct stat js {};
    if (file_ops->stat(j, &js) != 0) return close_with(file, AreaStatus::journal_failed, errno);
    vanished = js.st_nlink == 0;  // removed since it was opened
    if (vanished) return AreaStatus::ok;
    note_journal_owner(file, js);
    const JournalFault fault = untrusted(js, st);
    if (fault != JournalFault::none) return refuse(file, fault);
    std::uint8_t bytes[kJournalSize + 1];
    int error = 0;
    const std::size_t len = read_up_to(j, bytes, sizeof bytes, error);
    if (error != 0) return close_with(file, AreaStatus::journal_failed, error);

    JournalRecord record;
    switch (decode_journal(bytes, len, record)) {
        case JournalKind::torn:
            // Never flushed, so the run that wrote it never touched the file.
            file.journal = JournalFound::torn;
            file.found_end.end = JournalEnd::kept;
            if (may_write) file.found_end = end_journal(file, empty_fd);
            return AreaStatus::ok;
        case JournalKind::foreign: return refuse(file, JournalFault::not_journal);
        case JournalKind::whole: break;
    }
    const JournalTarget target{static_cast<std::uint64_t>(st.st_dev),
                               static_cast<std::uint64_t>(st.st_ino), inodes_kept(file.fd),
                               static_cast<std::int64_t>(st.st_size), st.st_mtim};
    const JournalBond bond = journal_bond(record, target, js.st_ctim);
    if (bond == JournalBond::other_file) return refuse(file, JournalFault::other_file);

    // The area as this load finds it: the first marker, whole.
    static std::uint8_t window[kFileBufferSize];
    std::uint8_t now[kAreaSize];
    std::size_t window_len = 0;
    bool failed = false;
    if (file_ops->seek(file.fd, 0) != 0) return close_with(file, AreaStatus::read_failed, errno);
    const std::int32_t at = read_window(file.fd, window, window_len, now, failed, error);
    if (at < 0 && failed) return close_with(file, AreaStatus::read_failed, error);
    switch (journal_fit(record, at, now)) {
        case JournalFit::other_offset: return refuse(file, JournalFault::other_offset);
        case JournalFit::other_version: return refuse(file, JournalFault::other_version);
        case JournalFit::other_bytes: return refuse(file, JournalFault::other_bytes);
        case JournalFit::finished: {
            // The save was complete: its bytes stay, made sure of on the disk.
            file.journal = JournalFound::finished;
            file.found_end.end = JournalEnd::kept;
            if (!may_write) return AreaStatus::ok;
            const Result synced = sync_fully(file.fd);
            if (!synced.ok) return close_with(file, AreaStatus::journal_failed, synced.error);
            file.found_end = end_journal(file, empty_fd);
            return AreaStatus::ok;
        }
        case JournalFit::interrupted: break;
    }
    // Only the last save's old bytes go back: an earlier one's would undo it.
    // Where they are all in the file already, nothing would change.
    const bool changes =
        std::memcmp(now + kSettingsAt, record.old_area + kSettingsAt, kSettingsSize) != 0;
    if (bond == JournalBond::stale && changes) return refuse(file, JournalFault::stale);
    if (may_write) return restore_from(file, record, now, empty_fd);
    file.pending = record;
    file.journal = JournalFound::pending;
    file.found_end.end = JournalEnd::kept;
    return AreaStatus::ok;
}

// Deals with a journal beside the open file, under a lock that excludes
// saves, by the rules at the top of this file: none is nothing; a torn one
// is removed (where `may_write`); a trusted whole one of this file for the
// area this load finds is put back (where `may_write`, else kept as
// pending), or removed when its save had finished; any other is refused.
// What became of one that had to go is in `found_end`. Failures close the
// file.
AreaStatus settle_journal(AreaFile& file, bool may_write) {
    // One removed while it is looked at (its save ending, or anyone who may)
    // is looked for again, a few times.
    constexpr int kLooks = 3;
    for (int look = 1;; ++look) {
        file.journal = JournalFound::none;
        file.fault = JournalFault::none;
        file.found_end = JournalGone{};
        file.journal_seen = false;
        if (file.dir < 0) return AreaStatus::ok;
        // The journal's name first, as it stands: another user's journal,
        // which this user may not even read, is refused as another user's.
        struct stat named {};
        struct stat st {};
        if (file_ops->stat_at(file.dir, file.journal_name, &named) != 0)
            return errno == ENOENT ? AreaStatus::ok
                                   : close_with(file, AreaStatus::journal_failed, errno);
        note_journal_owner(file, named);
        if (named.st_nlink == 0) {  // removed as it was looked at
            if (look == kLooks) return close_with(file, AreaStatus::journal_failed, ENOENT);
            continue;
        }
        if (S_ISLNK(named.st_mode)) return refuse(file, JournalFault::link);
        if (file_ops->stat(file.fd, &st) != 0)
            return close_with(file, AreaStatus::journal_failed, errno);
        if (!journal_beside(file, st)) return close_with(file, AreaStatus::changed);
        const JournalFault fault = untrusted(named, st);
        if (fault != JournalFault::none) return refuse(file, fault);
        // Then what was opened, which is what is read, and what is emptied.
        bool can_empty = false;
        const int j = open_to_settle(file, may_write, can_empty);
        if (j < 0) {
            if (errno == ENOENT) return AreaStatus::ok;
            if (errno == ELOOP) return refuse(file, JournalFault::link);
            return close_with(file, AreaStatus::journal_failed, errno);
        }
        bool vanished = false;
        const AreaStatus settled =
            settle_open_journal(file, may_write, st, j, can_empty ? j : -1, vanished);
        file_ops->close(j);
        if (!vanished) return settled;
        if (look == kLooks) return close_with(file, AreaStatus::journal_failed, ENOENT);
    }
}

// Opens the file for a load as the mode asks: for update where it may be
// written (a file that can only be read is opened for reading), waiting for
// leases to be given back.
AreaStatus open_file(const char* path, AreaFile& file, LoadMode mode) {
    const bool update = mode == LoadMode::update || (mode == LoadMode::show && journal_there(file));
    file.fd = -1;
    if (update) {
        file.fd = open_within_wait(file_ops->open_update, path);
        if (lease_stayed(file.fd)) return lease_held(file, path);
        file.writable = file.fd >= 0;
    }
    if (file.fd < 0) file.fd = open_within_wait(file_ops->open_read, path);
    if (lease_stayed(file.fd)) return lease_held(file, path);
    if (file.fd < 0) return close_with(file, AreaStatus::cannot_open, errno);
    return AreaStatus::ok;
}

// The journal's rollback, for a save: the file it belongs to (device, inode,
// and its stamp before the save), the area's old bytes and the new ones.
void journal_record(const struct stat& st, const LoadedArea& loaded, const std::uint8_t* bytes,
                    JournalRecord& record) {
    record.device = static_cast<std::uint32_t>(st.st_dev);
    record.stamp = journal_stamp(static_cast<std::int64_t>(st.st_size), st.st_mtim);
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

struct JournalMade {
    JournalWrite how;
    int error;  // why, when not kept
    int fd;     // the journal, open for writing, when kept
};

// Whether a journal that cannot be made leaves the save to go in place: the
// directory takes no new file (a read-only file system or directory, one
// that cannot be read), or the journal's name would be too long.
bool no_journal_allowed(int error) {
    return error == EROFS || error == EACCES || error == ENAMETOOLONG;
}

JournalMade not_made(int error) {
    return {no_journal_allowed(error) ? JournalWrite::none : JournalWrite::refused, error, -1};
}

// Steps 2 to 4 of the protocol: the journal created, written whole, and
// flushed with its directory, and kept open for step 7. One that fails on
// the way is emptied and removed (`own_end` says how that went).
JournalMade write_journal(AreaFile& file, const JournalRecord& record, HeldSignals& held) {
    if (file.dir < 0) return not_made(file.dir_error != 0 ? file.dir_error : EBADF);
    const int j = file_ops->open_journal(file.dir, file.journal_name, JournalOpen::create);
    if (j < 0) {
        const int error = errno;
        if (error == EEXIST) {
            // Its name taken since step 1 looked: whose it is tells what to do.
            struct stat js {};
            if (file_ops->stat_at(file.dir, file.journal_name, &js) == 0)
                note_journal_owner(file, js);
        }
        if (error == ENOSPC || error == EDQUOT) return {JournalWrite::failed, error, -1};
        return not_made(error);
    }
    std::uint8_t bytes[kJournalSize];
    encode_journal(record, bytes);
    const Written w = write_all(j, bytes, kJournalSize);
    note_write_error(held, w.error);
    Result made = w.done == kJournalSize ? sync_fully(j) : failure(w.error);
    if (made.ok) made = sync_fully(file.dir, false);
    if (made.ok) return {JournalWrite::kept, 0, j};
    file.own_end = end_journal(file, j);
    file_ops->close(j);
    return {JournalWrite::failed, made.error, -1};
}

// Steps 5 to 7: the one write of the 499 bytes, the flush, and the end of
// the journal (open as j, or -1 for a save in place). A write that fails
// half-way puts the bytes it replaced (`before`) back; when that fails too,
// the file may hold a mix of both, and the journal, kept, lets the next load
// put them back. The file is closed.
AreaStatus write_settings(AreaFile& file, const std::uint8_t* bytes, off_t at,
                          const std::uint8_t* before, int j, HeldSignals& held) {
    const int fd = file.fd;
    const Written w = write_all(fd, bytes, kSettingsSize);
    if (w.done < kSettingsSize) {
        note_write_error(held, w.error);
        const bool restored = w.done == 0 || (file_ops->seek(fd, at) == at &&
                                              write_all(fd, before, w.done).done == w.done);
        if (j >= 0) file.own_end.end = JournalEnd::kept;
        if (!restored) return close_with(file, AreaStatus::damaged, w.error);
        // The old bytes back: the journal goes once they are on the disk.
        if (j >= 0 && (w.done == 0 || sync_fully(fd).ok)) file.own_end = end_journal(file, j);
        return close_with(file, AreaStatus::write_failed, w.error);
    }
    // Saved only once the bytes are on the disk and the file closed cleanly;
    // the journal's end is told beside the save, which it cannot undo.
    const Result synced = sync_fully(fd);
    if (!synced.ok) {
        if (j >= 0) file.own_end.end = JournalEnd::kept;  // the next load finds the save finished
        return close_with(file, AreaStatus::not_synced, synced.error);
    }
    if (j >= 0) file.own_end = end_journal(file, j);
    file.fd = -1;
    const Result closed = close_fully(fd);
    return close_with(file, closed.ok ? AreaStatus::ok : AreaStatus::not_synced, closed.error);
}

}  // namespace

const FileOps kPosixFileOps = {
    posix_open_read,      posix_open_update, posix_open_dir, posix_open_journal,
    posix_unlink_journal, posix_truncate,    posix_stat,     posix_stat_name,
    posix_stat_at,        posix_stat_fs,     posix_lock,     ::read,
    posix_seek,           ::write,           posix_sync,     ::close,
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
    file.found_end = JournalGone{};
    file.journal_seen = false;
    file.in_place = false;
    file.unlocked = false;
    file.unlocked_error = 0;
    file.holder = LockHolder{};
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
    AreaStatus locked = lock_within_wait(file, LOCK_SH);
    if (locked == AreaStatus::ok && may_write && journal_there(file))
        locked = lock_within_wait(file, LOCK_EX);
    if (locked != AreaStatus::ok) return locked;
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
    if (!file.unlocked) file_ops->lock(file.fd, LOCK_UN);
    if (!file.keep_open) close_with(file, AreaStatus::ok);

    return decode_area(out, at);
}

AreaStatus decode_area(LoadedArea& out, std::int32_t at) {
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
    file.journal = JournalFound::none;  // the save's first step looks again
    file.fault = JournalFault::none;
    file.found_end = JournalGone{};
    file.own_end = JournalGone{};
    file.holder = LockHolder{};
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
    if (lease_stayed(file.fd)) return lease_held(file, path);
    if (file.fd < 0) return close_with(file, AreaStatus::cannot_open, errno);
    file.writable = true;
    file.reopened = true;
    return AreaStatus::ok;
}

AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings) {
    const int fd = file.fd;
    file.own_end = JournalGone{};
    // The lock keeps two saves from interleaving, and loads from reading
    // half a save: the later save then finds the file changed. It is held
    // until the close.
    const AreaStatus locked = lock_within_wait(file, LOCK_EX);
    if (locked != AreaStatus::ok) return locked;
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
    // puts back is not what was loaded. One that puts nothing back but
    // cannot be removed holds the journal's name.
    const AreaStatus settled = settle_journal(file, true);
    if (settled != AreaStatus::ok) return settled;
    if (file.journal == JournalFound::restored) return close_with(file, AreaStatus::changed);
    if (file.journal != JournalFound::none && still_there(file.found_end))
        return close_with(file, AreaStatus::journal_failed, file.found_end.error);

    std::uint8_t bytes[kSettingsSize];
    encode_settings(settings, bytes);
    const off_t at = static_cast<off_t>(loaded.marker_offset) + static_cast<off_t>(kSettingsAt);
    JournalRecord record;
    journal_record(st, loaded, bytes, record);

    HeldSignals held;
    hold_signals(held);
    AreaStatus status = AreaStatus::write_failed;
    const JournalMade journal = write_journal(file, record, held);
    if (journal.how == JournalWrite::none) {
        file.in_place = true;
        file.in_place_error = journal.error;
    }
    if (journal.how == JournalWrite::failed) {
        status = close_with(file, AreaStatus::write_failed, journal.error);
    } else if (journal.how == JournalWrite::refused) {
        status = close_with(file, AreaStatus::journal_failed, journal.error);
    } else if (file_ops->seek(fd, at) != at) {
        const int error = errno;
        if (journal.fd >= 0) file.own_end = end_journal(file, journal.fd);
        status = close_with(file, AreaStatus::write_failed, error);
    } else {
        status = write_settings(file, bytes, at, now + kSettingsAt, journal.fd, held);
    }
    if (journal.fd >= 0) file_ops->close(journal.fd);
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
