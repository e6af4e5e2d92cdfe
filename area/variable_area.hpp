// The help program's variable area: the settings block inside its
// executable, the in-memory record of it, and moving it between the two.
//
// On disk, from the marker's first byte:
//   0    4  marker "hElP"
//   4    4  version, "1.10"
//   8    8  eight colour attributes
//   16  13  shell program name        29  13  help file name
//   42   2  hot key, little-endian    44   1  printer setup count
//   45  21  printer name              66 231  11 printer menu entries
//   297 210 10 printer setup strings  (ends at 507)
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/pc/keyboard.hpp"

namespace vz {

inline constexpr std::size_t kMarkerSize = 4;
inline constexpr std::size_t kVersionSize = 4;
inline constexpr std::size_t kSettingsSize = 499;
inline constexpr std::size_t kAreaSize = kMarkerSize + kVersionSize + kSettingsSize;  // 507
// Where the settings start within the area, after the marker and version.
inline constexpr std::size_t kSettingsAt = kMarkerSize + kVersionSize;
inline constexpr std::size_t kFileBufferSize = 20000;
inline constexpr std::int32_t kMaxMarkerOffset = 19900;
inline constexpr std::size_t kTargetPathSize = 80;
inline constexpr std::size_t kNameFieldSize = 13;
inline constexpr std::size_t kNameMax = kNameFieldSize - 1;  // a name's characters
inline constexpr std::size_t kPrinterNameSize = 21;
inline constexpr std::size_t kMenuEntrySize = 21;
inline constexpr std::size_t kMenuEntryCount = 11;
inline constexpr std::size_t kSetupStringCount = 10;
inline constexpr std::size_t kSetupCodesMax = 20;
inline constexpr char kMarker[] = "hElP";
inline constexpr char kSupportedVersion[] = "1.10";

// A printer setup string: a count byte, then up to 20 codes.
struct SetupString {
    std::uint8_t count;
    std::uint8_t codes[kSetupCodesMax];
};
static_assert(sizeof(SetupString) == 21);

struct VariableArea {
    std::uint8_t help_screen_attr;
    std::uint8_t help_highlight_attr;
    std::uint8_t menu_border_attr;
    std::uint8_t menu_text_attr;
    std::uint8_t menu_highlight_attr;
    std::uint8_t chart_text_attr;
    std::uint8_t chart_chars_attr;
    std::uint8_t chart_border_attr;
    char shell_program[kNameFieldSize];
    char help_file[kNameFieldSize];
    KeyCode hot_key;
    std::uint8_t setup_count;
    char printer_name[kPrinterNameSize];
    char menu_entries[kMenuEntryCount][kMenuEntrySize];
    SetupString setup_strings[kSetupStringCount];
};

// The run's one record and its two run values, zero at start.
extern VariableArea variable_area;
extern char target_path[kTargetPathSize];
extern std::int32_t marker_offset;

// The 499 settings bytes to and from the record, field by field in file order.
void decode_settings(const std::uint8_t* bytes, VariableArea& area);
void encode_settings(const VariableArea& area, std::uint8_t* bytes);

// The first marker among the first 20000 bytes of data, if it lies at an
// offset up to 19900; -1 otherwise.
std::int32_t find_marker(const std::uint8_t* data, std::size_t len);

// Where the variable area starts in data: the first marker, as find_marker
// finds it, when the whole area lies within data; -1 otherwise.
std::int32_t find_variable_area(const std::uint8_t* data, std::size_t len);

}  // namespace vz
