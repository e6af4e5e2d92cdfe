// Turns the bytes a terminal sends for one keystroke into the PC keyboard
// code of that keystroke. A pure function over a byte buffer: it never reads
// the terminal, so every form it knows can be table-tested.
//
// Forms understood:
//   ESC x, ESC ESC seq       Alt prefix (xterm metaSendsEscape, rxvt, VTE)
//   0xE1-0xFA, U+00E1-U+00FA 8th-bit meta (byte, or its UTF-8 form)
//   0x01-0x1A                Ctrl+letter (0x09, 0x08: see disambiguated)
//   SS3 P..S, SS3 m P..S     xterm F1-F4
//   CSI 1;m P..S, CSI 15;m~  xterm modified keys (m = 1 + Shift 1, Alt 2, Ctrl 4)
//   CSI [ A..E               Linux console F1-F5
//   CSI 11~..21~ ^ $ @       rxvt F1-F10, with Ctrl, Shift, Ctrl+Shift
//   CSI 23~..34~             F11-F20 strings: Shift+F1-F10 on linux and rxvt
//   CSI code;mods u          kitty keyboard protocol, xterm formatOtherKeys
//   CSI 27;mods;code ~       xterm modifyOtherKeys
//   CSI ? flags u, CSI ? .. c, CSI > 4;n m   terminal replies, never keys
//   CSI 200~, CSI 201~       the brackets of a paste, never keys
//   DCS 0/1 $ r .. ST        DECRQSS answer (ESC P then a digit: never Alt+P)
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/pc/keyboard.hpp"

namespace vz {

struct DecoderConfig {
    bool utf8 = true;                // input arrives in UTF-8
    bool disambiguated = false;      // a keyboard protocol tells Tab from Ctrl+I,
                                     // Backspace from Ctrl+H
    bool f11_f20_are_shift = false;  // CSI 23~ and 24~ are Shift+F1, Shift+F2
    const TermKeyString* term_keys = nullptr;
    std::size_t term_key_count = 0;
};

enum class DecodeStatus : std::uint8_t { key, need_more, reply };
enum class ReplyKind : std::uint8_t {
    other,
    device_attributes,
    kitty_flags,
    modify_other_keys,
    paste_begin,  // bracketed paste: CSI 200 ~ and CSI 201 ~
    paste_end,
    sgr_report,    // DECRQSS answer for SGR; value 1 when it holds a 24-bit colour
    cursor_style,  // DECRQSS answer for DECSCUSR; value the cursor's style, -1 when unknown
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::need_more;
    std::size_t used = 0;  // bytes that belong to this key or reply
    KeyCode code = kKeyUnknown;
    ReplyKind reply = ReplyKind::other;
    int value = 0;  // kitty flags, or modifyOtherKeys level
};

// Longest sequence kept waiting for its end; anything longer is one unknown key.
inline constexpr std::size_t kMaxKeySequence = 48;

// Decodes the keystroke at the start of data. final: no more bytes will come
// for it (the escape time ran out, or input ended), so an incomplete sequence
// is decided now instead of asking for more.
DecodeResult decode_key(const std::uint8_t* data, std::size_t len, bool final,
                        const DecoderConfig& config);

}  // namespace vz
