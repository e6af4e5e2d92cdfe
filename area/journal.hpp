// The rollback journal of a save: the area's old bytes and the new settings,
// kept in a small file beside the target while the 499 bytes are written in
// place, so that a run that dies mid-write (a SIGKILL, a power cut) leaves
// enough behind for the next load to put the old bytes back.
//
// Its bytes, integers little-endian:
//   0     4  magic "VZJ1"
//   4     8  device of the target (st_dev) when the journal was written
//   12    8  inode of the target (st_ino) when the journal was written
//   20    4  the area's offset in the target (the marker's offset)
//   24  507  the area's bytes before the save, marker and version included
//   531 499  the settings bytes the save writes
//   1030  4  CRC-32 (IEEE) of bytes 0 to 1029
//
// The device and inode are kept for whoever looks at a journal; they decide
// nothing, since a remount (another loop device, a USB stick, LVM, FUSE)
// changes them exactly when a journal is needed. What ties a journal to a
// file is its content: see journal_fit. The rules that decide whether a
// journal is this program's, and the order of the save's writes and
// flushes, stand beside the code that follows them, in area/area_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "area/variable_area.hpp"

namespace vz {

inline constexpr char kJournalMagic[] = "VZJ1";
inline constexpr std::size_t kJournalSize = 4 + 8 + 8 + 4 + kAreaSize + kSettingsSize + 4;  // 1034
// The journal of FILE is FILE followed by this, in FILE's directory (FILE
// with its symbolic links resolved).
inline constexpr char kJournalSuffix[] = ".vzj";

struct JournalRecord {
    std::uint64_t device;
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

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t len);

}  // namespace vz
