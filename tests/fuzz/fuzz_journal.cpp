// Fuzzes the journal's decoding with arbitrary file contents: what decodes
// whole encodes back to the same bytes, and a journal always fits the area
// it keeps as old.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "area/journal.hpp"

using namespace vz;

namespace {

void check_whole(const JournalRecord& record, const std::uint8_t* bytes) {
    std::uint8_t again[kJournalSize];
    encode_journal(record, again);
    if (std::memcmp(again, bytes, kJournalSize) != 0) std::abort();
    const bool in_range = record.area_offset >= 0 && record.area_offset <= kMaxMarkerOffset;
    if (journal_fits(record, record.device, record.inode, record.old_area) != in_range)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JournalRecord record;
    // The bytes as they are, and, when they have a journal's length and
    // magic, with their checksum made right, so the whole case is reached.
    if (decode_journal(data, size, record) == JournalKind::whole) check_whole(record, data);
    if (size != kJournalSize || std::memcmp(data, kJournalMagic, 4) != 0) return 0;
    std::uint8_t bytes[kJournalSize];
    std::memcpy(bytes, data, kJournalSize);
    const std::uint32_t crc = crc32(bytes, kJournalSize - 4);
    for (int i = 0; i < 4; ++i)
        bytes[kJournalSize - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    if (decode_journal(bytes, kJournalSize, record) != JournalKind::whole) std::abort();
    check_whole(record, bytes);
    return 0;
}
