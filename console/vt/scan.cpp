// The PC BIOS keyboard codes of the Linux console's key codes: the codes 1
// to 88 are the PC's scan codes, read from the PC's own key table
// (console/pc/keyboard.hpp); the keys past them are here.
#include "console/vt/scan.hpp"

namespace vz {
namespace {

// The keys the PC reached with an E0 prefix, which the console numbers past 88.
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
    if (keycode < kPcKeyCount) {
        key = &kPcKeys[keycode];
    } else {
        for (const ExtendedKey& e : kExtended)
            if (e.keycode == keycode) key = &e.codes;
    }
    if (key == nullptr) return kKeyUnknown;
    if (alt) return key->alt;
    if (ctrl) return key->ctrl;
    const unsigned ch = key->plain & 0xFF;
    const bool letter = ch >= 'a' && ch <= 'z';
    const bool keypad = keycode >= kKeypadFirstScan && keycode <= kKeypadLastScan;
    const bool shifted = letter ? shift != s.caps_lock : keypad ? shift != s.num_lock : shift;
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
