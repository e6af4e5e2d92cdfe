// The rollback journal of a save: the area's old bytes and the new settings,
// kept in a small file beside the target while the 499 bytes are written in
// place, so that a run that dies mid-write (a SIGKILL, a power cut) leaves
// enough behind for the next load to put the old bytes back.
//
// Its bytes, integers little-endian:
//   0     4  magic "VZJ1"
//   4     8  device of the target (st_dev)
//   12    8  inode of the target (st_ino)
//   20    4  the area's offset in the target (the marker's offset)
//   24  507  the area's bytes before the save, marker and version included
//   531 499  the settings bytes the save writes
//   1030  4  CRC-32 (IEEE) of bytes 0 to 1029
#pragma once

#include <cstddef>
#include <cstdint>

#include "area/variable_area.hpp"

namespace vz {

inline constexpr char kJournalMagic[] = "VZJ1";
inline constexpr std::size_t kJournalSize = 4 + 8 + 8 + 4 + kAreaSize + kSettingsSize + 4;  // 1034
// The journal of FILE is FILE followed by this, in FILE's directory.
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
    partial,  // cut short or torn: a save that died before touching its file
    foreign,  // not a journal this program wrote
};

void encode_journal(const JournalRecord& record, std::uint8_t* bytes);  // kJournalSize bytes

// What len bytes read from a journal file are; `record` is filled when whole.
JournalKind decode_journal(const std::uint8_t* bytes, std::size_t len, JournalRecord& record);

// Whether a whole journal belongs to the file with this device and inode
// whose area, at the journal's offset, now holds `area` (kAreaSize bytes):
// the marker and version as before, every settings byte either old or new.
bool journal_fits(const JournalRecord& record, std::uint64_t device, std::uint64_t inode,
                  const std::uint8_t* area);

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t len);

}  // namespace vz
