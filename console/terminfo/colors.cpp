#include "console/terminfo/colors.hpp"

#include <cstdlib>
#include <cstring>

#include "console/terminfo/terminfo.hpp"

namespace vz {
namespace {

// The colour capabilities of the loaded description.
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

// The subset's: eight colours.
void subset_color_caps(ColorCaps& c) {
    c.sgr0 = "\x1b[m";
    c.setaf = "\x1b[3%p1%dm";
    c.setab = "\x1b[4%p1%dm";
    c.blink = "\x1b[5m";
    c.bold = "\x1b[1m";
    c.colors = 8;
    c.truecolor = false;
}

// Inside GNU screen: STY set, and TERM one of screen's own entries.
bool inside_screen() {
    const char* sty = std::getenv("STY");
    const char* term = std::getenv("TERM");
    return sty != nullptr && *sty != '\0' && term != nullptr &&
           std::strncmp(term, "screen", 6) == 0;
}

// Inside GNU screen, 256 colours where its entry has fewer: screen passes a
// 256-colour change on to a terminal outside that has them (brown as entry
// 130, within 10 of the PC's), and turns it into the nearest of the 8 of one
// that has not (brown as red), each nearer the PC than the 8-colour yellow
// that its entry's colours give.
constexpr char kScreenSetaf[] = "\x1b[38;5;%p1%dm";
constexpr char kScreenSetab[] = "\x1b[48;5;%p1%dm";

// COLORTERM is the terminal's word; inside GNU screen it is the word of the
// terminal outside, passed down in the environment, and screen 4 shows no
// 24-bit colour (it drops the changes, and the chart would have none).
bool colorterm_says_direct() {
    const char* v = std::getenv("COLORTERM");
    return v != nullptr && (std::strcmp(v, "truecolor") == 0 || std::strcmp(v, "24bit") == 0) &&
           !inside_screen();
}

}  // namespace

Description describe_terminal(int fd, ColorCaps& caps) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0)
        return Description::none;
    const Description d = terminfo::setup(fd) ? Description::entry : Description::subset;
    if (d == Description::entry)
        read_color_caps(caps);
    else
        subset_color_caps(caps);
    if (caps.colors > 0 && caps.colors < 256 && inside_screen()) {
        caps.colors = 256;
        caps.setaf = kScreenSetaf;
        caps.setab = kScreenSetab;
    }
    if (caps.colors > 0 && colorterm_says_direct()) caps.truecolor = true;
    return d;
}

bool describe_colors(int fd, ColorCaps& caps) {
    return describe_terminal(fd, caps) != Description::none;
}

}  // namespace vz
