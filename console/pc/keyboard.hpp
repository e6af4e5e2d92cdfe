// The PC keyboard: the codes that the BIOS keyboard service reports for a
// keystroke (scan code in the high byte, character code in the low byte),
// and the one table of the PC's keys, from which every code here is read.
#pragma once

#include <array>
#include <cstddef>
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

// One key's four codes, as the BIOS gives them plain, with Shift, with Ctrl
// and with Alt; 0 where it gives none. On the keypad (scan codes 71 to 83)
// the Shift column is the digit form, which Num Lock also selects.
struct PcKey {
    KeyCode plain, shift, ctrl, alt;

    constexpr KeyCode with(KeyMod mod) const {
        switch (mod) {
            case KeyMod::plain: return plain;
            case KeyMod::alt: return alt;
            case KeyMod::ctrl: return ctrl;
            case KeyMod::shift: return shift;
        }
        return kKeyUnknown;
    }
};

// The PC's keys by their set-1 scan code, 0 to 88.
inline constexpr PcKey kPcKeys[] = {
    {0, 0, 0, 0},                      // 0: none
    {0x011B, 0x011B, 0x011B, 0x0100},  // 1 Esc
    {0x0231, 0x0221, 0, 0x7800},       // 2 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},  // 3 2 @
    {0x0433, 0x0423, 0, 0x7A00},       // 4 3 #
    {0x0534, 0x0524, 0, 0x7B00},       // 5 4 $
    {0x0635, 0x0625, 0, 0x7C00},       // 6 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 7 6 ^
    {0x0837, 0x0826, 0, 0x7E00},       // 8 7 &
    {0x0938, 0x092A, 0, 0x7F00},       // 9 8 *
    {0x0A39, 0x0A28, 0, 0x8000},       // 10 9 (
    {0x0B30, 0x0B29, 0, 0x8100},       // 11 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // 12 - _
    {0x0D3D, 0x0D2B, 0, 0x8300},       // 13 = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // 14 Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // 15 Tab
    {0x1071, 0x1051, 0x1011, 0x1000},  // 16 q
    {0x1177, 0x1157, 0x1117, 0x1100},  // 17 w
    {0x1265, 0x1245, 0x1205, 0x1200},  // 18 e
    {0x1372, 0x1352, 0x1312, 0x1300},  // 19 r
    {0x1474, 0x1454, 0x1414, 0x1400},  // 20 t
    {0x1579, 0x1559, 0x1519, 0x1500},  // 21 y
    {0x1675, 0x1655, 0x1615, 0x1600},  // 22 u
    {0x1769, 0x1749, 0x1709, 0x1700},  // 23 i
    {0x186F, 0x184F, 0x180F, 0x1800},  // 24 o
    {0x1970, 0x1950, 0x1910, 0x1900},  // 25 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // 26 [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // 27 ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // 28 Enter
    {0, 0, 0, 0},                      // 29 left Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},  // 30 a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},  // 31 s
    {0x2064, 0x2044, 0x2004, 0x2000},  // 32 d
    {0x2166, 0x2146, 0x2106, 0x2100},  // 33 f
    {0x2267, 0x2247, 0x2207, 0x2200},  // 34 g
    {0x2368, 0x2348, 0x2308, 0x2300},  // 35 h
    {0x246A, 0x244A, 0x240A, 0x2400},  // 36 j
    {0x256B, 0x254B, 0x250B, 0x2500},  // 37 k
    {0x266C, 0x264C, 0x260C, 0x2600},  // 38 l
    {0x273B, 0x273A, 0, 0x2700},       // 39 ; :
    {0x2827, 0x2822, 0, 0x2800},       // 40 ' "
    {0x2960, 0x297E, 0, 0x2900},       // 41 ` ~
    {0, 0, 0, 0},                      // 42 left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // 43 backslash |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // 44 z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},  // 45 x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},  // 46 c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},  // 47 v
    {0x3062, 0x3042, 0x3002, 0x3000},  // 48 b
    {0x316E, 0x314E, 0x310E, 0x3100},  // 49 n
    {0x326D, 0x324D, 0x320D, 0x3200},  // 50 m
    {0x332C, 0x333C, 0, 0x3300},       // 51 , <
    {0x342E, 0x343E, 0, 0x3400},       // 52 . >
    {0x352F, 0x353F, 0, 0x3500},       // 53 / ?
    {0, 0, 0, 0},                      // 54 right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},  // 55 keypad *
    {0, 0, 0, 0},                      // 56 left Alt
    {0x3920, 0x3920, 0x3920, 0x3920},  // 57 Space
    {0, 0, 0, 0},                      // 58 Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // 59 F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // 60 F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // 61 F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // 62 F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // 63 F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // 64 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // 65 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // 66 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // 67 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // 68 F10
    {0, 0, 0, 0},                      // 69 Num Lock
    {0, 0, 0, 0},                      // 70 Scroll Lock
    {0x4700, 0x4737, 0x7700, 0},       // 71 keypad 7 Home
    {0x4800, 0x4838, 0x8D00, 0},       // 72 keypad 8 Up
    {0x4900, 0x4939, 0x8400, 0},       // 73 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // 74 keypad -
    {0x4B00, 0x4B34, 0x7300, 0},       // 75 keypad 4 Left
    {0x4C00, 0x4C35, 0x8F00, 0},       // 76 keypad 5
    {0x4D00, 0x4D36, 0x7400, 0},       // 77 keypad 6 Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // 78 keypad +
    {0x4F00, 0x4F31, 0x7500, 0},       // 79 keypad 1 End
    {0x5000, 0x5032, 0x9100, 0},       // 80 keypad 2 Down
    {0x5100, 0x5133, 0x7600, 0},       // 81 keypad 3 PgDn
    {0x5200, 0x5230, 0x9200, 0},       // 82 keypad 0 Ins
    {0x5300, 0x532E, 0x9300, 0},       // 83 keypad . Del
    {0, 0, 0, 0},
    {0, 0, 0, 0},                      // 84, 85: none on the PC
    {0x565C, 0x567C, 0, 0},            // 86 the 102nd key, backslash |
    {0x8500, 0x8700, 0x8900, 0x8B00},  // 87 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // 88 F12
};
inline constexpr std::size_t kPcKeyCount = sizeof kPcKeys / sizeof kPcKeys[0];
inline constexpr std::uint8_t kKeypadFirstScan = 71, kKeypadLastScan = 83;
inline constexpr std::uint8_t kF1Scan = 59;  // F1 to F10 follow it

// The scan code of the first key whose plain or Shift code is the character
// c (US layout); 0 when none is.
constexpr std::uint8_t scan_of_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    for (std::size_t s = 1; s < kPcKeyCount; ++s) {
        const PcKey& k = kPcKeys[s];
        if ((k.plain != 0 && (k.plain & 0xFF) == byte) ||
            (k.shift != 0 && (k.shift & 0xFF) == byte))
            return static_cast<std::uint8_t>(s);
    }
    return 0;
}

// Scan codes of the letters a to z.
inline constexpr std::array<std::uint8_t, 26> kLetterScan = [] {
    std::array<std::uint8_t, 26> scans{};
    for (char c = 'a'; c <= 'z'; ++c) scans[static_cast<std::size_t>(c - 'a')] = scan_of_char(c);
    return scans;
}();

// Letter ('a'..'z') with a modifier.
constexpr KeyCode letter_code(char letter, KeyMod mod) {
    return kPcKeys[kLetterScan[static_cast<std::size_t>(letter - 'a')]].with(mod);
}

// Function key F1..F10 (n = 1..10) with a modifier.
constexpr KeyCode function_key_code(int n, KeyMod mod) {
    return kPcKeys[kF1Scan + n - 1].with(mod);
}

// The bytes that a terminal (or a console's keymap) sends for one key, with
// that key's PC code.
struct TermKeyString {
    const char* bytes;
    KeyCode code;
};

}  // namespace vz
