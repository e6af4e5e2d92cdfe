// The console's keymap: its key strings and the PC keys that send them.
#include "console/vt/keymap.hpp"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <cstring>

#include "console/vt/scan.hpp"

namespace vz::vt {
namespace {

constexpr std::size_t kMaxKeyStrings = 256;
constexpr unsigned kFirstEditingKey = 102, kLastEditingKey = 111;  // Home to Delete

// The chords counted: at most two of Shift, AltGr, Ctrl and Alt, and never
// AltGr with Alt.
bool counted_table(unsigned table) {
    const unsigned n = (table & 1) + ((table >> 1) & 1) + ((table >> 2) & 1) + ((table >> 3) & 1);
    return n <= 2 && (table & (kKeymapAltGr | kKeymapAlt)) != (kKeymapAltGr | kKeymapAlt);
}

// The PC code of key k pressed with the modifiers of a table; AltGr is the
// right Alt key, which the PC takes as Alt.
KeyCode pc_code(unsigned table, unsigned k) {
    VtKeyState s;
    if (table & kKeymapShift) s.held |= kHeldLeftShift;
    if (table & kKeymapAltGr) s.held |= kHeldRightAlt;
    if (table & kKeymapCtrl) s.held |= kHeldLeftCtrl;
    if (table & kKeymapAlt) s.held |= kHeldLeftAlt;
    return vt_key_code(k, s);
}

// The editing keys apart from the keypad (Home, End, Insert, Delete, the
// page keys), whose strings mean the key whatever modifier is held.
bool is_editing_key(unsigned k) {
    return k >= kFirstEditingKey && k <= kLastEditingKey;
}

}  // namespace

bool read_console_keymap(int fd, Keymap& km) {
    int mode = 0;
    if (::ioctl(fd, KDGKBMODE, &mode) != 0) return false;
    std::memset(&km, 0, sizeof km);
    for (unsigned t = 0; t < kKeymapTables; ++t) {
        for (unsigned k = 0; k < kKeymapKeys; ++k) {
            kbentry e{};
            e.kb_table = static_cast<unsigned char>(t);
            e.kb_index = static_cast<unsigned char>(k);
            if (::ioctl(fd, KDGKBENT, &e) == 0) km.entry[t][k] = e.kb_value;
        }
    }
    for (unsigned f = 0; f < kKeymapFuncs; ++f) {
        kbsentry s{};
        s.kb_func = static_cast<unsigned char>(f);
        if (::ioctl(fd, KDGKBSENT, &s) != 0) continue;
        const char* text = reinterpret_cast<const char*>(s.kb_string);
        const std::size_t n = strnlen(text, sizeof s.kb_string);
        if (n < kKeymapStringSize) std::memcpy(km.strings[f], text, n);
    }
    return true;
}

std::size_t keymap_key_strings(const Keymap& km, TermKeyString* out,
                               char (*bytes)[kKeymapStringSize], std::size_t cap) {
    // Per string: a PC key has sent it (else only keys the PC lacks), two
    // PC keys with different codes have (then neither is taken), and the
    // one editing key that alone sends it, in chords of its own.
    struct Senders {
        bool known = false;
        bool shared = false;
        unsigned editing_key = 0;
    };
    Senders senders[kMaxKeyStrings];
    if (cap > kMaxKeyStrings) cap = kMaxKeyStrings;
    std::size_t count = 0;
    for (unsigned t = 0; t < kKeymapTables; ++t) {
        if (!counted_table(t)) continue;
        for (unsigned k = 1; k < kKeymapKeys; ++k) {
            const std::uint16_t e = km.entry[t][k];
            if ((e & 0xFF00) != kKeymapFunctionType) continue;
            const char* s = km.strings[e & 0xFF];
            if (s[0] == '\0') continue;  // a key that sends nothing
            const KeyCode code = pc_code(t, k);
            std::size_t i = 0;
            while (i < count && std::strcmp(out[i].bytes, s) != 0) ++i;
            if (i == count) {
                if (count == cap) continue;
                std::memcpy(bytes[count], s, kKeymapStringSize);
                out[count] = {bytes[count], kKeyUnknown};
                senders[count] = Senders{};
                ++count;
            }
            Senders& who = senders[i];
            // F13-F20 on keys the PC does not have leave the string to the PC key.
            if (code == kKeyUnknown || who.shared) continue;
            if (!who.known) {
                who.known = true;
                who.editing_key = is_editing_key(k) ? k : 0;
                out[i].code = who.editing_key != 0 ? pc_code(0, k) : code;
            } else if (who.editing_key != 0 && who.editing_key == k) {
                // Home with Ctrl sends what Home does: it is Home.
            } else if (out[i].code != code || who.editing_key != 0) {
                who.shared = true;
                out[i].code = kKeyUnknown;  // shared: neither key
            }
        }
    }
    return count;
}

}  // namespace vz::vt
