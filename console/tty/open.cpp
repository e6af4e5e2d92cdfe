// The terminal's opening: its descriptors, its description (terminfo, or
// the xterm subset where TERM names no entry), its size, and what the known
// terminals do that their descriptions do not tell.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/terminfo/colors.hpp"
#include "console/terminfo/terminfo.hpp"
#include "console/tty/signal_state.hpp"
#include "console/tty/tty.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::term {
namespace {

constexpr char kNoForeground[] =
    "vadeziro: the terminal belongs to another job, and this one cannot wait for it\n";

// The subset of ECMA-48 that every xterm-like terminal has, for a TERM
// without a description; its cr, ind, bel, home and ed also stand in where
// a description lacks them.
struct Subset {
    const char* cr = "\r";
    const char* ind = "\n";
    const char* hpa = "\x1b[%i%p1%dG";
    const char* cuf = "\x1b[%p1%dC";
    const char* cub1 = "\b";
    const char* cuu = "\x1b[%p1%dA";
    const char* cuu1 = "\x1b[A";
    const char* bel = "\a";
    const char* clear = "\x1b[H\x1b[2J";
    const char* home = "\x1b[H";
    const char* ed = "\x1b[J";
    const char* el = "\x1b[K";
    const char* dch1 = "\x1b[P";
    const char* dch = "\x1b[%p1%dP";
    const char* ich1 = "\x1b[@";
    const char* ich = "\x1b[%p1%d@";
};
constexpr Subset kSubset;

// The terminal as opened: its one instance.
struct Tty {
    Terminal t;
    bool opened = false;
};
Tty g_tty;

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

bool starts_with(const char* s, const char* prefix) {
    return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Terminals whose ways their descriptions do not tell.
struct KnownTerminal {
    bool tmux = false;   // erases in the current background; reflows
    bool kitty = false;  // erases in its default background only; reflows
    bool rxvt = false;   // sets its cursor's colour, and has no reset for it
    bool xterm = false;  // tells its cursor's style when asked (DECRQSS for DECSCUSR)
    bool reflows = false;
};

KnownTerminal known_terminal(const char* term) {
    KnownTerminal k;
    k.tmux = env_set("TMUX") && (starts_with(term, "tmux") || starts_with(term, "screen"));
    k.kitty = starts_with(term, "xterm-kitty") || env_set("KITTY_WINDOW_ID");
    k.rxvt = starts_with(term, "rxvt");
    k.xterm = env_set("XTERM_VERSION") && starts_with(term, "xterm") && !k.kitty;
    // Like tmux and kitty, VTE's terminals, Konsole, WezTerm, Alacritty and
    // foot reflow their lines on a resize.
    k.reflows = k.tmux || k.kitty || env_set("VTE_VERSION") || env_set("KONSOLE_VERSION") ||
                env_set("WEZTERM_EXECUTABLE") || env_set("ALACRITTY_WINDOW_ID") ||
                starts_with(term, "alacritty") || starts_with(term, "foot");
    return k;
}

// The terminal's size, where it tells it.
void read_size(Terminal& t) {
    winsize ws{};
    if (::ioctl(t.screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        t.columns = ws.ws_col;
        if (ws.ws_row > 0) t.rows = ws.ws_row;
    }
}

// The sequences and flags of the loaded description.
void read_capabilities(Terminal& t) {
    t.am = terminfo::flag("am");
    t.xenl = terminfo::flag("xenl");
    t.cr = terminfo::str("cr");
    t.ind = terminfo::str("ind");
    t.hpa = terminfo::str("hpa");
    t.cuf = terminfo::str("cuf");
    t.cub1 = terminfo::str("cub1");
    t.cuu = terminfo::str("cuu");
    t.cuu1 = terminfo::str("cuu1");
    t.bel = terminfo::str("bel");
    t.clear = terminfo::str("clear");
    t.home = terminfo::str("home");
    t.ed = terminfo::str("ed");
    t.el = terminfo::str("el");
    t.dch1 = terminfo::str("dch1");
    t.dch = terminfo::str("dch");
    t.ich1 = terminfo::str("ich1");
    t.ich = terminfo::str("ich");
    t.bce = terminfo::flag("bce");
    const int cols = terminfo::num("cols");
    if (cols > 0) t.columns = cols;
    const int lines = terminfo::num("lines");
    if (lines > 0) t.rows = lines;
}

void use_subset(Terminal& t) {
    t.am = t.xenl = t.bce = true;
    t.cr = kSubset.cr;
    t.ind = kSubset.ind;
    t.hpa = kSubset.hpa;
    t.cuf = kSubset.cuf;
    t.cub1 = kSubset.cub1;
    t.cuu = kSubset.cuu;
    t.cuu1 = kSubset.cuu1;
    t.bel = kSubset.bel;
    t.clear = kSubset.clear;
    t.home = kSubset.home;
    t.ed = kSubset.ed;
    t.el = kSubset.el;
    t.dch1 = kSubset.dch1;
    t.dch = kSubset.dch;
    t.ich1 = kSubset.ich1;
    t.ich = kSubset.ich;
}

// Where the description lacks them: the carriage return, line feed and
// bell, and the moves home and erases that every terminal whose cursor
// moves back has, as the subset sends them.
void fill_in(Terminal& t) {
    if (t.cr == nullptr) t.cr = kSubset.cr;
    if (t.ind == nullptr) t.ind = kSubset.ind;
    if (t.bel == nullptr) t.bel = kSubset.bel;
    if (t.home == nullptr) t.home = kSubset.home;
    if (t.ed == nullptr) t.ed = kSubset.ed;
}

// Whether fd is this process's controlling terminal, the one /dev/tty opens.
bool is_controlling_terminal(int fd) {
    if (::isatty(fd) != 1) return false;
    const pid_t sid = ::tcgetsid(fd);
    return sid != -1 && sid == ::getsid(0);
}

// The description and what follows from it.
void describe(Terminal& t, const char* term) {
    t.description = describe_terminal(t.screen_fd, t.colors);
    if (t.description == Description::none) return;
    if (t.description == Description::entry)
        read_capabilities(t);
    else
        use_subset(t);
    fill_in(t);
    t.probe_keyboard = t.keyboard_is_tty && std::strncmp(term, "linux", 5) != 0;
    const KnownTerminal known = known_terminal(term);
    t.kitty = known.kitty;
    t.rxvt = known.rxvt;
    t.style_asked = known.xterm && terminfo::str("Ss") != nullptr;
    // kitty erases in its default background; the run makes that the PC's
    // black (looks.cpp).
    t.erase_in_background = t.bce || known.tmux || (known.kitty && t.colors.colors > 0);
    t.reflows = known.reflows;
}

}  // namespace

void open() {
    if (g_tty.opened) return;
    g_tty.opened = true;
    Terminal& t = g_tty.t;
    std::setlocale(LC_CTYPE, "");
    t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // Its own descriptor, not shared with the shell, and non-blocking, so
    // that a write to a full terminal never waits with the stops held.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        g_signal.tty_fd = fd;
        t.screen_nonblocking = true;
        t.screen_fd = fd;
        t.keyboard_fd = fd;
        t.screen_is_tty = true;
        t.keyboard_is_tty = true;
    } else {
        t.screen_fd = 1;
        t.keyboard_fd = 0;
        t.screen_is_tty = ::isatty(1) == 1;
        t.keyboard_is_tty = false;
        if (t.screen_is_tty) g_signal.tty_fd = 1;  // rendition to reset on the way out
    }
    t.stdin_echoes = g_signal.tty_fd >= 0 && is_controlling_terminal(0);
    if (!t.screen_is_tty) return;

    if (::tcgetattr(t.screen_fd, &g_signal.saved_modes) == 0) {
        g_signal.have_saved_modes = true;
        t.onlcr = (g_signal.saved_modes.c_oflag & OPOST) && (g_signal.saved_modes.c_oflag & ONLCR);
    }
    const char* term = std::getenv("TERM");
    describe(t, term);
    if (t.colors.sgr0 != nullptr && std::strlen(t.colors.sgr0) < sizeof g_signal.sgr0) {
        g_signal.sgr0_len = std::strlen(t.colors.sgr0);
        std::memcpy(g_signal.sgr0, t.colors.sgr0, g_signal.sgr0_len);
    }
    // Line prompts are edited here when their keys come from this terminal
    // and the cursor can be moved back over an answer.
    t.cursor_moves =
        (t.cuu != nullptr || t.cuu1 != nullptr) && (t.hpa != nullptr || t.cuf != nullptr);
    t.keeps_screen = t.cursor_moves;
    t.line_editing = t.stdin_echoes && t.keyboard_is_tty && t.cursor_moves;
    read_size(t);
    open_wake_pipe();
    install_signal_handlers();
    // Started in the background: wait there, stopped, before asking the
    // terminal anything or changing a mode. An orphaned process group can
    // never be stopped nor brought to the foreground: it ends here, the
    // terminal untouched.
    wait_for_foreground();
    if (!in_foreground()) {
        std::fputs(kNoForeground, stderr);
        std::exit(1);
    }
    // A stop taken there is over: nothing was drawn yet.
    modes_opened();
    drain_wake();
    vt::open_console(t.keyboard_is_tty ? g_signal.tty_fd : -1);
}

bool is_open() {
    return g_tty.opened;
}

const Terminal& terminal() {
    return g_tty.t;
}

void check_size() {
    const Terminal& t = g_tty.t;
    winsize ws{};
    if (!g_tty.opened || ::ioctl(t.screen_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return;
    if (ws.ws_col != t.columns || (ws.ws_row > 0 && ws.ws_row != t.rows)) g_signal.resized = 1;
}

bool take_resized() {
    if (!g_signal.resized) return false;
    g_signal.resized = 0;
    read_size(g_tty.t);
    return true;
}

bool set_truecolor() {
    ColorCaps& c = g_tty.t.colors;
    if (c.truecolor) return false;
    c.truecolor = true;
    return true;
}

}  // namespace vz::term
