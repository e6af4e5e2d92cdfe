// The one object that owns the terminal: the descriptors, the saved modes,
// the raw flag, the keyboard modes turned on, and the output buffer. Only
// the console's own files use it.
#pragma once

#include <termios.h>

#include <cstddef>

#include "console/terminfo/rendition.hpp"
#include "console/keys/decoder.hpp"

namespace vz::term {

struct Terminal {
    int screen_fd = 1;             // where the screen's bytes go
    int keyboard_fd = 0;           // where keystrokes come from
    bool screen_is_tty = false;    // else plain text, no control sequences
    bool keyboard_is_tty = false;  // else keystrokes are decoded from stdin
    bool stdin_echoes = false;     // stdin is the screen's terminal, which echoes lines
    bool utf8 = false;             // the locale's encoding is UTF-8
    bool onlcr = true;             // the tty turns "\n" into "\r\n" on output
    bool probe_keyboard = false;   // may ask the terminal about keyboard protocols
    bool line_editing = false;     // line prompts are edited by the program, in raw mode
    bool cursor_moves = false;     // the cursor can be moved back: the PC screen is kept and shown
    bool style_asked = false;      // the start-up query asks the cursor's style, to give it back
    int columns = 80;              // the terminal's own width
    int rows = 25;                 // the terminal's height

    // Capabilities from the terminal's description (nullptr when missing).
    bool am = true, xenl = true;
    bool bce = false;  // its description says it erases in the current background
    // Erases (clear, erase to end of line, a line scrolled in) take the
    // current background: bce, or a terminal known to do so without saying
    // it (tmux).
    bool erase_in_background = false;
    // Reflows its lines when its width changes, joining soft-wrapped rows
    // and splitting long ones (tmux, kitty, VTE, ...); xterm and rxvt do not.
    bool reflows = false;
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

    DecoderConfig keys;  // the keyboard's forms, for the decoder
};

// The terminal, opened on first use.
Terminal& terminal();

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

// Whether a rendition other than the terminal's default has been sent.
void note_attr_sent();

// Raw mode, for one keystroke (every key a key) or for a line prompt (the
// interrupt, quit and suspend keys keep their signals); both are safe to
// repeat.
void enter_raw(bool keep_signals);
void leave_raw();
// While held, leaving raw mode keeps the line prompt's raw mode instead: the
// terminal's answers to the start-up query are still owed, and are never
// echoed.
void hold_raw(bool hold);

// True once after the program was stopped and continued; the read waiting
// then calls resume_modes and has the screen painted again.
bool take_continued();
// Puts back raw mode, the keyboard modes and the looks (the cursor's colour
// and shape) that a stop took away; first waits, stopped, until the program is in the
// terminal's foreground again.
void resume_modes();

// True once after output was held back outside the foreground: the screen
// must be painted again.
bool take_output_dropped();

// True once after the terminal's size changed; columns and rows then hold
// the new size.
bool take_resized();

// A descriptor that becomes readable when a stop ends or the size changes,
// so that a read waiting for a key hears of it at once; -1 when none.
int wake_fd();
// Empties the wake descriptor.
void drain_wake();

// Waits, stopped as a background read would stop it, until the program's
// process group is the terminal's foreground group. Nothing that asks the
// terminal or changes its modes runs before. A stop taken here is noted as
// any other, so the read that follows draws its prompt again.
void wait_for_foreground();

// Whether the program's process group is the terminal's foreground group
// (true where there is no terminal).
bool in_foreground();

// Holds back the signals that would stop the program (and so hand the
// terminal to the shell while it still owes an answer), and lets them go.
void hold_stops(bool hold);

// Keyboard modes turned on while a key is awaited; the exit and signal paths
// turn them off again.
void set_kitty_pushed(bool on);
void set_modify_other_keys(bool on);
void set_bracketed_paste(bool on);

// True once after the program was stopped and continued: the terminal's
// rendition must be sent again.
bool attr_lost();

bool is_open();

// The cursor's style as the terminal told it (DECSCUSR's number), or -1 when
// it did not: the PC's cursor shape is set, and that style (or the
// description's reset) given back. Once; only when the query asked.
void cursor_style_told(int style);

// rxvt's cursor colour as it told it, after the looks were chosen (nullptr:
// it will not tell): the PC's colour is set now if it was not yet, and the
// told colour is what is given back. Once.
void cursor_color_told(const char* color);

// Gives the terminal its own cursor colour and shape (and, on kitty, its
// default background) back.
void reset_looks();

}  // namespace vz::term
