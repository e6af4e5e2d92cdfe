// The journal's bytes: encoding, decoding and the test that one belongs to a
// file.
#include "area/journal.hpp"

#include <cstring>

namespace vz {
namespace {

// Turns a JournalRecord into a fixed-size byte image and back, and judges whether a decoded record
// still matches a file. Bytes read from a journal go through decode_journal first, since only a
// whole result fills the record that journal_fit and journal_bond need. journal_fit compares the
// area's contents, while journal_bond compares inode, stamp and times. The functions keep no state
// between calls and work on the caller's buffers.
constexpr std::size_t kDeviceAt = 4;
constexpr std::size_t kStampAt = 8;
constexpr std::size_t kInodeAt = 12;
constexpr std::size_t kOffsetAt = 20;
constexpr std::size_t kOldAt = 24;
constexpr std::size_t kNewAt = kOldAt + kAreaSize;
constexpr std::size_t kCrcAt = kNewAt + kSettingsSize;
constexpr std::size_t kMagicSize = 4;
static_assert(kCrcAt + 4 == kJournalSize);

// Shifting makes the result independent of the host's byte order: 0x1234 in 4 bytes becomes 34 12
// 00 00. Bits above size bytes are dropped; size must not exceed 8.
void put_le(std::uint8_t* at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* at, std::size_t size) {
    std::uint64_t value = 0;
    // Runs from the last byte down, so 34 12 gives 0x12, then 0x1234.
    for (std::size_t i = size; i-- > 0;) value = value << 8 | at[i];
    return value;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t len) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < len; ++i) {
        crc ^= bytes[i];
        // 0u - (crc & 1u) is all ones when the low bit is set, else zero, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void encode_journal(const JournalRecord& record, std::uint8_t* bytes) {
    std::memcpy(bytes, kJournalMagic, kMagicSize);
    put_le(bytes + kDeviceAt, record.device, 4);
    put_le(bytes + kStampAt, record.stamp, 4);
    put_le(bytes + kInodeAt, record.inode, 8);
    put_le(bytes + kOffsetAt, static_cast<std::uint32_t>(record.area_offset), 4);
    std::memcpy(bytes + kOldAt, record.old_area, kAreaSize);
    std::memcpy(bytes + kNewAt, record.new_settings, kSettingsSize);
    // Comes last because the checksum covers every byte before it.
    put_le(bytes + kCrcAt, crc32(bytes, kCrcAt), 4);
}

JournalKind decode_journal(const std::uint8_t* bytes, std::size_t len, JournalRecord& record) {
    // An overlong file shows only if the caller tries to read more than kJournalSize bytes.
    if (len > kJournalSize) return JournalKind::foreign;
    // A journal's first sector may never reach the disk when the power
    // fails before its flush, and then reads as zeros.
    const std::size_t magic = len < kMagicSize ? len : kMagicSize;
    static constexpr std::uint8_t kZeros[kMagicSize] = {};
    if (len == 0) return JournalKind::torn;
    // Compares just the bytes present: "VZ" alone goes on to be torn, "VX" is foreign.
    if (std::memcmp(bytes, kJournalMagic, magic) != 0 && std::memcmp(bytes, kZeros, magic) != 0)
        return JournalKind::foreign;
    // The length test must come first, as the checksum is read from the image's end. Zeros in
    // place of the magic end here as torn, even at full length.
    if (len < kJournalSize || std::memcmp(bytes, kJournalMagic, kMagicSize) != 0 ||
        get_le(bytes + kCrcAt, 4) != crc32(bytes, kCrcAt))
        return JournalKind::torn;
    record.device = static_cast<std::uint32_t>(get_le(bytes + kDeviceAt, 4));
    record.stamp = static_cast<std::uint32_t>(get_le(bytes + kStampAt, 4));
    record.inode = get_le(bytes + kInodeAt, 8);
    record.area_offset = static_cast<std::int32_t>(get_le(bytes + kOffsetAt, 4));
    std::memcpy(record.old_area, bytes + kOldAt, kAreaSize);
    std::memcpy(record.new_settings, bytes + kNewAt, kSettingsSize);
    return JournalKind::whole;
}

JournalFit journal_fit(const JournalRecord& record, std::int32_t found_at,
                       const std::uint8_t* area) {
    // Rejects -1 (no marker found) even if the record holds -1 too, before area is read.
    if (record.area_offset != found_at || found_at < 0 || found_at > kMaxMarkerOffset)
        return JournalFit::other_offset;
    if (std::memcmp(area, record.old_area, kSettingsAt) != 0 ||
        std::memcmp(area, kMarker, kMarkerSize) != 0 ||
        std::memcmp(area + kMarkerSize, kSupportedVersion, kVersionSize) != 0)
        return JournalFit::other_version;
    bool all_new = true;
    for (std::size_t i = kSettingsAt; i < kAreaSize; ++i) {
        const std::uint8_t now = area[i], next = record.new_settings[i - kSettingsAt];
        // With old 07 and new 1F, a 20 fails. Old and new bytes may mix in any order; where both
        // are equal the byte counts as new, so a save that changed nothing is finished.
        if (now != record.old_area[i] && now != next) return JournalFit::other_bytes;
        all_new = all_new && now == next;
    }
    return all_new ? JournalFit::finished : JournalFit::interrupted;
}

std::uint32_t journal_stamp(std::int64_t size, const struct timespec& modified) {
    // Packed by hand so that no struct padding enters the checksum.
    std::uint8_t bytes[8 + 8 + 4];
    put_le(bytes, static_cast<std::uint64_t>(size), 8);
    put_le(bytes + 8, static_cast<std::uint64_t>(modified.tv_sec), 8);
    put_le(bytes + 16, static_cast<std::uint64_t>(modified.tv_nsec), 4);
    const std::uint32_t stamp = crc32(bytes, sizeof bytes);
    return stamp != 0 ? stamp : 1;  // 0 stands for none
}

JournalBond journal_bond(const JournalRecord& record, const JournalTarget& file,
                         const struct timespec& journal_changed) {
    // A differing device number proves nothing here, so the stamp and times decide.
    if (file.inodes_kept && record.device == static_cast<std::uint32_t>(file.device) &&
        record.inode != file.inode)
        return JournalBond::other_file;
    // Not written since the journal was made: nothing later to undo.
    if (record.stamp != 0 && record.stamp == journal_stamp(file.size, file.modified))
        return JournalBond::own;
    // Written since: by this journal's save, whose write follows the
    // journal's last change, unless the journal was moved or linked after
    // that write. Times of the same clock tick are equal; the doubt goes to
    // the journal.
    const bool changed_after = journal_changed.tv_sec != file.modified.tv_sec
                                   ? journal_changed.tv_sec > file.modified.tv_sec
                                   : journal_changed.tv_nsec > file.modified.tv_nsec;
    // With the file modified at 100 s 500 ns, a journal changed at 100 s 501 ns is stale, one at
    // 500 ns is own.
    return changed_after ? JournalBond::stale : JournalBond::own;
}

}  // namespace vz
