// The PC BIOS keyboard codes of the Linux console's key codes.
#include "console/vt/scan.hpp"

namespace vz {
namespace {

// One key's four codes, as the BIOS gives them plain, with Shift, with Ctrl
// and with Alt; 0 where it gives none. On the keypad (keys 71 to 83) the
// Shift column is the digit form, which Num Lock also selects.
struct PcKey {
    KeyCode plain, shift, ctrl, alt;
};

constexpr std::uint8_t kLetter = 1;  // the letters' codes follow the key table's rule

// Keys 0 to 88: the PC keyboard's set-1 scan codes, which the console's key
// codes equal. The letters are marked and computed.
constexpr PcKey kKeys[] = {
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
    {kLetter, 0, 0, 0},                // 16 q
    {kLetter, 0, 0, 0},                // 17 w
    {kLetter, 0, 0, 0},                // 18 e
    {kLetter, 0, 0, 0},                // 19 r
    {kLetter, 0, 0, 0},                // 20 t
    {kLetter, 0, 0, 0},                // 21 y
    {kLetter, 0, 0, 0},                // 22 u
    {kLetter, 0, 0, 0},                // 23 i
    {kLetter, 0, 0, 0},                // 24 o
    {kLetter, 0, 0, 0},                // 25 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // 26 [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // 27 ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // 28 Enter
    {0, 0, 0, 0},                      // 29 left Ctrl
    {kLetter, 0, 0, 0},                // 30 a
    {kLetter, 0, 0, 0},                // 31 s
    {kLetter, 0, 0, 0},                // 32 d
    {kLetter, 0, 0, 0},                // 33 f
    {kLetter, 0, 0, 0},                // 34 g
    {kLetter, 0, 0, 0},                // 35 h
    {kLetter, 0, 0, 0},                // 36 j
    {kLetter, 0, 0, 0},                // 37 k
    {kLetter, 0, 0, 0},                // 38 l
    {0x273B, 0x273A, 0, 0x2700},       // 39 ; :
    {0x2827, 0x2822, 0, 0x2800},       // 40 ' "
    {0x2960, 0x297E, 0, 0x2900},       // 41 ` ~
    {0, 0, 0, 0},                      // 42 left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // 43 backslash |
    {kLetter, 0, 0, 0},                // 44 z
    {kLetter, 0, 0, 0},                // 45 x
    {kLetter, 0, 0, 0},                // 46 c
    {kLetter, 0, 0, 0},                // 47 v
    {kLetter, 0, 0, 0},                // 48 b
    {kLetter, 0, 0, 0},                // 49 n
    {kLetter, 0, 0, 0},                // 50 m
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
constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr unsigned kKeypadFirst = 71, kKeypadLast = 83;

// The keys the PC reached with an E0 prefix, which the console numbers apart.
struct ExtendedKey {
    unsigned keycode;
    PcKey codes;
};
constexpr ExtendedKey kExtended[] = {
    {96, {0x1C0D, 0x1C0D, 0x1C0A, 0xA600}},   // keypad Enter
    {98, {0x352F, 0x352F, 0x9500, 0xA400}},   // keypad /
    {102, {0x4700, 0x4700, 0x7700, 0x9700}},  // Home
    {103, {0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
    {104, {0x4900, 0x4900, 0x8400, 0x9900}},  // PgUp
    {105, {0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
    {106, {0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
    {107, {0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
    {108, {0x5000, 0x5000, 0x9100, 0xA000}},  // Down
    {109, {0x5100, 0x5100, 0x7600, 0xA100}},  // PgDn
    {110, {0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
    {111, {0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
};

// The letter ('a'..'z') whose scan code this is, or 0.
char letter_of(unsigned scan) {
    for (unsigned i = 0; i < 26; ++i)
        if (kLetterScan[i] == scan) return static_cast<char>('a' + i);
    return 0;
}

std::uint8_t held_bit(unsigned keycode) {
    switch (keycode) {
        case kVtLeftShift: return kHeldLeftShift;
        case kVtRightShift: return kHeldRightShift;
        case kVtLeftCtrl: return kHeldLeftCtrl;
        case kVtRightCtrl: return kHeldRightCtrl;
        case kVtLeftAlt: return kHeldLeftAlt;
        case kVtRightAlt: return kHeldRightAlt;
        default: return 0;
    }
}

// Both sides of the modifier a held bit belongs to.
std::uint8_t both_sides(std::uint8_t bit) {
    if (bit & (kHeldLeftShift | kHeldRightShift)) return kHeldLeftShift | kHeldRightShift;
    if (bit & (kHeldLeftCtrl | kHeldRightCtrl)) return kHeldLeftCtrl | kHeldRightCtrl;
    return kHeldLeftAlt | kHeldRightAlt;
}

std::uint8_t lock_bit(unsigned keycode) {
    switch (keycode) {
        case kVtCapsLock: return 1;
        case kVtNumLock: return 2;
        case kVtScrollLock: return 4;
        default: return 0;
    }
}

bool is_held(const VtKeyState& s, std::uint8_t sides) {
    return ((s.held | s.held_at_start) & sides) != 0;
}

// A press or a release of one key.
bool take_key(VtKeyState& s, unsigned keycode, bool release, KeyCode& code) {
    if (const std::uint8_t bit = held_bit(keycode)) {
        if (release) {
            s.held = static_cast<std::uint8_t>(s.held & ~bit);
            // A modifier held since before reading began is up once either side is.
            s.held_at_start = static_cast<std::uint8_t>(s.held_at_start & ~both_sides(bit));
        } else {
            s.held |= bit;
        }
        return false;
    }
    if (const std::uint8_t lock = lock_bit(keycode)) {
        const bool repeat = (s.locks_down & lock) != 0;
        if (release) {
            s.locks_down = static_cast<std::uint8_t>(s.locks_down & ~lock);
        } else if (!repeat) {
            s.locks_down |= lock;
            if (lock == 1) s.caps_lock = !s.caps_lock;
            if (lock == 2) s.num_lock = !s.num_lock;
            if (lock == 4) s.scroll_lock = !s.scroll_lock;
        }
        return false;
    }
    if (release) return false;
    code = vt_key_code(keycode, s);
    return code != kKeyUnknown;
}

}  // namespace

KeyCode vt_key_code(unsigned keycode, const VtKeyState& s) {
    const bool alt = is_held(s, kHeldLeftAlt | kHeldRightAlt);
    const bool ctrl = is_held(s, kHeldLeftCtrl | kHeldRightCtrl);
    const bool shift = is_held(s, kHeldLeftShift | kHeldRightShift);
    const PcKey* key = nullptr;
    if (keycode < kKeyCount) {
        key = &kKeys[keycode];
    } else {
        for (const ExtendedKey& e : kExtended)
            if (e.keycode == keycode) key = &e.codes;
    }
    if (key == nullptr) return kKeyUnknown;
    if (key->plain == kLetter) {
        const char letter = letter_of(keycode);
        if (alt) return letter_code(letter, KeyMod::alt);
        if (ctrl) return letter_code(letter, KeyMod::ctrl);
        return letter_code(letter, shift != s.caps_lock ? KeyMod::shift : KeyMod::plain);
    }
    if (alt) return key->alt;
    if (ctrl) return key->ctrl;
    const bool keypad = keycode >= kKeypadFirst && keycode <= kKeypadLast;
    const bool shifted = keypad ? shift != s.num_lock : shift;
    return shifted ? key->shift : key->plain;
}

bool vt_take_byte(VtKeyState& s, std::uint8_t byte, KeyCode& code) {
    if (s.long_len > 0) {
        // The high, then the low seven bits of a code above 127.
        if ((byte & 0x80) == 0) {
            s.long_len = 0;  // not a long code after all: start again with this byte
            return vt_take_byte(s, byte, code);
        }
        s.long_code = (s.long_code << 7) | (byte & 0x7Fu);
        if (++s.long_len < 3) return false;
        s.long_len = 0;
        return take_key(s, s.long_code, s.long_release, code);
    }
    if ((byte & 0x7F) == 0) {
        s.long_len = 1;
        s.long_release = byte != 0;
        s.long_code = 0;
        return false;
    }
    return take_key(s, byte & 0x7Fu, (byte & 0x80) != 0, code);
}

}  // namespace vz
