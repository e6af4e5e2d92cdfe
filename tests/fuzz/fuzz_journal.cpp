// Fuzzes the journal's decoding with arbitrary file contents: what decodes
// whole encodes back to the same bytes, and a journal fits the area it keeps
// as old whenever that area is one this program saves.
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
    // Its own old area, where the journal says it is, is an interrupted save
    // (or a finished one, when the new bytes are the old) exactly when that
    // area is a marker and version 1.10 at a marker offset.
    const bool in_range = record.area_offset >= 0 && record.area_offset <= kMaxMarkerOffset;
    const bool supported = std::memcmp(record.old_area, "hElP1.10", kSettingsAt) == 0;
    const JournalFit fit = journal_fit(record, record.area_offset, record.old_area);
    const bool fits = fit == JournalFit::interrupted || fit == JournalFit::finished;
    if (fits != (in_range && supported)) std::abort();
    if (fits &&
        (fit == JournalFit::finished) !=
            (std::memcmp(record.old_area + kSettingsAt, record.new_settings, kSettingsSize) == 0))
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
