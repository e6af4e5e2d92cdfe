// The console's keymap, read from a keymap file: which strings name a key,
// and which are shared by keys and so name none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/keys/decoder.hpp"
#include "console/vt/keymap.hpp"
#include "tests/support/keymap_text.hpp"

namespace vz::vt {
namespace {

struct Listed {
    TermKeyString keys[64];
    char bytes[64][kKeymapStringSize];
    std::size_t count = 0;
};

void load(const char* name, Listed& out) {
    static Keymap km;
    std::string error;
    ASSERT_TRUE(test::load_keymap_text(std::string(VZ_KEYMAP_DIR "/") + name, km, error)) << error;
    out.count = keymap_key_strings(km, out.keys, out.bytes, 64);
}

// The code listed for a string; -1 when the keymap sends it for no key.
int listed_code(const Listed& l, const char* bytes) {
    for (std::size_t i = 0; i < l.count; ++i)
        if (std::strcmp(l.keys[i].bytes, bytes) == 0) return l.keys[i].code;
    return -1;
}

TEST(VtKeymap, AStringNamesItsOneKeyOrNone) {
    constexpr int kSilent = -1;
    struct Case {
        const char* keymap;
        const char* why;
        const char* bytes;
        int code;
    } const cases[] = {
        {"builtin.kmap", "F1 and Ctrl F1", "\x1b[[A", kKeyUnknown},
        {"builtin.kmap", "F10 and Ctrl F10", "\x1b[21~", kKeyUnknown},
        {"builtin.kmap", "F11, Shift F1, Shift F11, Ctrl F11", "\x1b[23~", kKeyUnknown},
        {"builtin.kmap", "only Shift F2 (F12 not in this excerpt)", "\x1b[24~", 0x5500},
        {"builtin.kmap", "Shift F10", "\x1b[34~", 0x5D00},
        {"builtin.kmap", "Home, the same in every table", "\x1b[1~", kKeyHome},
        {"builtin.kmap", "End", "\x1b[4~", kKeyEnd},
        {"builtin.kmap", "Delete, and Boot with Ctrl+Alt", "\x1b[3~", kKeyDelete},
        {"builtin.kmap", "Insert", "\x1b[2~", kKeyInsert},
        {"builtin.kmap", "Shift F3, and key 113 (F13)", "\x1b[25~", 0x5600},
        {"builtin.kmap", "Shift F4, and key 114 (F14)", "\x1b[26~", 0x5700},
        {"builtin.kmap", "Shift F7, and key 117 (F17)", "\x1b[31~", 0x5A00},
        {"debian.kmap", "F1", "\x1b[[A", 0x3B00},
        {"debian.kmap", "F9", "\x1b[20~", 0x4300},
        {"debian.kmap", "F10", "\x1b[21~", 0x4400},
        {"debian.kmap", "F11 is F11", "\x1b[23~", kKeyF11},
        {"debian.kmap", "no key sends F19's string here", "\x1b[33~", kSilent},
        {"debian.kmap", "Shift F1, and key 113 (F13)", "\x1b[25~", 0x5400},
        {"debian.kmap", "Shift F2, and key 114 (F14)", "\x1b[26~", 0x5500},
        {"debian.kmap", "Shift F5, and key 117 (F17)", "\x1b[31~", 0x5800},
        {"debian.kmap", "Shift F3 sends F15's string", "\x1b[28~", 0x5600},
        {"debian.kmap", "Home, in all 16 tables", "\x1b[1~", kKeyHome},
        {"debian.kmap", "End", "\x1b[4~", kKeyEnd},
        {"debian.kmap", "Delete, and Boot in three tables", "\x1b[3~", kKeyDelete},
    };
    for (const Case& c : cases) {
        Listed l;
        load(c.keymap, l);
        EXPECT_EQ(listed_code(l, c.bytes), c.code) << c.keymap << ": " << c.why;
    }
}

// The keymap's strings come before the decoder's own forms, which take
// F11-F20 for Shift with F1-F10.
TEST(VtKeymap, DecoderTakesTheKeymapsStrings) {
    Listed l;
    load("debian.kmap", l);
    DecoderConfig config;
    config.f11_f20_are_shift = true;
    config.term_keys = l.keys;
    config.term_key_count = l.count;
    const auto decode = [&](const char* s) {
        return decode_key(reinterpret_cast<const std::uint8_t*>(s), std::strlen(s), true, config)
            .code;
    };
    EXPECT_EQ(decode("\x1b[25~"), 0x5400);   // not Shift F3
    EXPECT_EQ(decode("\x1b[23~"), kKeyF11);  // not Shift F1
    load("builtin.kmap", l);
    config.term_key_count = l.count;
    EXPECT_EQ(decode("\x1b[[A"), kKeyUnknown);  // F1 or Ctrl F1: neither
    // The editing keys keep their meaning at the line prompts, under both.
    for (const char* keymap : {"builtin.kmap", "debian.kmap"}) {
        load(keymap, l);
        config.term_key_count = l.count;
        EXPECT_EQ(decode("\x1b[1~"), kKeyHome) << keymap;
        EXPECT_EQ(decode("\x1b[4~"), kKeyEnd) << keymap;
        EXPECT_EQ(decode("\x1b[3~"), kKeyDelete) << keymap;
    }
}

}  // namespace
}  // namespace vz::vt
