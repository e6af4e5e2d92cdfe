#include "console/color_caps.hpp"

#include <cstdlib>
#include <cstring>

#include "console/terminfo.hpp"

namespace vz {
namespace {

// screen-256color's colour changes: 0-7 and 8-15 as the eight-colour forms,
// the rest as the 256-colour palette's.
constexpr char kScreenSetaf[] = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr char kScreenSetab[] =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

// Inside GNU screen (STY set, TERM its "screen" entry, no tmux within): its
// default entry says eight colours, but screen takes the 256-colour changes
// and passes them on to a terminal that has them (mapping them to the
// nearest of its own colours on one that has not), so the PC's colours
// show there as on the terminal outside. Not 24-bit colour: screen 4 has
// none.
void use_what_screen_passes(ColorCaps& c) {
    const char* sty = std::getenv("STY");
    const char* term = std::getenv("TERM");
    const char* tmux = std::getenv("TMUX");
    if (sty == nullptr || *sty == '\0' || (tmux != nullptr && *tmux != '\0')) return;
    if (term == nullptr || std::strncmp(term, "screen", 6) != 0) return;
    if (c.colors <= 0 || c.colors >= 256) return;
    c.colors = 256;
    c.setaf = kScreenSetaf;
    c.setab = kScreenSetab;
}

}  // namespace

void read_color_caps(ColorCaps& c) {
    c.sgr0 = terminfo::str("sgr0");
    c.setaf = terminfo::str("setaf");
    c.setab = terminfo::str("setab");
    c.blink = terminfo::str("blink");
    c.bold = terminfo::str("bold");
    const int colors = terminfo::num("colors");
    c.colors = (colors > 0 && c.setaf != nullptr && c.setab != nullptr) ? colors : 0;
    c.truecolor = c.colors > 0 && (terminfo::flag("RGB") || terminfo::flag("Tc"));
    use_what_screen_passes(c);
}

void subset_color_caps(ColorCaps& c) {
    c.sgr0 = "\x1b[m";
    c.setaf = "\x1b[3%p1%dm";
    c.setab = "\x1b[4%p1%dm";
    c.blink = "\x1b[5m";
    c.bold = "\x1b[1m";
    c.colors = 8;
    c.truecolor = false;
}

bool colorterm_says_direct() {
    const char* v = std::getenv("COLORTERM");
    return v != nullptr && (std::strcmp(v, "truecolor") == 0 || std::strcmp(v, "24bit") == 0);
}

bool describe_colors(int fd, ColorCaps& caps) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
    if (terminfo::setup(fd))
        read_color_caps(caps);
    else
        subset_color_caps(caps);
    if (caps.colors > 0 && colorterm_says_direct()) caps.truecolor = true;
    return true;
}

}  // namespace vz
