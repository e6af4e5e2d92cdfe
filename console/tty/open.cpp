// The terminal: opening it, its description, its modes, the looks set for
// the run and given back, and the output buffer. Signals and job control
// are in signals.cpp.
#include "console/tty/tty.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "console/terminfo/colors.hpp"
#include "console/console.hpp"
#include "console/io/write_all.hpp"
#include "console/keys/reader.hpp"
#include "console/keys/start_query.hpp"
#include "console/tty/signal_state.hpp"
#include "console/terminfo/terminfo.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::term {

// State the signal path reads: plain values written before they matter.
int g_tty_fd = -1;
termios g_saved_modes;
bool g_have_saved_modes = false;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_kitty = 0;
volatile sig_atomic_t g_modkeys = 0;
volatile sig_atomic_t g_paste = 0;
volatile sig_atomic_t g_mid_line = 0;
volatile sig_atomic_t g_attr_sent = 0;
volatile sig_atomic_t g_looks_set = 0;
char g_sgr0[64];
std::size_t g_sgr0_len = 0;
char g_looks_off[64];
std::size_t g_looks_off_len = 0;

void raw_write(const char* s, std::size_t n) {
    if (g_tty_fd >= 0) io::write_all(g_tty_fd, s, n);
}

namespace {

constexpr std::size_t kOutBufferSize = 4096;
constexpr char kNoForeground[] =
    "vadeziro: the terminal belongs to another job, and this one cannot wait for it\n";
constexpr int kMaxTermKeys = 60;
constexpr char kRxvtCursorOn[] = "\x1b]12;rgb:aa/aa/aa\x07";  // the PC's light grey

Terminal g_term;
bool g_opened = false;
termios g_raw_modes;
bool g_looks_started = false;  // the looks were set at start
bool g_cursor_style_told = false;
// rxvt's cursor colour may still be told: where its look's bytes that give
// it back stand among the others (none yet when g_cursor_off_len is 0).
bool g_cursor_color_open = false;
std::size_t g_cursor_off_at = 0, g_cursor_off_len = 0;
char g_looks_on[96];
std::size_t g_looks_on_len = 0;

char g_out[kOutBufferSize];
std::size_t g_out_len = 0;
bool g_screen_dead = false;
int g_screen_error = 0;  // the error number of the write that failed
// The screen is the terminal opened here, non-blocking: its writes hold the
// stops (a standard output shared with others is written as it is).
bool g_screen_nonblocking = false;
int g_column = 0;  // the terminal's cursor column, -1 when not known
bool g_output_dropped = false;
bool g_raw_keeps_signals = false;  // the raw mode on is a line prompt's
bool g_hold_raw = false;

TermKeyString g_term_keys[kMaxTermKeys];
char g_term_key_bytes[kMaxTermKeys][32];

// Turns a terminal mode on or off. The flag is raised before the mode goes
// on and lowered after it is off, so the signal path never misses a mode
// that may be on.
void switch_mode(volatile sig_atomic_t& flag, bool on, const char* on_bytes,
                 const char* off_bytes) {
    if (on == static_cast<bool>(flag)) return;
    if (on) flag = 1;
    write_str(on ? on_bytes : off_bytes);
    flush();
    if (!on) flag = 0;
}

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

// Adds one look: the bytes that set it, and those that give it back; false
// when it did not fit.
bool add_look(const char* on, const char* off) {
    if (on == nullptr || off == nullptr) return false;
    const std::size_t n = std::strlen(on), m = std::strlen(off);
    if (g_looks_on_len + n >= sizeof g_looks_on || g_looks_off_len + m >= sizeof g_looks_off)
        return false;
    std::memcpy(g_looks_on + g_looks_on_len, on, n);
    g_looks_on_len += n;
    std::memcpy(g_looks_off + g_looks_off_len, off, m);
    g_looks_off_len += m;
    return true;
}

// Adds a look told after the start: set now if the looks are set already,
// else with the others.
void add_late_look(const char* on, const char* off) {
    if (!add_look(on, off) || !g_looks_started) return;
    g_looks_set = 1;
    write_str(on);
    flush();
}

// The cursor in the PC's light grey, where the terminal lets a program set
// its colour (its description's Cs and Cr, or the OSC 12 that kitty and
// rxvt take without saying so; rxvt only when its own colour is known, as
// it has no reset), and the PC's blinking underline where the description
// has the cursor-style capabilities Ss and Se. kitty erases in its default
// background, never the current one, and reflows rows of written blanks on
// a resize; there the default background becomes the PC's black for the run
// instead (OSC 11, given back with OSC 111), so that its erases paint the
// black screen, and the default foreground the PC's light grey (OSC 10 and
// 110), so that lines the shell writes while the run is stopped stay
// readable when the run takes the terminal back. Also says whether the
// terminal's erases take the current background.
void choose_looks(Terminal& t, const KnownTerminal& k) {
    const bool black_default = k.kitty && t.colors.colors > 0;
    if (black_default) {
        add_look("\x1b]11;rgb:00/00/00\x1b\\", "\x1b]111\x1b\\");
        add_look("\x1b]10;rgb:aa/aa/aa\x1b\\", "\x1b]110\x1b\\");
    }
    t.erase_in_background = t.bce || k.tmux || black_default;
    t.reflows = k.reflows;

    const char* cs = terminfo::str("Cs");
    const char* cr = terminfo::str("Cr");
    if (cs != nullptr && cr != nullptr) {
        add_look(terminfo::param_text(cs, "rgb:aa/aa/aa"), cr);
    } else if (k.kitty) {
        add_look("\x1b]12;rgb:aa/aa/aa\x07", "\x1b]112\x07");
    } else if (k.rxvt) {
        // rxvt's colour is set back as it told it (its +insecure option
        // answers the query), or else as the foreground colour that
        // COLORFGBG names, which is its cursor's colour unless a
        // cursorColor resource says otherwise. An answer still to come
        // corrects that later, or sets the colour then (cursor_color_told).
        char off[sizeof g_looks_off] = "";
        const char* fgbg = std::getenv("COLORFGBG");
        if (keys::cursor_color() != nullptr)
            std::snprintf(off, sizeof off, "\x1b]12;%s\x07", keys::cursor_color());
        else if (fgbg != nullptr && fgbg[0] >= '0' && fgbg[0] <= '9')
            std::snprintf(off, sizeof off, "\x1b]12;%d\x07", std::atoi(fgbg));
        g_cursor_color_open = keys::cursor_color() == nullptr && keys::answers_owed();
        g_cursor_off_at = g_looks_off_len;
        if (off[0] != '\0') add_look(kRxvtCursorOn, off);
        g_cursor_off_len = g_looks_off_len - g_cursor_off_at;
    }
    // Where the terminal tells its cursor's style, the shape waits for its
    // answer, to give back exactly that (cursor_style_told).
    const char* ss = terminfo::str("Ss");
    const char* se = terminfo::str("Se");
    if (ss != nullptr && !t.style_asked) add_look(terminfo::param(ss, 3), se);
}

void set_looks() {
    g_looks_started = true;
    if (g_looks_on_len == 0) return;
    g_looks_set = 1;  // raised first: a signal from here on gives them back
    write_bytes(g_looks_on, g_looks_on_len);
    flush();
}

// The terminal's size, where it tells it.
void read_size(Terminal& t) {
    winsize ws{};
    if (::ioctl(t.screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        t.columns = ws.ws_col;
        if (ws.ws_row > 0) t.rows = ws.ws_row;
    }
}

const char* cap(const char* name) {
    return terminfo::str(name);
}

// The PC code of function-key capability kfN, by the entry's convention.
KeyCode term_key_code(int n, bool f11_f20_are_shift) {
    if (n >= 1 && n <= 10) return function_key_code(n, KeyMod::plain);
    if (f11_f20_are_shift) {
        if (n >= 11 && n <= 20) return function_key_code(n - 10, KeyMod::shift);
        return kKeyUnknown;
    }
    if (n == 11) return kKeyF11;
    if (n == 12) return kKeyF12;
    if (n >= 13 && n <= 22) return function_key_code(n - 12, KeyMod::shift);
    if (n >= 25 && n <= 34) return function_key_code(n - 24, KeyMod::ctrl);
    if (n >= 49 && n <= 58) return function_key_code(n - 48, KeyMod::alt);
    return kKeyUnknown;
}

void read_key_strings(Terminal& t) {
    const char* kf11 = cap("kf11");
    const char* kf13 = cap("kf13");
    const char* term = std::getenv("TERM");
    const bool linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    // linux and rxvt entries give Shift+F1-F10 as kf11-kf20; xterm-like ones
    // as kf13-kf24, with modifier parameters.
    t.keys.f11_f20_are_shift =
        linux_console || (kf11 != nullptr && kf13 != nullptr && std::strchr(kf13, ';') == nullptr);
    std::size_t count = 0;
    for (int n = 1; n <= kMaxTermKeys; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", n);
        const char* s = cap(name);
        if (s == nullptr || std::strlen(s) >= sizeof g_term_key_bytes[0]) continue;
        std::strcpy(g_term_key_bytes[count], s);
        g_term_keys[count] = {g_term_key_bytes[count], term_key_code(n, t.keys.f11_f20_are_shift)};
        ++count;
    }
    t.keys.term_keys = g_term_keys;
    t.keys.term_key_count = count;
}

void read_capabilities(Terminal& t) {
    t.am = terminfo::flag("am");
    t.xenl = terminfo::flag("xenl");
    t.cr = cap("cr");
    t.ind = cap("ind");
    t.hpa = cap("hpa");
    t.cuf = cap("cuf");
    t.cub1 = cap("cub1");
    t.cuu = cap("cuu");
    t.cuu1 = cap("cuu1");
    t.bel = cap("bel");
    t.clear = cap("clear");
    t.home = cap("home");
    t.ed = cap("ed");
    t.el = cap("el");
    t.dch1 = cap("dch1");
    t.dch = cap("dch");
    t.ich1 = cap("ich1");
    t.ich = cap("ich");
    t.bce = terminfo::flag("bce");
    const int cols = terminfo::num("cols");
    if (cols > 0) t.columns = cols;
    const int lines = terminfo::num("lines");
    if (lines > 0) t.rows = lines;
    read_color_caps(t.colors);
    read_key_strings(t);
}

// A terminal whose name has no description: the subset of ECMA-48 that
// every xterm-like terminal has (SGR with 8 colours, clear, cursor moves).
void use_xterm_subset(Terminal& t) {
    t.am = t.xenl = t.bce = true;
    t.cr = "\r";
    t.ind = "\n";
    t.hpa = "\x1b[%i%p1%dG";
    t.cuf = "\x1b[%p1%dC";
    t.cub1 = "\b";
    t.cuu = "\x1b[%p1%dA";
    t.cuu1 = "\x1b[A";
    t.bel = "\a";
    t.clear = "\x1b[H\x1b[2J";
    t.home = "\x1b[H";
    t.ed = "\x1b[J";
    t.el = "\x1b[K";
    t.dch1 = "\x1b[P";
    t.dch = "\x1b[%p1%dP";
    t.ich1 = "\x1b[@";
    t.ich = "\x1b[%p1%d@";
    subset_color_caps(t.colors);
}

// Whether fd is this process's controlling terminal, the one /dev/tty opens.
bool is_controlling_terminal(int fd) {
    if (::isatty(fd) != 1) return false;
    const pid_t sid = ::tcgetsid(fd);
    return sid != -1 && sid == ::getsid(0);
}

void open_terminal() {
    g_opened = true;
    Terminal& t = g_term;
    std::setlocale(LC_CTYPE, "");
    t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    t.keys.utf8 = t.utf8;

    // Its own descriptor, not shared with the shell, and non-blocking, so
    // that a write to a full terminal never waits with the stops held.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        g_tty_fd = fd;
        g_screen_nonblocking = true;
        t.screen_fd = fd;
        t.keyboard_fd = fd;
        t.screen_is_tty = true;
        t.keyboard_is_tty = true;
    } else {
        t.screen_fd = 1;
        t.keyboard_fd = 0;
        t.screen_is_tty = ::isatty(1) == 1;
        t.keyboard_is_tty = false;
        if (t.screen_is_tty) g_tty_fd = 1;  // rendition to reset on the way out
    }
    t.stdin_echoes = g_tty_fd >= 0 && is_controlling_terminal(0);

    const char* term = std::getenv("TERM");
    if (t.screen_is_tty) {
        if (::tcgetattr(t.screen_fd, &g_saved_modes) == 0) {
            g_have_saved_modes = true;
            t.onlcr = (g_saved_modes.c_oflag & OPOST) && (g_saved_modes.c_oflag & ONLCR);
        }
        // No TERM, or TERM=dumb: plain text. A TERM without a description:
        // the xterm subset.
        if (term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0) {
            if (terminfo::setup(t.screen_fd))
                read_capabilities(t);
            else
                use_xterm_subset(t);
            if (t.colors.colors > 0 && colorterm_says_direct()) t.colors.truecolor = true;
            t.probe_keyboard = t.keyboard_is_tty && std::strncmp(term, "linux", 5) != 0;
        }
        if (t.colors.sgr0 != nullptr && std::strlen(t.colors.sgr0) < sizeof g_sgr0) {
            g_sgr0_len = std::strlen(t.colors.sgr0);
            std::memcpy(g_sgr0, t.colors.sgr0, g_sgr0_len);
        }
        // Line prompts are edited here when their keys come from this
        // terminal and the cursor can be moved back over an answer.
        t.cursor_moves =
            (t.cuu != nullptr || t.cuu1 != nullptr) && (t.hpa != nullptr || t.cuf != nullptr);
        t.line_editing = t.stdin_echoes && t.keyboard_is_tty && t.cursor_moves;
        read_size(t);
        open_wake_pipe();
        install_signal_handlers();
        // Started in the background: wait there, stopped, before asking the
        // terminal anything or changing a mode. An orphaned process group
        // can never be stopped nor brought to the foreground: it ends here,
        // the terminal untouched.
        wait_for_foreground();
        if (!in_foreground()) {
            std::fputs(kNoForeground, stderr);
            std::exit(1);
        }
        // A stop taken there is over: nothing was drawn yet.
        take_continued();
        drain_wake();
        vt::open_console(t.keyboard_is_tty ? g_tty_fd : -1, t.keys);
        const KnownTerminal known = known_terminal(term);
        t.style_asked = known.xterm && terminfo::str("Ss") != nullptr;
        // Asked once, at start. Its answers are taken as they come, the
        // first prompt drawn meanwhile.
        if (t.probe_keyboard) {
            if (keys::start_up_query(t.colors.colors > 0 && !t.colors.truecolor, known.rxvt))
                t.colors.truecolor = true;
        }
        if (term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0) {
            choose_looks(t, known);
            add_look(vt::utf8_output_on(t.utf8), vt::utf8_output_off(t.utf8));
            set_looks();
        }
    }
    std::atexit(console_close);
}

}  // namespace

Terminal& terminal() {
    if (!g_opened) open_terminal();
    return g_term;
}

// The buffer goes out only while the program is in the terminal's
// foreground, asked before every write. SIGTSTP and SIGTTIN are held from
// that question through the write, which never blocks: where the terminal
// takes no more for now, they are taken while waiting in ppoll for it.
// SIGTTOU is left to the kernel: in raw mode (TOSTOP) it refuses a write
// from the background by raising it, so that even a SIGSTOP, which cannot
// be held, landing between the question and the write lets nothing out.
// (Outside raw mode, where TOSTOP is the user's, such a SIGSTOP lets that
// one write go out.) What cannot go out now, outside the foreground or
// after a stop, is never finished later: it is dropped, and the screen
// painted again once the program is back in the foreground.
void flush() {
    const char* p = g_out;
    std::size_t n = g_out_len;
    g_out_len = 0;
    const int fd = g_term.screen_fd;
    sigset_t old;
    const bool held = n > 0 && g_screen_nonblocking;
    if (held) hold_stop_signals(old, true);
    const sig_atomic_t continues = g_continues;
    while (n > 0 && !g_screen_dead) {
        if (g_continues != continues || !foreground_now()) {
            // Another job's terminal, or a stop cut the write short: the
            // rest is the repaint's.
            g_output_dropped = true;
            break;
        }
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;  // refused from the background, or a signal: asked again
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            ::ppoll(&pf, 1, nullptr, held ? &old : nullptr);  // where a stop is taken
        } else {
            g_screen_dead = true;  // the terminal went away: nothing more to show
            g_screen_error = w < 0 ? errno : EIO;
        }
    }
    if (held) sigprocmask(SIG_SETMASK, &old, nullptr);
    // What the terminal has been sent leaves its cursor mid-line unless it
    // stands at column 1.
    g_mid_line = g_column != 0;
}

void write_bytes(const char* bytes, std::size_t len) {
    while (len > 0) {
        if (g_out_len == kOutBufferSize) flush();
        std::size_t n = kOutBufferSize - g_out_len;
        if (n > len) n = len;
        std::memcpy(g_out + g_out_len, bytes, n);
        g_out_len += n;
        bytes += n;
        len -= n;
    }
}

int screen_error() {
    return g_screen_error;
}

void write_str(const char* s) {
    if (s != nullptr) write_bytes(s, std::strlen(s));
}

void set_column(int c) {
    g_column = c;
}

void note_attr_sent() {
    g_attr_sent = 1;
}

void enter_raw(bool keep_signals) {
    if (!g_have_saved_modes || !g_term.keyboard_is_tty) return;
    if (g_raw && g_raw_keeps_signals == keep_signals) return;
    wait_for_foreground();  // never the shell's terminal modes
    // cfmakeraw's set, spelled out: every flag that would swallow, translate
    // or echo a keystroke is cleared.
    termios raw = g_saved_modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);  // no CR/NL games, no ^S/^Q
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);  // ^V is a key
    // At a line prompt ^C, ^Z and ^\ keep their signals, and the output the
    // editor writes is translated as at every other time; for the hot key
    // they are keys like any other, and bytes go out as they are.
    if (!keep_signals) {
        raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    }
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A write from the background is refused by the kernel, which raises
    // SIGTTOU instead: where a stop the program cannot see (SIGSTOP) lands
    // between flush's question and its write, the write does not go out.
    raw.c_lflag |= TOSTOP;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw_modes = raw;
    g_raw_keeps_signals = keep_signals;
    flush();
    g_raw = 1;  // raised first: a signal from here on restores the modes
    vt::note_line_modes(&raw);
    set_modes(raw);
}

void leave_raw() {
    if (!g_raw) return;
    if (g_hold_raw) return enter_raw(true);  // answers still owed: never echoed
    flush();
    set_modes(g_saved_modes);
    g_raw = 0;
    vt::note_line_modes(nullptr);
}

void resume_modes() {
    wait_for_foreground();
    vt::resume_console();
    if (g_raw) set_modes(g_raw_modes);
    vt::resume_keyboard();
    if (g_kitty) write_str(kKittyPush);
    if (g_modkeys) write_str(kModifyOtherKeysOn);
    if (g_paste) write_str(kPasteOn);
    if (g_looks_set) write_bytes(g_looks_on, g_looks_on_len);
    flush();
}

void hold_raw(bool hold) {
    g_hold_raw = hold;
}

bool take_output_dropped() {
    const bool dropped = g_output_dropped;
    g_output_dropped = false;
    return dropped;
}

void check_size() {
    winsize ws{};
    if (!g_opened || ::ioctl(g_term.screen_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return;
    if (ws.ws_col != g_term.columns || (ws.ws_row > 0 && ws.ws_row != g_term.rows)) g_resized = 1;
}

bool take_resized() {
    if (!g_resized) return false;
    g_resized = 0;
    read_size(g_term);
    return true;
}

void set_kitty_pushed(bool on) {
    switch_mode(g_kitty, on, kKittyPush, kKittyPop);
}

void set_modify_other_keys(bool on) {
    switch_mode(g_modkeys, on, kModifyOtherKeysOn, kModifyOtherKeysOff);
}

void set_bracketed_paste(bool on) {
    switch_mode(g_paste, on, kPasteOn, kPasteOff);
}

bool attr_lost() {
    if (!g_attr_lost) return false;
    g_attr_lost = 0;
    return true;
}

bool is_open() {
    return g_opened;
}

void cursor_style_told(int style) {
    if (!g_term.style_asked || g_cursor_style_told) return;
    g_cursor_style_told = true;
    const char* ss = terminfo::str("Ss");
    const char* se = terminfo::str("Se");
    const char* shape = ss != nullptr ? terminfo::param(ss, 3) : nullptr;
    char on[32], off[32];
    if (shape == nullptr || std::strlen(shape) >= sizeof on) return;
    std::strcpy(on, shape);
    if (style >= 0)
        std::snprintf(off, sizeof off, "\x1b[%d q", style);
    else if (se != nullptr && std::strlen(se) < sizeof off)
        std::strcpy(off, se);
    else
        return;
    add_late_look(on, off);
}

void cursor_color_told(const char* color) {
    if (!g_cursor_color_open) return;
    g_cursor_color_open = false;
    if (color == nullptr) return;
    char off[sizeof g_looks_off];
    const int written = std::snprintf(off, sizeof off, "\x1b]12;%s\x07", color);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof off) return;
    const std::size_t n = static_cast<std::size_t>(written);
    if (g_cursor_off_len == 0) {
        // Not set yet: it is now, and given back as told.
        add_late_look(kRxvtCursorOn, off);
        return;
    }
    // Set already, to be given back as COLORFGBG said: as told instead. The
    // signal path sends these bytes, so signals wait while they change.
    if (g_looks_off_len - g_cursor_off_len + n >= sizeof g_looks_off) return;
    char looks_off[sizeof g_looks_off];
    std::memcpy(looks_off, g_looks_off, g_cursor_off_at);
    std::memcpy(looks_off + g_cursor_off_at, off, n);
    const std::size_t tail = g_cursor_off_at + g_cursor_off_len;
    std::memcpy(looks_off + g_cursor_off_at + n, g_looks_off + tail, g_looks_off_len - tail);
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    g_looks_off_len = g_looks_off_len - g_cursor_off_len + n;
    std::memcpy(g_looks_off, looks_off, g_looks_off_len);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    g_cursor_off_len = n;
}

void reset_looks() {
    if (!g_looks_set) return;
    write_bytes(g_looks_off, g_looks_off_len);
    flush();
    g_looks_set = 0;  // lowered after: a signal meanwhile sends them too
}

}  // namespace vz::term
