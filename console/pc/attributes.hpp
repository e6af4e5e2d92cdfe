// PC character attributes: one byte, bits 0-3 foreground (bit 3 bright),
// bits 4-6 background, bit 7 blink; and the PC's sixteen colours.
#pragma once

#include <cstdint>

namespace vz {

inline constexpr std::uint8_t ATTR_NORMAL = 7;
inline constexpr std::uint8_t ATTR_BRIGHT = 15;
inline constexpr std::uint8_t ATTR_REVERSE = 112;
inline constexpr std::uint8_t ATTR_ALERT = 143;

// The PC's 16 colours as 0xRRGGBB, in PC order.
inline constexpr std::uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace vz
