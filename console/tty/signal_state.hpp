// What the terminal's own files share with the signal path: the state the
// handlers read to give the terminal back and write to tell the main path,
// and the async-signal-safe functions they call. Only console/tty/ includes
// this.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

namespace vz::term {

// The bytes that turn the keyboard modes on and off; fixed strings, so the
// signal path can send them with a plain write().
inline constexpr char kKittyPop[] = "\x1b[<u";
inline constexpr char kKittyPush[] = "\x1b[>1u";
inline constexpr char kModifyOtherKeysOff[] = "\x1b[>4m";
inline constexpr char kModifyOtherKeysOn[] = "\x1b[>4;2m";
inline constexpr char kPasteOff[] = "\x1b[?2004l";
inline constexpr char kPasteOn[] = "\x1b[?2004h";

// One object, since a handler may run between any two statements of the
// main path. The handlers read the plain members, each written before the
// flag that makes it matter is raised (or, for looks_off, with every signal
// held), and write only the volatile sig_atomic_t ones.
struct SignalState {
    int tty_fd = -1;  // the terminal, -1 when none
    termios saved_modes{};
    bool have_saved_modes = false;
    volatile sig_atomic_t raw = 0;                            // raw mode is on
    volatile sig_atomic_t kitty = 0, modkeys = 0, paste = 0;  // keyboard modes on
    volatile sig_atomic_t kitty_popped = 0;                   // the signal path popped kitty's push
    volatile sig_atomic_t child = 0;      // a SIGCHLD came: the guardian may be gone
    volatile sig_atomic_t mid_line = 0;   // the terminal's cursor is not at column 1
    volatile sig_atomic_t attr_sent = 0;  // a rendition other than the default was sent
    volatile sig_atomic_t looks_set = 0;  // the looks are set
    volatile sig_atomic_t resized = 0;    // the size changed
    volatile sig_atomic_t disturbed = 0;  // the generation that disturbed() reads
    char sgr0[64] = "";                   // the default rendition's bytes
    std::size_t sgr0_len = 0;
    char looks_off[64] = "";  // the bytes that give the looks back
    std::size_t looks_off_len = 0;
    int wake[2] = {-1, -1};  // the self-pipe that wakes a read waiting for a key
};
extern SignalState g_signal;

// Async-signal-safe: raises the disturbed generation.
inline void note_disturbed() {
    g_signal.disturbed = g_signal.disturbed + 1;
}

// The bytes that give back what the run has set on the terminal now, in the
// order they are sent: the keyboard modes, then the looks and the
// rendition. The signal path sends them, and the guardian is told them.
struct GiveBack {
    char keys[sizeof kPasteOff + sizeof kKittyPop + sizeof kModifyOtherKeysOff];
    std::size_t keys_len = 0;
    char looks[sizeof SignalState::looks_off + sizeof SignalState::sgr0];
    std::size_t looks_len = 0;
};

// Async-signal-safe: fills out from the state the flags tell.
void give_back_bytes(GiveBack& out);

// Async-signal-safe: writes to the terminal, retrying as needed (waiting
// in poll while a non-blocking descriptor is full).
void raw_write(const char* s, std::size_t n);

// Async-signal-safe: holds back SIGTSTP and SIGTTIN, and SIGTTOU too unless
// `but_ttou`, so that no stop lands between a check of the foreground and
// the act it permits; `old` is the mask to put back.
void hold_stop_signals(sigset_t& old, bool but_ttou = false);

// Sets the terminal's modes, from a handler or the main path; never from the
// background.
void set_modes(const termios& modes);

// Async-signal-safe: undoes every mode turned on and gives the looks back,
// the line ended where the cursor is mid-line; only in the foreground.
// True when it gave the terminal back (it was the program's then).
bool restore_terminal();

// Notes a size that differs from the one the view lays out at, as SIGWINCH
// does: the kernel tells only the foreground group, so a resize made while
// the program was stopped is seen here, at the continue and at the return
// to the foreground.
void check_size();

void install_signal_handlers();
// False when no pipe could be made: a read waiting for a key then hears of
// a stop's end or a resize only with the next key.
bool open_wake_pipe();

// --- between the terminal's own files ---

// At the opening, once the program is in the foreground: the disturbances
// so far are owed no resume.
void modes_opened();

// Sends the bytes that set the looks again, where they are set (a resume).
void resend_looks();

// Tells the guardian, where there is one, the bytes that give back what the
// run has set on the terminal now (those restore_terminal sends): after each
// change of a keyboard mode, of the looks, and of the rendition.
void tell_guardian_back();

}  // namespace vz::term
