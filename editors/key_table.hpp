// The 144 keys that may serve as the hot key, and their names.
#pragma once

#include <array>
#include <cstddef>

#include "console/pc_keyboard.hpp"

namespace vz {

inline constexpr std::size_t kKeyCount = 144;
inline constexpr std::size_t kKeyNameSize = 10;
inline constexpr std::size_t kUnknownKeyIndex = kKeyCount;

extern const std::array<KeyCode, kKeyCount> key_codes;
extern const char key_names[kKeyCount + 1][kKeyNameSize];

// Index of the first entry of key_codes equal to code; kUnknownKeyIndex when
// there is none.
std::size_t lookup_key(KeyCode code);

}  // namespace vz
