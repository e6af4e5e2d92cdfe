/*
 * Copies the settings bytes to and from a record, and finds the area that holds them in a file's
 * data. Decoding and encoding walk one shared field list, so the two cannot differ in order or
 * width. The hot key's bytes are only stepped over in that walk, and each direction then moves
 * them itself, low byte first. The search takes the first marker, then checks that a whole area
 * follows it.
 */
#include "area/variable_area.hpp"

#include <cstring>

namespace vz {

VariableArea variable_area;
char target_path[kTargetPathSize];
std::int32_t marker_offset;

namespace {

// The order of the fields in the file, shared by decoding and encoding.
template <typename Area, typename Visit>
void visit_fields(Area& a, Visit&& visit) {
    visit(&a.help_screen_attr, 1);
    visit(&a.help_highlight_attr, 1);
    visit(&a.menu_border_attr, 1);
    visit(&a.menu_text_attr, 1);
    visit(&a.menu_highlight_attr, 1);
    visit(&a.chart_text_attr, 1);
    visit(&a.chart_chars_attr, 1);
    visit(&a.chart_border_attr, 1);
    visit(a.shell_program, kNameFieldSize);
    visit(a.help_file, kNameFieldSize);
    visit(nullptr, 2);  // hot_key: a number, handled by the caller
    visit(&a.setup_count, 1);
    visit(a.printer_name, kPrinterNameSize);
    for (auto& entry : a.menu_entries) visit(entry, kMenuEntrySize);
    for (auto& s : a.setup_strings) visit(&s, sizeof s);
}

// The eight attributes and two 13-byte names come before it: 8 + 13 + 13 = 34.
constexpr std::size_t kHotKeyOffset = 42 - 8;  // within the settings bytes

}  // namespace

void decode_settings(const std::uint8_t* bytes, VariableArea& area) {
    std::size_t at = 0;
    visit_fields(area, [&](void* field, std::size_t n) {
        // A null field copies nothing, but the position still moves on, which keeps later fields
        // in place.
        if (field != nullptr) std::memcpy(field, bytes + at, n);
        at += n;
    });
    area.hot_key = static_cast<KeyCode>(bytes[kHotKeyOffset] + 256u * bytes[kHotKeyOffset + 1]);
}

void encode_settings(const VariableArea& area, std::uint8_t* bytes) {
    std::size_t at = 0;
    visit_fields(area, [&](const void* field, std::size_t n) {
        if (field != nullptr) std::memcpy(bytes + at, field, n);
        at += n;
    });
    bytes[kHotKeyOffset] = static_cast<std::uint8_t>(area.hot_key & 0xFF);
    bytes[kHotKeyOffset + 1] = static_cast<std::uint8_t>(area.hot_key >> 8);
}

std::int32_t find_marker(const std::uint8_t* data, std::size_t len) {
    if (len > kFileBufferSize) len = kFileBufferSize;
    // Adding on the left keeps a len under 4 from wrapping round, as len - kMarkerSize would.
    for (std::size_t i = 0; i + kMarkerSize <= len; ++i) {
        if (std::memcmp(data + i, kMarker, kMarkerSize) != 0) continue;
        // Only the first marker counts.
        return i > static_cast<std::size_t>(kMaxMarkerOffset) ? -1 : static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t find_variable_area(const std::uint8_t* data, std::size_t len) {
    const std::int32_t at = find_marker(data, len);
    // The sign is tested first: -1 cast to size_t plus 507 wraps to 506 and could pass. len is the
    // full length, since an area at 19900 ends at 20407, beyond the search window.
    if (at < 0 || static_cast<std::size_t>(at) + kAreaSize > len) return -1;
    return at;
}

}  // namespace vz
