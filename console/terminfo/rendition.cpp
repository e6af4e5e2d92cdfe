#include "console/terminfo/rendition.hpp"

#include <cstdio>
#include <cstring>

#include "console/terminfo/terminfo.hpp"

namespace vz {

// The fixed entries of the 256-colour palette (the 6x6x6 cube and the grey
// ramp, never the themeable 0-15) nearest to the PC colours: every channel
// within 10 of the PC's.
const int kPcTo256[16] = {
    16,   // 000000
    19,   // 0000AF
    34,   // 00AF00
    37,   // 00AFAF
    124,  // AF0000
    127,  // AF00AF
    130,  // AF5F00, the PC's brown AA5500
    248,  // A8A8A8
    240,  // 585858
    63,   // 5F5FFF
    83,   // 5FFF5F
    87,   // 5FFFFF
    203,  // FF5F5F
    207,  // FF5FFF
    227,  // FFFF5F
    231,  // FFFFFF
};

namespace {

// PC colour order (blue, green, cyan, red, ...) to ANSI order (red, green,
// yellow, blue, ...).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Out {
    char* p;
    std::size_t cap;
    std::size_t len = 0;
    void put(const char* s) {
        if (s == nullptr) return;
        const std::size_t n = std::strlen(s);
        if (len + n > cap) return;
        std::memcpy(p + len, s, n);
        len += n;
    }
};

void put_rgb(Out& o, bool background, std::uint32_t rgb) {
    char tmp[32];
    std::snprintf(tmp, sizeof tmp, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38,
                  static_cast<unsigned>((rgb >> 16) & 0xFF),
                  static_cast<unsigned>((rgb >> 8) & 0xFF), static_cast<unsigned>(rgb & 0xFF));
    o.put(tmp);
}

void put_fg(Out& o, int fg, const ColorCaps& caps) {
    if (caps.truecolor) return put_rgb(o, false, kPcPalette[fg]);
    if (caps.colors >= 256 && caps.setaf) return o.put(terminfo::param(caps.setaf, kPcTo256[fg]));
    int index = kPcToAnsi[fg & 7];
    if (caps.colors >= 16 && (fg & 8)) index += 8;
    if (caps.setaf) o.put(terminfo::param(caps.setaf, index));
}

void put_bg(Out& o, int bg, const ColorCaps& caps) {
    if (caps.truecolor) return put_rgb(o, true, kPcPalette[bg]);
    if (caps.colors >= 256 && caps.setab) return o.put(terminfo::param(caps.setab, kPcTo256[bg]));
    if (caps.setab) o.put(terminfo::param(caps.setab, kPcToAnsi[bg & 7]));
}

}  // namespace

std::size_t attr_change(int from, std::uint8_t to, const ColorCaps& caps, char* out,
                        std::size_t cap) {
    if (caps.colors < 8 && !caps.truecolor) return 0;
    Out o{out, cap};
    // With fewer than 16 colours the bright foregrounds are shown in bold.
    const bool bold_bright = !caps.truecolor && caps.colors < 16;
    const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
    const bool blink = to & 0x80, bold = bold_bright && (to & 0x08);
    // What the screen shows for a colour: with bold brightness, the colour
    // itself is only the low three bits.
    const int shown_fg = bold_bright ? (fg & 7) : fg;

    bool reset = from == kTerminalDefault;
    int old_fg = 0, old_bg = 0;
    if (!reset) {
        const bool old_blink = from & 0x80, old_bold = bold_bright && (from & 0x08);
        old_fg = bold_bright ? (from & 7) : (from & 0x0F);
        old_bg = (from >> 4) & 0x07;
        // SGR has no portable way to turn blink or bold off alone.
        if ((old_blink && !blink) || (old_bold && !bold)) reset = true;
        if (!reset) {
            if (blink && !old_blink) o.put(caps.blink);
            if (bold && !old_bold) o.put(caps.bold);
            if (shown_fg != old_fg) put_fg(o, fg, caps);
            if (bg != old_bg) put_bg(o, bg, caps);
            return o.len;
        }
    }
    o.put(caps.sgr0);
    if (blink) o.put(caps.blink);
    if (bold) o.put(caps.bold);
    put_fg(o, fg, caps);
    put_bg(o, bg, caps);
    return o.len;
}

}  // namespace vz
