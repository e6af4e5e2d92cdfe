// The state that the terminal's own files share (terminal.cpp, signals.cpp):
// what the signal path reads to give the terminal back. Plain values,
// written before they matter.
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

extern int g_tty_fd;  // the terminal, -1 when none
extern termios g_saved_modes;
extern bool g_have_saved_modes;
extern volatile sig_atomic_t g_raw;                        // raw mode is on
extern volatile sig_atomic_t g_kitty, g_modkeys, g_paste;  // keyboard modes on
extern volatile sig_atomic_t g_mid_line;   // the terminal's cursor is not at column 1
extern volatile sig_atomic_t g_attr_sent;  // a rendition other than the default was sent
extern volatile sig_atomic_t g_attr_lost;  // a stop took the rendition away
extern volatile sig_atomic_t g_resized;    // the size changed
extern volatile sig_atomic_t g_continues;  // how many times the program was continued
extern volatile sig_atomic_t g_looks_set;  // the looks are set
extern char g_sgr0[64];
extern std::size_t g_sgr0_len;
extern char g_looks_off[64];  // the bytes that give the looks back
extern std::size_t g_looks_off_len;

// Async-signal-safe: writes to the terminal, retrying as needed (waiting
// in poll while a non-blocking descriptor is full).
void raw_write(const char* s, std::size_t n);

// Async-signal-safe: holds back SIGTSTP and SIGTTIN, and SIGTTOU too unless
// `but_ttou`, so that no stop lands between a check of the foreground and
// the act it permits; `old` is the mask to put back.
void hold_stop_signals(sigset_t& old, bool but_ttou = false);

// Async-signal-safe: whether the program's process group is the terminal's
// foreground group (true without a terminal).
bool foreground_now();

// Sets the terminal's modes, from a handler or the main path; never from the
// background.
void set_modes(const termios& modes);

// Async-signal-safe: undoes every mode turned on and gives the looks back,
// the line ended where the cursor is mid-line; only in the foreground.
void restore_terminal();

// Notes a size that differs from the one the view lays out at, as SIGWINCH
// does: the kernel tells only the foreground group, so a resize made while
// the program was stopped is seen here, at the continue and at the return
// to the foreground.
void check_size();

void install_signal_handlers();
void open_wake_pipe();

}  // namespace vz::term
