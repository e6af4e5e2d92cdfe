// The rollback journal of a save: the area's old bytes and the new settings,
// kept in a small file beside the target while the 499 bytes are written in
// place, so that a run that dies mid-write (a SIGKILL, a power cut) leaves
// enough behind for the next load to put the old bytes back.
//
// Its bytes, integers little-endian:
//   0     4  magic "VZJ1"
//   4     4  device of the target (st_dev) when the journal was written
//   8     4  the target's stamp before the save: a CRC-32 of its size and
//            modification time (journal_stamp), never 0; 0 in the journals
//            of earlier versions, which gave the device 8 bytes, whose upper
//            half a Linux device number never uses
//   12    8  inode of the target (st_ino) when the journal was written
//   20    4  the area's offset in the target (the marker's offset)
//   24  507  the area's bytes before the save, marker and version included
//   531 499  the settings bytes the save writes
//   1030  4  CRC-32 (IEEE) of bytes 0 to 1029
//
// Its content ties a journal to a file (journal_fit); its device, inode and
// stamp, with the journal's own change time, tie it to this file and to the
// save that wrote it (journal_bond). The rules that decide whether a journal
// is this program's, and the order of the save's writes and flushes, stand
// beside the code that follows them, in area/area_file.cpp.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "area/variable_area.hpp"

namespace vz {

inline constexpr char kJournalMagic[] = "VZJ1";
inline constexpr std::size_t kJournalSize =
    4 + 4 + 4 + 8 + 4 + kAreaSize + kSettingsSize + 4;  // 1034
// The journal of FILE is FILE followed by this, in FILE's directory (FILE
// with its symbolic links resolved).
inline constexpr char kJournalSuffix[] = ".vzj";

struct JournalRecord {
    std::uint32_t device;  // the low 32 bits of st_dev, all that Linux uses
    std::uint32_t stamp;   // 0: none kept (an earlier version's journal)
    std::uint64_t inode;
    std::int32_t area_offset;
    std::uint8_t old_area[kAreaSize];
    std::uint8_t new_settings[kSettingsSize];
};

enum class JournalKind : std::uint8_t {
    whole,    // every byte there and its checksum right
    torn,     // cut short, or a sector lost: never flushed, so its save never touched the file
    foreign,  // not a journal this program wrote: longer than one, or another magic
};

void encode_journal(const JournalRecord& record, std::uint8_t* bytes);  // kJournalSize bytes

// What len bytes read from a journal file are; `record` is filled when
// whole. Torn: at most a journal's length, beginning with the magic or with
// zeros (a first sector the disk never got), and not whole.
JournalKind decode_journal(const std::uint8_t* bytes, std::size_t len, JournalRecord& record);

// How a whole journal meets the file whose first marker is at `found_at`
// and whose area there now holds `area` (kAreaSize bytes).
enum class JournalFit : std::uint8_t {
    other_offset,   // the journal's area is not the one the file's load finds
    other_version,  // the marker and version there are not the journal's, or not 1.10
    other_bytes,    // a settings byte that is neither the old one nor the new one
    interrupted,    // every settings byte old or new, not all new: put the old ones back
    finished,       // every settings byte the new one: the save was complete
};
JournalFit journal_fit(const JournalRecord& record, std::int32_t found_at,
                       const std::uint8_t* area);

// The stamp of a file's state: its size and modification time. A save
// keeps the one from before its write; a file with that stamp still has not
// been written since.
std::uint32_t journal_stamp(std::int64_t size, const struct timespec& modified);

// The file a whole journal is held against, as it is now.
struct JournalTarget {
    std::uint64_t device;
    std::uint64_t inode;
    // Its file system keeps inode numbers on the disk. FAT, exFAT and most
    // FUSE drivers number files afresh at each mount.
    bool inodes_kept;
    std::int64_t size;
    struct timespec modified;
};

// Whether a journal belongs to this file and to its last save, given the
// journal's own status-change time (which every rename and link moves on,
// and which no one can set back).
enum class JournalBond : std::uint8_t {
    own,         // this file's, and its save the last to write the file
    other_file,  // another file's: the same device, another inode (a remount changes the
                 // device, never the inode)
    stale,       // moved or linked after the file was last written, which happened after the
                 // journal's save began: an earlier save's journal, put back
};
JournalBond journal_bond(const JournalRecord& record, const JournalTarget& file,
                         const struct timespec& journal_changed);

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t len);

}  // namespace vz
