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

#include "area/variable_area.hpp"

namespace vz {

enum class AreaStatus : std::uint8_t {
    ok,
    cannot_open,    // missing, not permitted, or not a regular file
    no_area,        // no marker up to 19900, or its area runs past the file's data
    other_version,  // the version is not 1.10
    changed,        // not the file, or not the bytes, that were loaded
    write_failed,   // a write, the flush to disk or the close failed
};

// What a load found: the settings, where they were, the version text, and
// the file's identity and its 507 area bytes as read, against which a save
// checks that the file is still the one that was loaded.
struct LoadedArea {
    VariableArea settings;
    std::int32_t marker_offset;
    char version[kVersionSize + 1];
    std::uint8_t bytes[kAreaSize];
    dev_t device;
    ino_t inode;
};

// A file open between the two steps of a load or a save, with the identity
// its open found.
struct AreaFile {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens path (host encoding) for reading: ok or cannot_open.
AreaStatus open_for_load(const char* path, AreaFile& file);

// Reads the open file, finds and checks the area and decodes it into out:
// ok, no_area or other_version (out.version then holds the version text).
AreaStatus read_area(AreaFile& file, LoadedArea& out);

// Opens path for update: ok or cannot_open.
AreaStatus open_for_save(const char* path, AreaFile& file);

// Writes the 499 settings bytes at the loaded offset, once the file has been
// locked and found to be the loaded one with the loaded bytes: ok, changed
// (nothing written) or write_failed (the file as it was, or wholly saved when
// only the flush or the close failed). The ending signals wait until the
// file is closed, so a save is never cut in two.
AreaStatus write_area(AreaFile& file, const LoadedArea& loaded, const VariableArea& settings);

// Both steps at once.
AreaStatus load_area(const char* path, LoadedArea& out);
AreaStatus save_area(const char* path, const LoadedArea& loaded, const VariableArea& settings);

}  // namespace vz
