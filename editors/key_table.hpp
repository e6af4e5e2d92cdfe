// The 144 keys that may serve as the hot key, and their names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/console.hpp"

namespace vz {

inline constexpr std::size_t kKeyCount = 144;
inline constexpr std::size_t kKeyNameSize = 10;
inline constexpr std::size_t kUnknownKeyIndex = kKeyCount;

extern const std::array<KeyCode, kKeyCount> key_codes;
extern const char key_names[kKeyCount + 1][kKeyNameSize];

// Index of the first entry of key_codes equal to code; kUnknownKeyIndex when
// there is none.
std::size_t lookup_key(KeyCode code);

// Index of the entry whose name is exactly name ("F9", "Alt h", "Ctrl F5",
// "Shift a"); kUnknownKeyIndex when none is ("Unknown" included).
std::size_t lookup_key_name(std::string_view name);

}  // namespace vz
