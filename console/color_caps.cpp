#include "console/color_caps.hpp"

#include <cstdlib>
#include <cstring>

#include "console/terminfo.hpp"

namespace vz {

void read_color_caps(ColorCaps& c) {
    c.sgr0 = terminfo::str("sgr0");
    c.setaf = terminfo::str("setaf");
    c.setab = terminfo::str("setab");
    c.blink = terminfo::str("blink");
    c.bold = terminfo::str("bold");
    const int colors = terminfo::num("colors");
    c.colors = (colors > 0 && c.setaf != nullptr && c.setab != nullptr) ? colors : 0;
    c.truecolor = c.colors > 0 && (terminfo::flag("RGB") || terminfo::flag("Tc"));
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
