// The terminal device: the one object that owns the terminal. It opens it
// and reads its description (open.cpp), holds its modes (modes.cpp), the
// looks set for the run and given back (looks.cpp) and the output buffer
// (output.cpp), and handles the signals and job control (signals.cpp). It
// knows no key, screen or prompt: the layers above ask it for what they
// need, and hand down what they learn.
#pragma once

#include <cstddef>

#include "console/terminfo/colors.hpp"

namespace vz::term {

// What the terminal is and what it can do, as found at its opening. Read
// only; its size and direct colour change as the terminal tells them.
struct Terminal {
    int screen_fd = 1;             // where the screen's bytes go
    int keyboard_fd = 0;           // where keystrokes come from
    bool screen_is_tty = false;    // else plain text, no control sequences
    bool keyboard_is_tty = false;  // else keystrokes are decoded from stdin
    // The screen is the terminal opened here, non-blocking: its writes hold
    // the stops (a standard output shared with others is written as it is).
    bool screen_nonblocking = false;
    bool stdin_echoes = false;  // stdin is the screen's terminal, which echoes lines
    bool utf8 = false;          // the locale's encoding is UTF-8
    bool onlcr = true;          // the tty turns "\n" into "\r\n" on output
    Description description = Description::none;  // its description, or the subset's
    bool probe_keyboard = false;                  // may ask the terminal about keyboard protocols
    bool line_editing = false;  // line prompts are edited by the program, in raw mode
    bool cursor_moves = false;  // the cursor can be moved back over what was written
    // The PC screen is kept by the program and shown on this terminal (a
    // terminal whose cursor moves); anything else gets plain text.
    bool keeps_screen = false;
    bool style_asked = false;  // the start-up query asks the cursor's style, to give it back
    bool kitty = false;        // kitty: erases in its default background only; takes OSC 12
    bool rxvt = false;         // rxvt: sets its cursor's colour, and has no reset for it
    int columns = 80;          // the terminal's own width
    int rows = 25;             // the terminal's height

    bool am = true, xenl = true;
    bool bce = false;  // its description says it erases in the current background
    // Erases (clear, erase to end of line, a line scrolled in) take the
    // current background: bce, or a terminal known to do so without saying
    // it (tmux).
    bool erase_in_background = false;
    // Reflows its lines when its width changes, joining soft-wrapped rows
    // and splitting long ones (tmux, kitty, VTE, ...); xterm and rxvt do not.
    bool reflows = false;
    // Its sequences, from its description or the xterm subset. Where a
    // description lacks cr, ind, bel, home or ed, the subset's bytes stand
    // in, filled in once at the opening; the rest are nullptr when missing.
    const char* cr = nullptr;
    const char* ind = nullptr;
    const char* hpa = nullptr;
    const char* cuf = nullptr;
    const char* cub1 = nullptr;
    const char* cuu = nullptr;
    const char* cuu1 = nullptr;
    const char* bel = nullptr;
    const char* clear = nullptr;
    const char* home = nullptr;
    const char* ed = nullptr;  // erase to the end of the screen
    const char* el = nullptr;  // erase to the end of the line
    // Delete and insert characters at the cursor, the rest of the row moving
    // along (one, or a given number).
    const char* dch1 = nullptr;
    const char* dch = nullptr;
    const char* ich1 = nullptr;
    const char* ich = nullptr;
    ColorCaps colors;
};

// Opens the terminal, once, from console_open: the controlling terminal
// (/dev/tty), else standard output as plain text; reads its description and
// size, installs the signal handlers and, where the run was started in the
// background, waits there, stopped, until it is in the foreground; an
// orphaned process group, which can never get there, ends with status 1,
// the terminal untouched. The Linux console's keyboard is set up here too.
void open();
bool is_open();

// The terminal as opened; before open(), plain text on standard output.
const Terminal& terminal();

// --- output (output.cpp) ---

// Buffered output to the screen; flushed before every read and at exit.
// Outside the terminal's foreground nothing is written.
void write_bytes(const char* bytes, std::size_t len);
void write_str(const char* s);
void flush();
// 0 while every byte went out; else the error number of the write that
// failed, after which nothing more is sent.
int screen_error();

// The terminal's cursor column as the screen's view left it (-1: not
// known): the signal path ends the line unless it is column 1.
void set_column(int column);

// Whether a rendition other than the terminal's default has been sent, and
// the default given back (at the end).
void note_attr_sent();
void note_attr_reset();

// --- modes (modes.cpp) ---

// Raw mode, for one keystroke (every key a key) or for a line prompt (the
// interrupt and quit keys keep their signals; where the program edits the
// line, the suspend key is read as a key, suspend_key); both are safe to
// repeat.
void enter_raw(bool keep_signals);
void leave_raw();
// For the tty's own line input from this terminal: its modes, but for the
// suspend key, which ends the line read (VEOL) instead of making the
// signal; leave_raw gives them back. Does nothing where there is no
// suspend key, or the program edits the line prompts.
void enter_line_input();
// The byte that is the suspend key in the modes on (raw for a line prompt,
// or the tty's own line input), -1 when none is: the reader stops the job
// (stop_job) when it reads it.
int suspend_key();
// While held, leaving raw mode keeps the line prompt's raw mode instead: the
// terminal's answers to the start-up query are still owed, and are never
// echoed.
void hold_raw(bool hold);

// Keyboard modes turned on while a key is awaited; the exit and signal paths
// turn them off again, and the guardian, where there is one, at a stop or a
// death that no handler sees.
void set_kitty_pushed(bool on);
void set_modify_other_keys(bool on);
void set_bracketed_paste(bool on);
bool kitty_pushed();
bool modify_other_keys_on();

// The guardian is started where none watches yet (on the Linux console it
// watches from the opening): at the first wait for a key, once the prompt is
// on the screen, so that the first prompt waits for nothing, and at the
// latest before the hot-key prompt turns the terminal's keyboard modes on.
// At a SIGSTOP or a SIGKILL at any prompt it then gives back the line
// modes, the bracketed paste, the looks and the rendition. False where none
// can watch: the keyboard modes then stay off.
bool guard_terminal();

// Before each wait for a key: where a SIGCHLD came, whether the guardian is
// gone; if so, the keyboard modes it guarded are turned off now (and the
// Linux console's key codes), and none is turned on again.
void watch_guardian();

// At the end, once everything has been given back: the guardian is told that
// the run holds nothing of the terminal any more.
void let_go();

// --- disturbances, signals and job control (signals.cpp, modes.cpp) ---

// A generation that changes whenever the terminal may have been disturbed
// behind the program's back: at each continue after a stop (SIGCONT), at a
// stop whose handler gave the terminal back, and when output was held back
// outside the foreground. Each reader keeps the value it last acted on.
unsigned disturbed();

// Where the terminal was disturbed since this last ran: waits, stopped,
// until the program is in the foreground again, then puts back raw mode,
// the keyboard modes and the looks that a stop took away.
void resume_if_disturbed();

// True once after the terminal's size changed; columns and rows then hold
// the new size.
bool take_resized();

// A descriptor that becomes readable when a stop ends or the size changes,
// so that a read waiting for a key hears of it at once; -1 when none.
int wake_fd();
// Empties the wake descriptor.
void drain_wake();

// Whether the program's process group is the terminal's foreground group
// (true where there is no terminal). Async-signal-safe.
bool in_foreground();

// Waits, stopped as a background read would stop it, until the program's
// process group is the terminal's foreground group. Nothing that asks the
// terminal or changes its modes runs before.
void wait_for_foreground();

// The suspend key was read: stops the job as the kernel stops it for the
// key (SIGTSTP to the process group, this program's handler giving the
// terminal back first), and returns once it has been continued; the next
// wait for a key puts the modes back and the screen is painted again. Held
// back, as the key's signal would be, while the stops are held.
void stop_job();

// Holds back the signals that would stop the program (and so hand the
// terminal to the shell while it still owes an answer), and lets them go.
void hold_stops(bool hold);

// --- colours and looks (looks.cpp, open.cpp) ---

// The terminal showed a 24-bit colour back: exact colours from now on.
// True when that is news.
bool set_truecolor();

// Sets the looks for the run (the PC's cursor colour and shape, kitty's
// default colours, the Linux console's UTF-8 output), once, after the
// start-up query was sent: told_cursor_color is rxvt's cursor colour as it
// has told it (nullptr: not yet), and cursor_color_owed whether it may
// still tell it (cursor_color_told).
void start_looks(const char* told_cursor_color, bool cursor_color_owed);

// The cursor's style as the terminal told it (DECSCUSR's number), or -1 when
// it did not: the PC's cursor shape is set, and that style (or the
// description's reset) given back. Once; only when the query asked.
void cursor_style_told(int style);

// rxvt's cursor colour as it told it, after the looks were chosen (nullptr:
// it will not tell): the PC's colour is set now if it was not yet, and the
// told colour is what is given back. Once.
void cursor_color_told(const char* color);

// Gives the terminal its own cursor colour and shape (and, on kitty, its
// default colours) back.
void reset_looks();

}  // namespace vz::term
