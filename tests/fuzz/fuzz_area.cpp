// Fuzzes the marker search and the settings round trip with arbitrary file
// contents.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "area/variable_area.hpp"

using namespace vz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int32_t offset = find_variable_area(data, size);

    // The same rule, written plainly: the first marker in the first 20000
    // bytes, accepted up to 19900 when its whole area lies in the data.
    const std::size_t seen = std::min(size, kFileBufferSize);
    const std::uint8_t* end = data + seen;
    const std::uint8_t* first = std::search(data, end, kMarker, kMarker + kMarkerSize);
    std::int32_t expected = -1;
    if (first != end) {
        const std::size_t at = static_cast<std::size_t>(first - data);
        if (at <= static_cast<std::size_t>(kMaxMarkerOffset) && at + kAreaSize <= size)
            expected = static_cast<std::int32_t>(at);
    }
    if (offset != expected) std::abort();

    if (offset >= 0) {
        VariableArea area;
        std::memset(&area, 0xA5, sizeof area);
        decode_settings(data + offset + kMarkerSize + kVersionSize, area);
        std::uint8_t again[kSettingsSize];
        encode_settings(area, again);
        if (std::memcmp(again, data + offset + kMarkerSize + kVersionSize, kSettingsSize) != 0)
            std::abort();
    }
    return 0;
}
