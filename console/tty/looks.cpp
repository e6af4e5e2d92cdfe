// The looks set for the run and given back: the PC's cursor colour and
// shape, kitty's default colours, the Linux console's UTF-8 output. The
// bytes that give them back live with the signal path's state (looks_off),
// which sends them too.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/terminfo/terminfo.hpp"
#include "console/tty/signal_state.hpp"
#include "console/tty/tty.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::term {
namespace {

constexpr char kRxvtCursorOn[] = "\x1b]12;rgb:aa/aa/aa\x07";  // the PC's light grey

struct Looks {
    char on[96] = "";  // the bytes that set them
    std::size_t on_len = 0;
    bool started = false;     // set at start
    bool style_told = false;  // the cursor's style was told, or will not be
    // rxvt's cursor colour may still be told: where its look's bytes that
    // give it back stand in looks_off (none yet when off_len is 0).
    bool color_open = false;
    std::size_t color_off_at = 0, color_off_len = 0;
};
Looks g_looks;

// Adds one look: the bytes that set it, and those that give it back; false
// when it did not fit.
bool add_look(const char* on, const char* off) {
    if (on == nullptr || off == nullptr) return false;
    const std::size_t n = std::strlen(on), m = std::strlen(off);
    if (g_looks.on_len + n >= sizeof g_looks.on ||
        g_signal.looks_off_len + m >= sizeof g_signal.looks_off)
        return false;
    std::memcpy(g_looks.on + g_looks.on_len, on, n);
    g_looks.on_len += n;
    std::memcpy(g_signal.looks_off + g_signal.looks_off_len, off, m);
    g_signal.looks_off_len += m;
    return true;
}

// Adds a look told after the start: set now if the looks are set already,
// else with the others.
void add_late_look(const char* on, const char* off) {
    if (!add_look(on, off) || !g_looks.started) return;
    g_signal.looks_set = 1;
    tell_guardian_back();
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
// readable when the run takes the terminal back.
void choose_looks(const Terminal& t, const char* told_color, bool color_owed) {
    if (t.kitty && t.colors.colors > 0) {
        add_look("\x1b]11;rgb:00/00/00\x1b\\", "\x1b]111\x1b\\");
        add_look("\x1b]10;rgb:aa/aa/aa\x1b\\", "\x1b]110\x1b\\");
    }
    const char* cs = terminfo::str("Cs");
    const char* cr = terminfo::str("Cr");
    if (cs != nullptr && cr != nullptr) {
        add_look(terminfo::param_text(cs, "rgb:aa/aa/aa"), cr);
    } else if (t.kitty) {
        add_look("\x1b]12;rgb:aa/aa/aa\x07", "\x1b]112\x07");
    } else if (t.rxvt) {
        // rxvt's colour is set back as it told it (its +insecure option
        // answers the query), or else as the foreground colour that
        // COLORFGBG names, which is its cursor's colour unless a
        // cursorColor resource says otherwise. An answer still to come
        // corrects that later, or sets the colour then (cursor_color_told).
        char off[sizeof g_signal.looks_off] = "";
        const char* fgbg = std::getenv("COLORFGBG");
        if (told_color != nullptr)
            std::snprintf(off, sizeof off, "\x1b]12;%s\x07", told_color);
        else if (fgbg != nullptr && fgbg[0] >= '0' && fgbg[0] <= '9')
            std::snprintf(off, sizeof off, "\x1b]12;%d\x07", std::atoi(fgbg));
        g_looks.color_open = told_color == nullptr && color_owed;
        g_looks.color_off_at = g_signal.looks_off_len;
        if (off[0] != '\0') add_look(kRxvtCursorOn, off);
        g_looks.color_off_len = g_signal.looks_off_len - g_looks.color_off_at;
    }
    // Where the terminal tells its cursor's style, the shape waits for its
    // answer, to give back exactly that (cursor_style_told).
    const char* ss = terminfo::str("Ss");
    const char* se = terminfo::str("Se");
    if (ss != nullptr && !t.style_asked) add_look(terminfo::param(ss, 3), se);
}

}  // namespace

void start_looks(const char* told_cursor_color, bool cursor_color_owed) {
    const Terminal& t = terminal();
    if (g_looks.started || t.description == Description::none) return;
    choose_looks(t, told_cursor_color, cursor_color_owed);
    add_look(vt::utf8_output_on(t.utf8), vt::utf8_output_off(t.utf8));
    g_looks.started = true;
    if (g_looks.on_len == 0) return;
    g_signal.looks_set = 1;  // raised first: a signal from here on gives them back
    tell_guardian_back();
    write_bytes(g_looks.on, g_looks.on_len);
    flush();
}

void resend_looks() {
    if (g_signal.looks_set) write_bytes(g_looks.on, g_looks.on_len);
}

void cursor_style_told(int style) {
    if (!terminal().style_asked || g_looks.style_told) return;
    g_looks.style_told = true;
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
    if (!g_looks.color_open) return;
    g_looks.color_open = false;
    if (color == nullptr) return;
    char off[sizeof g_signal.looks_off];
    const int written = std::snprintf(off, sizeof off, "\x1b]12;%s\x07", color);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof off) return;
    const std::size_t n = static_cast<std::size_t>(written);
    if (g_looks.color_off_len == 0) {
        // Not set yet: it is now, and given back as told.
        add_late_look(kRxvtCursorOn, off);
        return;
    }
    // Set already, to be given back as COLORFGBG said: as told instead. The
    // signal path sends these bytes, so signals wait while they change.
    std::size_t& len = g_signal.looks_off_len;
    if (len - g_looks.color_off_len + n >= sizeof g_signal.looks_off) return;
    char looks_off[sizeof g_signal.looks_off];
    std::memcpy(looks_off, g_signal.looks_off, g_looks.color_off_at);
    std::memcpy(looks_off + g_looks.color_off_at, off, n);
    const std::size_t tail = g_looks.color_off_at + g_looks.color_off_len;
    std::memcpy(looks_off + g_looks.color_off_at + n, g_signal.looks_off + tail, len - tail);
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    len = len - g_looks.color_off_len + n;
    std::memcpy(g_signal.looks_off, looks_off, len);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    g_looks.color_off_len = n;
    tell_guardian_back();
}

void reset_looks() {
    if (!g_signal.looks_set) return;
    write_bytes(g_signal.looks_off, g_signal.looks_off_len);
    flush();
    g_signal.looks_set = 0;  // lowered after: a signal meanwhile sends them too
    tell_guardian_back();
}

}  // namespace vz::term
