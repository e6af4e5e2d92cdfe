// The Linux console's key codes as PC keyboard codes. In the keyboard's
// medium-raw mode the console sends one byte per key press (the key code)
// and per release (the code with bit 7 set); codes above 127 come as three
// bytes: 0 (or 0x80 for a release), then the high and the low seven bits,
// each with bit 7 set. For the PC's keys these key codes are its scan codes.
// The translation is pure: the modifier and lock state lives in VtKeyState,
// which the caller seeds from the console and feeds byte by byte.
#pragma once

#include <cstdint>

#include "console/pc/keyboard.hpp"

namespace vz {

// Linux key codes this translation names (the PC's set-1 scan codes up to 88).
inline constexpr unsigned kVtLeftCtrl = 29;
inline constexpr unsigned kVtLeftShift = 42;
inline constexpr unsigned kVtRightShift = 54;
inline constexpr unsigned kVtLeftAlt = 56;
inline constexpr unsigned kVtCapsLock = 58;
inline constexpr unsigned kVtNumLock = 69;
inline constexpr unsigned kVtScrollLock = 70;
inline constexpr unsigned kVtRightCtrl = 97;
inline constexpr unsigned kVtRightAlt = 100;

struct VtKeyState {
    // Modifier keys down, by side (kHeld* bits), and those that were already
    // down when reading began, side unknown (kHeldShift, kHeldCtrl, kHeldAlt
    // of the left side stand for either side there).
    std::uint8_t held = 0;
    std::uint8_t held_at_start = 0;
    bool caps_lock = false;
    bool num_lock = false;
    bool scroll_lock = false;
    std::uint8_t locks_down = 0;  // lock keys down, so that their repeats toggle nothing
    // A code above 127 in progress: bytes taken so far (0 none) and its parts.
    std::uint8_t long_len = 0;
    bool long_release = false;
    unsigned long_code = 0;
};

// Bits of VtKeyState::held and held_at_start.
inline constexpr std::uint8_t kHeldLeftShift = 0x01, kHeldRightShift = 0x02;
inline constexpr std::uint8_t kHeldLeftCtrl = 0x04, kHeldRightCtrl = 0x08;
inline constexpr std::uint8_t kHeldLeftAlt = 0x10, kHeldRightAlt = 0x20;

// The PC code of a press of the key with this Linux key code, with the
// modifiers and locks of s, as the BIOS keyboard service gives it: Alt
// before Ctrl before Shift; Caps Lock turns the letters, Num Lock the keypad.
// kKeyUnknown where the BIOS gives no keystroke for it (a modifier or lock
// key, Ctrl with a digit, a key the PC does not have).
KeyCode vt_key_code(unsigned keycode, const VtKeyState& s);

// Takes one byte of medium-raw input into s: true, with code set, when it
// completes a press that gives a PC keystroke; releases, modifiers, locks
// and the first bytes of a long code give false.
bool vt_take_byte(VtKeyState& s, std::uint8_t byte, KeyCode& code);

}  // namespace vz
