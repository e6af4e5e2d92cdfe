// Moving the variable area between a file and the record. The core that the
// dialogue and the settings program share: it prints nothing and ends
// nothing, it says what it found, and each program turns that into its own
// words and exit status.
//
// A load and a save each come in two steps, open and then read or write, so
// that a caller can report between them (the dialogue's "Reading ..." and
// "Modifying ..." lines stand there). A load for update keeps the file open
// from its open to the save, so that the file saved is the file loaded; every
// other step that fails, and every read that does not keep it, closes it.
//
// A save writes a journal beside the file first (area/journal.hpp); a load
// that finds one left by a run that died mid-save puts the old bytes back
// before it reads. The journal's protocol (the order of writes and flushes,
// and what makes a journal trusted) is written out in area/area_file.cpp.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>

#include "area/journal.hpp"
#include "area/variable_area.hpp"

namespace vz {

enum class AreaStatus : std::uint8_t {
    ok,
    cannot_open,      // the open failed (the error says why)
    not_regular,      // opened, but not a regular file
    read_failed,      // a read error before the area was found whole
    no_area,          // no marker up to 19900, or its area runs past the file's data
    other_version,    // the version is not 1.10
    changed,          // not the file, or not the same file's state, that was loaded
    in_use,           // another program held its lock, or a lease, for the whole wait
                      // (`holder` names it where the system tells)
    lock_failed,      // the lock could not be taken, for a reason of the system's (the error
                      // says why) other than a file system that takes none: nothing written
    journal_foreign,  // a journal beside the file that is not its own (`fault` says why):
                      // left, nothing written
    journal_failed,   // the journal could not be read, made, flushed or removed (the error
                      // says why; EEXIST: its name was taken since the check): nothing written
    linked,           // the file has more than one name (hard links): not saved
    is_journal,       // the file is itself a journal (by its name or its bytes): never configured
    write_failed,     // nothing written, or the old bytes put back: the file as it was
    damaged,          // a write failed and the old bytes could not be put back
    not_synced,       // all 499 bytes written, but the flush to disk or the close failed
};

// What identifies the file and its state: another file, or any change to
// it (in the area or not), gives another identity. Change and status-change
// times are kept to the nanosecond.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    mode_t mode;
    uid_t owner;
    gid_t group;
    off_t size;
    struct timespec modified;
    struct timespec status_changed;
};

// What a load found: the settings, where they were, the version text, and
// the file's identity, every byte it read (the search window, and the 507
// area bytes), against which a save checks that the file is still the one
// that was loaded.
struct LoadedArea {
    VariableArea settings;
    std::int32_t marker_offset;
    char version[kVersionSize + 1];
    std::uint8_t bytes[kAreaSize];
    std::uint8_t window[kFileBufferSize];
    std::size_t window_len;
    FileIdentity identity;
};

enum class LoadMode : std::uint8_t {
    update,  // open for update where the file may be written, and kept open for the save
    show,    // read only; opened for update only to put an interrupted save's bytes back
    look,    // never written: an interrupted save's old bytes are read, not put back
};

// What a load (or a save's first step) found beside the file.
enum class JournalFound : std::uint8_t {
    none,      // no journal there
    torn,      // one that a save never finished writing (empty, zeros, cut short, a wrong
               // checksum): its save never touched the file; removed where the file may be
               // written (`found_end` says how that went)
    finished,  // one whose save had finished (the file holds every new byte): the file
               // flushed, the journal removed, nothing put back
    restored,  // an interrupted save's old bytes put back and flushed, its journal removed
    pending,   // one that fits, left: the file cannot be written (or the load only looks),
               // so the load read the journal's old bytes in place of the area's
};

// Why a journal beside the file is not trusted: nothing is written then.
enum class JournalFault : std::uint8_t {
    none,
    link,           // a symbolic link
    not_regular,    // not a regular file
    other_names,    // it has more than one name (a hard link)
    other_owner,    // owned by neither the running user nor the file's owner
    writable,       // writable by its group or by others
    not_journal,    // longer than a journal, or not one
    other_file,     // written for another file: the same device, another inode
    other_offset,   // for another area than the first one the file holds
    other_version,  // the marker and version there are not the journal's
    other_bytes,    // the area holds bytes that are neither its old ones nor its new ones
    stale,          // moved or linked after the file's last write: an earlier save's
};

// What became of a journal that had to go.
enum class JournalEnd : std::uint8_t {
    removed,      // emptied (where it could be) and removed; or none to remove
    kept,         // left on purpose: a look writes nothing, or its old bytes are still needed
    gone,         // its name held nothing by then: moved away by someone (`error`: ENOENT)
    elsewhere,    // its name was removed, but the journal lives on under another name that
                  // someone moved or linked it to
    not_removed,  // the removal failed (`error` says why)
};

struct JournalGone {
    JournalEnd end = JournalEnd::removed;
    int error = 0;
    // Its bytes were cut to none through its own descriptor first, so that
    // no other name it may have can ever put anything back.
    bool emptied = false;
};

// Who holds a lock or a lease on the file, as the system tells it
// (/proc/locks, /proc/PID/comm): the first holder that is not this process.
struct LockHolder {
    bool found = false;  // the system listed one
    pid_t pid = 0;       // 0: not told (one in another pid namespace)
    char name[16] = {};  // its command name; empty when not told
    bool lease = false;  // a lease (as file servers take them), not a lock
};

// A file open between the steps of a load and a save: the descriptor, the
// directory its journal goes in (the file's own, with symbolic links
// resolved; -1: none can be kept, `dir_error` says why), the names there,
// the identity its open found, what became of a journal, and the system's
// error (errno) of the step that failed; 0 when the failure has none (a
// write of no bytes, a file not regular).
struct AreaFile {
    int fd = -1;
    const char* path = nullptr;  // the name the descriptor is saved under
    bool writable = false;
    bool keep_open = false;
    bool reopened = false;  // opened for update by the save, after a load that read only
    int dir = -1;
    int dir_error = 0;
    char file_name[NAME_MAX + 1] = {};     // the file's name in dir
    char journal_name[NAME_MAX + 1] = {};  // the journal's name in dir
    // The journal as a user would name it: the name given followed by the
    // suffix when the name given is no symbolic link (`journal_as_given`),
    // else its full name beside the file the link resolves to.
    char journal_shown[PATH_MAX + sizeof kJournalSuffix] = {};
    bool journal_as_given = true;
    JournalFound journal = JournalFound::none;
    JournalFault fault = JournalFault::none;
    JournalGone found_end{};  // of the journal that `journal` names, where it had to go
    JournalRecord pending{};
    // The journal's owner, and whether the running user may remove it (a
    // sticky directory lets only the journal's owner and its own), once its
    // name was looked at (`journal_seen`).
    bool journal_seen = false;
    uid_t journal_owner = 0;
    bool journal_removable = true;
    FileIdentity identity{};
    // The save went in place without a journal, for the reason in
    // `in_place_error`: the directory takes no new file (read-only), or the
    // journal's name would be too long.
    bool in_place = false;
    int in_place_error = 0;
    // The save's own journal at its end: removed, or what else became of
    // it (told with the save, which stands once every new byte is flushed).
    JournalGone own_end{};
    // The file system takes no locks (`unlocked_error`: ENOLCK, EINVAL):
    // the load or the save went on without one, guarded by its checks alone.
    bool unlocked = false;
    int unlocked_error = 0;
    LockHolder holder{};  // for in_use
    int error = 0;
};

// How long a load or a save waits for another program's lock on the file,
// or for a lease on it to be given back.
inline constexpr int kLockWaitMs = 5000;

// Opens path (host encoding) for a load, takes the shared lock (waiting up
// to kLockWaitMs for a save in progress) and deals with a journal beside it:
// ok, cannot_open, not_regular, in_use, is_journal (by its name),
// journal_foreign (`fault` says why), journal_failed (an error reading the
// journal, or flushing the file a finished save's journal leaves), lock_failed,
// changed (the name no longer names the file opened), or write_failed when
// an interrupted save's bytes could not be put back (its journal kept). A
// journal that puts nothing back and cannot be removed is said in
// `found_end`, and the load goes on.
AreaStatus open_for_load(const char* path, AreaFile& file, LoadMode mode = LoadMode::show);

// Reads the open file, finds and checks the area and decodes it into out:
// ok, read_failed, is_journal (it holds a journal's bytes), no_area or
// other_version (out.version then holds the version text). The lock is given back; a file loaded
// for update stays open for the save.
AreaStatus read_area(AreaFile& file, LoadedArea& out);

// The last step of every load, wherever its bytes came from: the area whose
// 507 bytes out.bytes holds, found at offset `at`, taken into out (the
// offset, the version, and for version 1.10 the settings): ok or
// other_version.
AreaStatus decode_area(LoadedArea& out, std::int32_t at);

// Opens path for update, unless the load kept it open so: ok, cannot_open
// (also when the name is gone) or in_use (a lease held elsewhere for the
// whole wait). path must last until write_area, which refuses the save
// (changed) when the name refers to another file by then.
AreaStatus open_for_save(const char* path, AreaFile& file);

// Writes the 499 settings bytes at the loaded offset, once the file has been
// locked (waiting up to kLockWaitMs for another program's lock) and found to
// be the loaded one in the state it was loaded in (its identity, and every
// byte the load read): ok, in_use, lock_failed, changed, linked,
// journal_foreign or journal_failed (nothing written), write_failed (the
// file as it was), damaged or not_synced. The journal is written and flushed
// before the file is touched and emptied and removed after the file's flush,
// with what became of it in `own_end` (ok stands whatever it says); where
// none can be kept (a read-only directory, a name too long) the save goes
// in place and says so in `in_place`; every signal that can be held waits from the
// first byte written until the file is closed, and a file-size limit makes
// the write fail rather than end the process, so a save is never cut in two.
AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings);

// Closes what the file still has open.
void close_area_file(AreaFile& file);

// Both steps at once (a load for showing, closed after the read); `error`,
// when given, receives the failed step's errno.
AreaStatus load_area(const char* path, LoadedArea& out, int* error = nullptr);
AreaStatus save_area(const char* path, const LoadedArea& loaded, const VariableArea& settings,
                     int* error = nullptr);

}  // namespace vz
