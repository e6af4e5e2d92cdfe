// The Linux console's loaded keymap, for reading keys as strings where the
// console refuses to give key codes: which key, with which modifiers, sends
// which string, so that a string is never taken for another key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/pc/keyboard.hpp"

namespace vz::vt {

// The keymap's tables by modifier bits: Shift 1, AltGr 2, Ctrl 4, Alt 8.
inline constexpr std::size_t kKeymapTables = 16;
inline constexpr std::size_t kKeymapKeys = 128;
inline constexpr std::size_t kKeymapFuncs = 256;
inline constexpr std::size_t kKeymapStringSize = 32;  // longer strings are left out

inline constexpr unsigned kKeymapShift = 1, kKeymapAltGr = 2, kKeymapCtrl = 4, kKeymapAlt = 8;

struct Keymap {
    // The action of each key in each table, as the console's KDGKBENT gives
    // it: type in the high byte (1 sends function string n, the low byte).
    std::uint16_t entry[kKeymapTables][kKeymapKeys];
    // The function strings, as KDGKBSENT gives them; "" for none.
    char strings[kKeymapFuncs][kKeymapStringSize];
};

inline constexpr std::uint16_t kKeymapFunctionType = 0x0100;

// Reads the console's loaded keymap through its ioctls; false when fd is no
// Linux console.
bool read_console_keymap(int fd, Keymap& km);

// The strings that the keymap's keys send, each with the PC code of the one
// key that sends it, or kKeyUnknown when keys with different PC codes share
// it (neither is then taken for the other) or only keys the PC lacks send it.
// Such keys (F13-F20 on key codes past the PC's) share no string with a PC
// key; an editing key (Home, End, Insert, Delete, the page keys) that sends
// one string in several chords is that key, unmodified. Plain keys and
// chords of up to two modifiers count; both Alt keys together count as one
// Alt, as on the PC, and are left out. Writes at most cap entries (256 at
// most), their bytes in `bytes`; returns how many.
std::size_t keymap_key_strings(const Keymap& km, TermKeyString* out,
                               char (*bytes)[kKeymapStringSize], std::size_t cap);

}  // namespace vz::vt
