// Moving the variable area between a file and the record. The core that the
// dialogue and the settings program share: it prints nothing and ends
// nothing, it says what it found, and each program turns that into its own
// words and exit status.
//
// A load and a save each come in two steps, open and then read or write, so
// that a caller can report between them (the dialogue's "Reading ..." and
// "Modifying ..." lines stand there). The read and write steps always close
// the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>

#include "area/variable_area.hpp"

namespace vz {

enum class AreaStatus : std::uint8_t {
    ok,
    cannot_open,    // the open failed (the error says why)
    not_regular,    // opened, but not a regular file
    read_failed,    // a read error before the area was found whole
    no_area,        // no marker up to 19900, or its area runs past the file's data
    other_version,  // the version is not 1.10
    changed,        // not the file, or not the same file's state, that was loaded
    in_use,         // another program held its lock on the file for the whole wait
    write_failed,   // nothing written, or the old bytes put back: the file as it was
    damaged,        // a write failed and the old bytes could not be put back
    not_synced,     // all 499 bytes written, but the flush to disk or the close failed
};

// What identifies the file and its state: another file, or any change to
// it (in the area or not), gives another identity. Change and status-change
// times are kept to the nanosecond.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
    struct timespec status_changed;
};

// What a load found: the settings, where they were, the version text, and
// the file's identity and its 507 area bytes as read, against which a save
// checks that the file is still the one that was loaded.
struct LoadedArea {
    VariableArea settings;
    std::int32_t marker_offset;
    char version[kVersionSize + 1];
    std::uint8_t bytes[kAreaSize];
    FileIdentity identity;
};

// A file open between the two steps of a load or a save, with the identity
// its open found, and the system's error (errno) of the step that failed;
// 0 when the failure has none (a write of no bytes, a file not regular).
struct AreaFile {
    int fd = -1;
    FileIdentity identity{};
    int error = 0;
};

// How long a save waits for another program's lock on the file.
inline constexpr int kLockWaitMs = 5000;

// Opens path (host encoding) for reading: ok, cannot_open or not_regular.
AreaStatus open_for_load(const char* path, AreaFile& file);

// Reads the open file, finds and checks the area and decodes it into out:
// ok, read_failed, no_area or other_version (out.version then holds the
// version text).
AreaStatus read_area(AreaFile& file, LoadedArea& out);

// Opens path for update: ok or cannot_open.
AreaStatus open_for_save(const char* path, AreaFile& file);

// Writes the 499 settings bytes at the loaded offset, once the file has been
// locked (waiting up to kLockWaitMs for another program's lock) and found to
// be the loaded one in the state it was loaded in: ok, in_use or changed
// (nothing written), write_failed (the file as it was), damaged or
// not_synced. The ending signals wait until the file is closed, and a
// file-size limit makes the write fail rather than end the process, so a
// save is never cut in two.
AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings);

// Both steps at once; `error`, when given, receives the failed step's errno.
AreaStatus load_area(const char* path, LoadedArea& out, int* error = nullptr);
AreaStatus save_area(const char* path, const LoadedArea& loaded, const VariableArea& settings,
                     int* error = nullptr);

}  // namespace vz
