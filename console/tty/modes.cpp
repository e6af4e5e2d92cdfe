// The terminal's modes: raw mode for a key or a line prompt, the keyboard
// modes turned on while a key is awaited, and putting them back after the
// terminal was disturbed.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "console/tty/signal_state.hpp"
#include "console/tty/tty.hpp"
#include "console/vt/guard.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::term {
namespace {

struct RawModes {
    termios raw{};               // the raw modes on, to put back after a stop
    bool keeps_signals = false;  // the raw mode on is a line prompt's
    bool held = false;           // leaving raw mode keeps the line prompt's (hold_raw)
    int suspend_key = -1;        // the suspend key, read as a key in the modes on
    unsigned resumed = 0;        // the disturbed generation last resumed from
};
RawModes g_modes;

// The terminal's suspend key, where it raises the suspend signal (-1: none).
int suspend_char(const termios& modes) {
    if (!(modes.c_lflag & ISIG) || modes.c_cc[VSUSP] == _POSIX_VDISABLE) return -1;
    return modes.c_cc[VSUSP];
}

// Reads the suspend key as a key, not as the signal: the kernel, which
// makes the signal as the key arrives, throws away everything typed before
// it that was not read yet. The program stops itself once it has read the
// key (stop_job), and what comes after it is left to whoever has the
// terminal then. In the tty's own line input the key ends the line
// (VEOL), so that the lines before it are read. The interrupt and quit keys
// keep their signals, and what they throw away.
void suspend_as_key(termios& modes, bool canonical) {
    const int key = suspend_char(g_signal.saved_modes);
    g_modes.suspend_key = key;
    if (key < 0) return;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (canonical) modes.c_cc[VEOL] = static_cast<cc_t>(key);
}

// Sets modes for the program's reads: raised first, so that a signal from
// here on puts the terminal's own back.
void take_modes(const termios& modes, bool keeps_signals) {
    g_modes.raw = modes;
    g_modes.keeps_signals = keeps_signals;
    flush();
    g_signal.raw = 1;
    vt::guard_line_modes(&modes);
    set_modes(modes);
}

// Turns a terminal mode on or off. The flag is raised before the mode goes
// on and lowered after it is off, so the signal path never misses a mode
// that may be on.
void switch_mode(volatile sig_atomic_t& flag, bool on, const char* on_bytes,
                 const char* off_bytes) {
    if (on == static_cast<bool>(flag)) return;
    if (on) {
        flag = 1;
        tell_guardian_back();
    }
    write_str(on ? on_bytes : off_bytes);
    flush();
    if (!on) {
        flag = 0;
        tell_guardian_back();
    }
}

}  // namespace

void modes_opened() {
    g_modes.resumed = disturbed();
}

void enter_raw(bool keep_signals) {
    if (!g_signal.have_saved_modes || !terminal().keyboard_is_tty) return;
    if (g_signal.raw && g_modes.keeps_signals == keep_signals) return;
    wait_for_foreground();  // never the shell's terminal modes
    // cfmakeraw's set, spelled out: every flag that would swallow, translate
    // or echo a keystroke is cleared.
    termios raw = g_signal.saved_modes;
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
    // Where the program edits the line prompts, their keys are its own from
    // the first (the start-up query's raw mode included).
    g_modes.suspend_key = -1;
    if (keep_signals && terminal().line_editing) suspend_as_key(raw, false);
    take_modes(raw, keep_signals);
}

void enter_line_input() {
    if (!g_signal.have_saved_modes || !terminal().stdin_echoes || terminal().line_editing) return;
    if (g_signal.raw) return;
    wait_for_foreground();
    termios modes = g_signal.saved_modes;
    suspend_as_key(modes, true);
    if (g_modes.suspend_key < 0) return;  // nothing to change
    take_modes(modes, true);
}

int suspend_key() {
    return g_signal.raw && g_modes.keeps_signals ? g_modes.suspend_key : -1;
}

void leave_raw() {
    if (!g_signal.raw) return;
    if (g_modes.held) return enter_raw(true);  // answers still owed: never echoed
    flush();
    set_modes(g_signal.saved_modes);
    g_signal.raw = 0;
    g_modes.suspend_key = -1;
    vt::guard_line_modes(nullptr);
}

void hold_raw(bool hold) {
    g_modes.held = hold;
}

void tell_guardian_back() {
    GiveBack back;
    give_back_bytes(back);
    vt::guard_back(back.keys, back.keys_len, back.looks, back.looks_len);
}

bool guard_terminal() {
    if (vt::guarded()) return true;
    if (g_signal.tty_fd < 0 || !g_signal.have_saved_modes) return false;
    if (!vt::start_guard(g_signal.tty_fd, false, 0, 0, g_signal.saved_modes)) return false;
    tell_guardian_back();
    return true;
}

void watch_guardian() {
    if (!g_signal.child) return;
    g_signal.child = 0;
    if (!vt::guardian_lost()) return;
    // No keyboard mode of the terminal's without a guardian: off now.
    set_kitty_pushed(false);
    set_modify_other_keys(false);
}

void let_go() {
    vt::guard_release();
}

bool kitty_pushed() {
    return g_signal.kitty != 0;
}

bool modify_other_keys_on() {
    return g_signal.modkeys != 0;
}

void resume_if_disturbed() {
    if (g_modes.resumed == disturbed()) return;
    wait_for_foreground();
    const bool guardian_gave_back = vt::resume_console();
    if (g_signal.raw) set_modes(g_modes.raw);
    vt::resume_keyboard();
    // kitty's modes are a stack: pushed again only where they were popped,
    // by the stop's handler or by the guardian.
    if (g_signal.kitty && (g_signal.kitty_popped || guardian_gave_back)) write_str(kKittyPush);
    g_signal.kitty_popped = 0;
    if (g_signal.modkeys) write_str(kModifyOtherKeysOn);
    if (g_signal.paste) write_str(kPasteOn);
    resend_looks();
    flush();
    // Stops and continues while it waited for the foreground are covered by
    // this one resume.
    g_modes.resumed = disturbed();
}

void set_kitty_pushed(bool on) {
    switch_mode(g_signal.kitty, on, kKittyPush, kKittyPop);
}

void set_modify_other_keys(bool on) {
    switch_mode(g_signal.modkeys, on, kModifyOtherKeysOn, kModifyOtherKeysOff);
}

void set_bracketed_paste(bool on) {
    switch_mode(g_signal.paste, on, kPasteOn, kPasteOff);
}

}  // namespace vz::term
