// PC keyboard codes: what the BIOS keyboard service reports for a keystroke,
// scan code in the high byte and character code in the low byte.
#pragma once

#include <cstdint>

namespace vz {

using KeyCode = std::uint16_t;

// The modifier that selects one of a key's four codes.
enum class KeyMod : std::uint8_t { plain = 0, alt = 1, ctrl = 2, shift = 3 };

inline constexpr KeyCode kKeyEnter = 0x1C0D;
inline constexpr KeyCode kKeyCtrlEnter = 0x1C0A;
inline constexpr KeyCode kKeyAltEnter = 0x1C00;
inline constexpr KeyCode kKeyEsc = 0x011B;
inline constexpr KeyCode kKeyBackspace = 0x0E08;
inline constexpr KeyCode kKeyTab = 0x0F09;
inline constexpr KeyCode kKeyShiftTab = 0x0F00;
inline constexpr KeyCode kKeyUp = 0x4800;
inline constexpr KeyCode kKeyDown = 0x5000;
inline constexpr KeyCode kKeyLeft = 0x4B00;
inline constexpr KeyCode kKeyRight = 0x4D00;
inline constexpr KeyCode kKeyHome = 0x4700;
inline constexpr KeyCode kKeyEnd = 0x4F00;
inline constexpr KeyCode kKeyPageUp = 0x4900;
inline constexpr KeyCode kKeyPageDown = 0x5100;
inline constexpr KeyCode kKeyInsert = 0x5200;
inline constexpr KeyCode kKeyDelete = 0x5300;
inline constexpr KeyCode kKeyF11 = 0x8500;
inline constexpr KeyCode kKeyF12 = 0x8600;
// A keystroke the keyboard cannot name (an unknown sequence, a chord the PC
// has no code for). No key of the BIOS has the code 0.
inline constexpr KeyCode kKeyUnknown = 0x0000;

// Scan codes of the letters a to z on the PC keyboard.
inline constexpr std::uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Letter ('a'..'z') with a modifier.
constexpr KeyCode letter_code(char letter, KeyMod mod) {
    const unsigned c = static_cast<unsigned char>(letter);
    const unsigned scan = kLetterScan[c - 'a'] * 256u;
    switch (mod) {
        case KeyMod::plain: return static_cast<KeyCode>(scan + c);
        case KeyMod::alt: return static_cast<KeyCode>(scan);
        case KeyMod::ctrl: return static_cast<KeyCode>(scan + (c - 0x60));
        case KeyMod::shift: return static_cast<KeyCode>(scan + (c - 0x20));
    }
    return kKeyUnknown;
}

// Function key F1..F10 (n = 1..10) with a modifier.
constexpr KeyCode function_key_code(int n, KeyMod mod) {
    unsigned base = 0;
    switch (mod) {
        case KeyMod::plain: base = 0x3A; break;
        case KeyMod::alt: base = 0x67; break;
        case KeyMod::ctrl: base = 0x5D; break;
        case KeyMod::shift: base = 0x53; break;
    }
    return static_cast<KeyCode>((base + static_cast<unsigned>(n)) * 256u);
}

}  // namespace vz
