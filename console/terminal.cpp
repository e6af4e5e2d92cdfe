// The terminal: opening it, its description, its modes, the output buffer,
// and putting everything back on the way out, signals included.
#include "console/terminal.hpp"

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

#include "console/color_caps.hpp"
#include "console/console.hpp"
#include "console/key_source.hpp"
#include "console/terminfo.hpp"
#include "console/vt_keyboard.hpp"

namespace vz::term {
namespace {

// The bytes that undo the keyboard modes; fixed strings, so the signal path
// can send them with a plain write().
constexpr char kKittyPop[] = "\x1b[<u";
constexpr char kKittyPush[] = "\x1b[>1u";
constexpr char kModifyOtherKeysOff[] = "\x1b[>4m";
constexpr char kModifyOtherKeysOn[] = "\x1b[>4;2m";
constexpr char kPasteOff[] = "\x1b[?2004l";
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kNewLine[] = "\r\n";
constexpr int kMaxWidth = 80;
constexpr std::size_t kOutBufferSize = 4096;
constexpr int kMaxTermKeys = 60;

Terminal g_term;
bool g_opened = false;

// State the signal path reads: plain values written before they matter.
int g_tty_fd = -1;
termios g_saved_modes;
termios g_raw_modes;
bool g_have_saved_modes = false;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_kitty = 0;
volatile sig_atomic_t g_modkeys = 0;
volatile sig_atomic_t g_paste = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_mid_line = 0;
volatile sig_atomic_t g_attr_sent = 0;
volatile sig_atomic_t g_attr_lost = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_looks_set = 0;
volatile sig_atomic_t g_continues = 0;  // how many times the program was continued
char g_sgr0[64];
std::size_t g_sgr0_len = 0;
// The looks of the PC's black screen that a terminal is told: the cursor's
// colour and shape (and, on kitty, the default background); and the bytes
// that give the terminal its own back.
char g_looks_on[96];
std::size_t g_looks_on_len = 0;
char g_looks_off[64];
std::size_t g_looks_off_len = 0;
bool g_return_pending = false;
// The self-pipe that wakes a waiting read after a stop or a resize.
int g_wake[2] = {-1, -1};

char g_out[kOutBufferSize];
std::size_t g_out_len = 0;
bool g_screen_dead = false;
int g_column = 0;

TermKeyString g_term_keys[kMaxTermKeys];
char g_term_key_bytes[kMaxTermKeys][32];

void raw_write(const char* s, std::size_t n) {
    while (n > 0 && g_tty_fd >= 0) {
        const ssize_t w = ::write(g_tty_fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Async-signal-safe: wakes a read waiting in poll.
void wake() {
    if (g_wake[1] < 0) return;
    const int saved_errno = errno;
    const char b = 0;
    (void)!::write(g_wake[1], &b, 1);
    errno = saved_errno;
}

// Holds SIGTTOU back, so that writes and mode changes are allowed from the
// background too; `old` is the mask to put back.
void hold_ttou(sigset_t& old) {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
}

// Sets the terminal's modes from a signal handler or the main path alike:
// retried when interrupted, and allowed from the background, so a stop
// never leaves the terminal raw.
void set_modes(const termios& modes) {
    sigset_t old;
    hold_ttou(old);
    while (::tcsetattr(g_tty_fd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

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

// Async-signal-safe: puts the terminal back as it was found. Allowed from
// the background too (SIGTTOU held back), so that a stop there leaves
// nothing behind.
void restore_terminal() {
    if (g_tty_fd < 0) return;
    vt::restore_keyboard();
    sigset_t old;
    hold_ttou(old);
    if (g_paste) raw_write(kPasteOff, sizeof kPasteOff - 1);
    if (g_kitty) raw_write(kKittyPop, sizeof kKittyPop - 1);
    if (g_modkeys) raw_write(kModifyOtherKeysOff, sizeof kModifyOtherKeysOff - 1);
    if (g_looks_set) raw_write(g_looks_off, g_looks_off_len);
    if (g_attr_sent) raw_write(g_sgr0, g_sgr0_len);
    if (g_mid_line) raw_write(kNewLine, sizeof kNewLine - 1);
    if (g_raw && g_have_saved_modes) set_modes(g_saved_modes);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A signal that ends the program: restore the terminal, then let the
// signal's default action happen.
void on_leaving_signal(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved_errno;
}

// A stop (Ctrl+Z at a line prompt, SIGTSTP from outside, or SIGTTIN and
// SIGTTOU for a read or a mode change from the background): restore the
// terminal, stop here, and on continuing tell the waiting read, which puts
// the modes back and redraws the prompt. Where the stop is not allowed (an
// orphaned process group) the run simply goes on.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    struct sigaction dfl {
    }, mine{};
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    std::raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // the stop happens here
    ::sigaction(sig, &mine, nullptr);
    g_continued = 1;
    g_attr_lost = 1;
    wake();
    errno = saved_errno;
}

// SIGCONT after a stop this program did not see (SIGSTOP): the terminal may
// have been changed meanwhile, so the waiting read sets it up again.
void on_continue(int) {
    g_continued = 1;
    g_attr_lost = 1;
    g_continues = g_continues + 1;
    wake();
}

// A new size: only noted here; the waiting read takes it.
void on_resize(int) {
    g_resized = 1;
    wake();
}

void install_signal_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_leaving_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // keep what the parent asked for
        ::sigaction(sig, &sa, nullptr);
    }
    // A crash, too, leaves the terminal sane (unless a tool such as a
    // sanitizer has its own handler there).
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
            ::sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = on_stop_signal;
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN) ::sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = on_continue;
    ::sigaction(SIGCONT, &sa, nullptr);
    sa.sa_handler = on_resize;
    ::sigaction(SIGWINCH, &sa, nullptr);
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
    bool reflows = false;
};

KnownTerminal known_terminal(const char* term) {
    KnownTerminal k;
    k.tmux = env_set("TMUX") && (starts_with(term, "tmux") || starts_with(term, "screen"));
    k.kitty = starts_with(term, "xterm-kitty") || env_set("KITTY_WINDOW_ID");
    k.rxvt = starts_with(term, "rxvt");
    // Like tmux and kitty, VTE's terminals, Konsole, WezTerm, Alacritty and
    // foot reflow their lines on a resize.
    k.reflows = k.tmux || k.kitty || env_set("VTE_VERSION") || env_set("KONSOLE_VERSION") ||
                env_set("WEZTERM_EXECUTABLE") || env_set("ALACRITTY_WINDOW_ID") ||
                starts_with(term, "alacritty") || starts_with(term, "foot");
    return k;
}

// Adds one look: the bytes that set it, and those that give it back.
void add_look(const char* on, const char* off) {
    if (on == nullptr || off == nullptr) return;
    const std::size_t n = std::strlen(on), m = std::strlen(off);
    if (g_looks_on_len + n >= sizeof g_looks_on || g_looks_off_len + m >= sizeof g_looks_off)
        return;
    std::memcpy(g_looks_on + g_looks_on_len, on, n);
    g_looks_on_len += n;
    std::memcpy(g_looks_off + g_looks_off_len, off, m);
    g_looks_off_len += m;
}

// The cursor in the PC's light grey, where the terminal lets a program set
// its colour (its description's Cs and Cr, or the OSC 12 that kitty and
// rxvt take without saying so; rxvt only when its own colour is known, as
// it has no reset), and the PC's blinking underline where the description
// has the cursor-style capabilities Ss and Se. kitty erases in its default
// background, never the current one, and reflows rows of written blanks on
// a resize; there the default background becomes the PC's black for the run
// instead (OSC 11, given back with OSC 111), so that its erases paint the
// black screen. Also says whether the terminal's erases take the current
// background.
void choose_looks(Terminal& t, const KnownTerminal& k) {
    const bool black_default = k.kitty && t.colors.colors > 0;
    if (black_default) add_look("\x1b]11;rgb:00/00/00\x1b\\", "\x1b]111\x1b\\");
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
        // cursorColor resource says otherwise.
        char off[sizeof g_looks_off] = "";
        const char* fgbg = std::getenv("COLORFGBG");
        if (keys::cursor_color() != nullptr)
            std::snprintf(off, sizeof off, "\x1b]12;%s\x07", keys::cursor_color());
        else if (fgbg != nullptr && fgbg[0] >= '0' && fgbg[0] <= '9')
            std::snprintf(off, sizeof off, "\x1b]12;%d\x07", std::atoi(fgbg));
        if (off[0] != '\0') add_look("\x1b]12;rgb:aa/aa/aa\x07", off);
    }
    const char* ss = terminfo::str("Ss");
    const char* se = terminfo::str("Se");
    if (ss != nullptr) add_look(terminfo::param(ss, 3), se);
}

void set_looks() {
    if (g_looks_on_len == 0) return;
    g_looks_set = 1;  // raised first: a signal from here on gives them back
    write_bytes(g_looks_on, g_looks_on_len);
    flush();
}

// The terminal's size, where it tells it, and the logical width: 80, or
// less on a narrower terminal.
void read_size(Terminal& t) {
    winsize ws{};
    if (::ioctl(t.screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        t.columns = ws.ws_col;
        if (ws.ws_row > 0) t.rows = ws.ws_row;
    }
    t.width = t.columns < kMaxWidth ? t.columns : kMaxWidth;
}

void open_wake_pipe() {
    if (::pipe(g_wake) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return;
    }
    for (int fd : g_wake) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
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

    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        g_tty_fd = fd;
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
        t.line_editing = t.stdin_echoes && t.keyboard_is_tty &&
                         (t.cuu != nullptr || t.cuu1 != nullptr) &&
                         (t.hpa != nullptr || t.cuf != nullptr);
        read_size(t);
        open_wake_pipe();
        install_signal_handlers();
        // Started in the background: wait there, stopped, before asking the
        // terminal anything or changing a mode.
        wait_for_foreground();
        // A stop taken there is over: nothing was drawn yet.
        take_continued();
        drain_wake();
        vt::open_console(t.keyboard_is_tty ? g_tty_fd : -1, t.keys);
        const KnownTerminal known = known_terminal(term);
        // Asked once, before the first output that needs colour.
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

void flush() {
    const char* p = g_out;
    std::size_t n = g_out_len;
    g_out_len = 0;
    while (n > 0 && !g_screen_dead) {
        const ssize_t w = ::write(g_term.screen_fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf{g_term.screen_fd, POLLOUT, 0};
            ::poll(&pf, 1, -1);
        } else {
            g_screen_dead = true;  // the terminal went away: nothing more to show
        }
    }
    // What the terminal has been sent leaves its cursor mid-line unless it
    // stands at column 1 with no carriage return kept back.
    g_mid_line = g_column != 0 || g_return_pending;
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

void write_str(const char* s) {
    if (s != nullptr) write_bytes(s, std::strlen(s));
}

void set_column(int c) {
    g_column = c;
}

void set_return_pending(bool pending) {
    g_return_pending = pending;
}

int column() {
    return g_column;
}

void note_attr_sent() {
    g_attr_sent = 1;
}

void enter_raw(bool keep_signals) {
    if (g_raw || !g_have_saved_modes || !g_term.keyboard_is_tty) return;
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
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw_modes = raw;
    flush();
    g_raw = 1;  // raised first: a signal from here on restores the modes
    set_modes(raw);
}

void leave_raw() {
    if (!g_raw) return;
    flush();
    set_modes(g_saved_modes);
    g_raw = 0;
}

bool take_continued() {
    if (!g_continued) return false;
    g_continued = 0;
    return true;
}

void resume_modes() {
    wait_for_foreground();
    if (g_raw) set_modes(g_raw_modes);
    if (g_kitty) write_str(kKittyPush);
    if (g_modkeys) write_str(kModifyOtherKeysOn);
    if (g_paste) write_str(kPasteOn);
    if (g_looks_set) write_bytes(g_looks_on, g_looks_on_len);
    flush();
}

bool take_resized() {
    if (!g_resized) return false;
    g_resized = 0;
    read_size(g_term);
    return true;
}

int wake_fd() {
    return g_wake[0];
}

void drain_wake() {
    char buf[64];
    while (g_wake[0] >= 0 && ::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

bool in_foreground() {
    if (g_tty_fd < 0) return true;
    const pid_t fg = ::tcgetpgrp(g_tty_fd);
    return fg < 0 || fg == ::getpgrp();
}

void wait_for_foreground() {
    if (g_tty_fd < 0) return;
    while (!in_foreground()) {
        // Stop the process group, as the kernel does for a background read.
        // Where stops are ignored, or the group is orphaned and cannot be
        // stopped, go on: reads will fail and end the run.
        struct sigaction ttin {};
        ::sigaction(SIGTTIN, nullptr, &ttin);
        if (ttin.sa_handler == SIG_IGN) break;
        const sig_atomic_t before = g_continues;
        ::kill(0, SIGTTIN);
        if (g_continues == before) break;  // not stopped
    }
}

void hold_stops(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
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

void reset_looks() {
    if (!g_looks_set) return;
    write_bytes(g_looks_off, g_looks_off_len);
    flush();
    g_looks_set = 0;  // lowered after: a signal meanwhile sends them too
}

}  // namespace vz::term
