/*
 * Translates between PC character bytes and Unicode code points, and between code points and
 * UTF-8. The glyph tables cover the bytes outside printable ASCII; cp437_glyph indexes them and
 * cp437_from_unicode searches them, so one edit changes both directions. UTF-8 input passes
 * through Utf8Decoder::feed byte by byte, its progress kept in the decoder object; first_utf8_char
 * runs a fresh decoder over a buffer, and pc_code maps what it found.
 */
#include "console/pc/cp437.hpp"

namespace vz {
namespace {

// Glyphs of the PC's control-range bytes 0x00-0x1F (0x00 shows as a blank).
constexpr char16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Glyphs of bytes 0x80-0xFF.
constexpr char16_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char16_t kDeleteGlyph = 0x2302;  // byte 0x7F

}  // namespace

char32_t cp437_glyph(std::uint8_t b) {
    if (b < 0x20) return kLowGlyphs[b];
    if (b < 0x7F) return b;
    if (b == 0x7F) return kDeleteGlyph;
    return kHighGlyphs[b - 0x80];
}

// ASCII comes back unchanged, control codes included, so this does not invert cp437_glyph below
// 0x20: U+0007 gives 7, while byte 7 shows as U+2022. U+00E9 stands at index 2 of the high table
// and gives 0x82.
int cp437_from_unicode(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (kHighGlyphs[i] == cp) return 0x80 + i;
    // Starts at 1 because entry 0 is the blank U+0020, which the ASCII test has already taken.
    for (int i = 1; i < 32; ++i)
        if (kLowGlyphs[i] == cp) return i;
    if (cp == kDeleteGlyph) return 0x7F;
    return -1;
}

std::size_t utf8_encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // U+2592 comes out as E2 96 92: the top four bits in the first byte, then six bits in each
    // byte that follows.
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t b) {
    if (pending > 0) {
        if ((b & 0xC0) != 0x80) {
            // Back to the idle state, so that the same byte, fed again, is read as a first byte.
            pending = 0;
            return Step::invalid_retry;
        }
        cp = (cp << 6) | (b & 0x3F);
        if (--pending > 0) return Step::more;
        // Tested once the last byte is in, when cp is whole: C0 80 gives 0, below its min of 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Step::invalid;
        return Step::done;
    }
    if (b < 0x80) {
        cp = b;
        return Step::done;
    }
    if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        pending = 1;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        pending = 2;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        pending = 3;
        min = 0x10000;
    } else {
        // A stray continuation byte (0x80-0xBF) or 0xF8-0xFF; pending is still 0, so the next byte
        // starts afresh.
        return Step::invalid;
    }
    return Step::more;
}

Utf8Char first_utf8_char(const std::uint8_t* bytes, std::size_t len) {
    Utf8Decoder dec;
    Utf8Char c;
    while (c.used < len) {
        switch (dec.feed(bytes[c.used++])) {
            case Utf8Decoder::Step::more: continue;
            case Utf8Decoder::Step::done:
                c.kind = Utf8Char::Kind::character;
                c.cp = dec.cp;
                return c;
            // Gives back the byte that broke the sequence: C3 41 is a broken character of one
            // byte, and 41 begins the next.
            case Utf8Decoder::Step::invalid_retry: --c.used; [[fallthrough]];
            case Utf8Decoder::Step::invalid: c.kind = Utf8Char::Kind::broken; return c;
        }
    }
    return c;
}

int pc_code(const Utf8Char& c) {
    return c.kind == Utf8Char::Kind::character ? cp437_from_unicode(c.cp) : -1;
}

}  // namespace vz
