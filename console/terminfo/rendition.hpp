// PC character attributes as terminal rendition (SGR) changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/pc/attributes.hpp"

namespace vz {

// What the terminal can show, read from its description.
struct ColorCaps {
    int colors = 0;          // 0: no colours, plain text
    bool truecolor = false;  // exact PC colours by 24-bit SGR
    const char* sgr0 = nullptr;
    const char* setaf = nullptr;
    const char* setab = nullptr;
    const char* blink = nullptr;
    const char* bold = nullptr;
};

// A "from" value meaning: the terminal's own default rendition.
inline constexpr int kTerminalDefault = -1;

// Writes into out (cap bytes) the bytes that change the terminal's rendition
// from attribute `from` to attribute `to`, and nothing when they look the
// same. Returns the number of bytes written.
std::size_t attr_change(int from, std::uint8_t to, const ColorCaps& caps, char* out,
                        std::size_t cap);

// The 256-colour palette entries that show them.
extern const int kPcTo256[16];

}  // namespace vz
