// The console's face: all that the editors, the dialogue and the settings
// program use of it, and the one header of the console they include.
//
// The PC text console and keyboard, realised on a terminal: output goes to
// the controlling terminal (/dev/tty), never to standard output, unless no
// terminal can be opened; line input comes from standard input; single
// keystrokes come from the terminal. The layers below (console/*/, drawn in
// ARCHITECTURE.md) are the console's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/io/write_all.hpp"         // io::write_all
#include "console/pc/attributes.hpp"        // ATTR_NORMAL, ..., kPcPalette
#include "console/pc/cp437.hpp"             // the PC character set, UTF-8
#include "console/pc/keyboard.hpp"          // KeyCode and the PC's keys
#include "console/prompts/line_status.hpp"  // LineStatus
#include "console/terminfo/colors.hpp"      // describe_colors
#include "console/terminfo/rendition.hpp"   // ColorCaps, attr_change

namespace vz {

// Opens the console, once, before anything is written to it: the terminal,
// its description and modes, the signal handlers, the start-up query, the
// looks for the run; console_close is run at exit. Started in the
// background, it waits there, stopped, for the foreground; an orphaned
// process group ends with status 1. Until it is opened, everything written
// goes to standard output as plain text.
void console_open();

// Blanks the whole screen in the current attribute; cursor to line 1, column 1.
void clear_screen();

// All 8 bits of attr become the current attribute.
void set_attr(unsigned attr);

// Formatted write at the cursor, in the current attribute, with the PC's
// cursor rules: "\r" column 1, "\n" one line down in the same column, bell,
// backspace; every other byte is its PC glyph.
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes len bytes as con_printf writes its formatted text.
void con_write(const char* bytes, std::size_t len);

// The prompt about to be written begins at the cursor's row, though it
// writes line ends of its own before its answer (a menu): Ctrl+Z and fg, or
// anything else that disturbs the terminal, draw it again from there. Holds
// until its answer is read; without it a prompt begins after the last
// carriage return and line feed written.
void prompt_begins_here();

// Reads the next line of standard input into buf (size bytes, NUL included),
// without its line end, as PC characters. When standard input is the
// screen's terminal the line is edited in place (cursor keys, deletion,
// paste) and never grows past buf; Ctrl+D on an empty line ends the input of
// this one read. At the end of input buf is left as it was. report, when
// given, gets the line's whole length and its first character with no PC
// form.
LineStatus read_line(char* buf, std::size_t size, LineReport* report = nullptr);

// What the dialogue does when a read of standard input fails (error the
// error number): it does not return. Without one, a failed read is the end
// of input.
using InputFailure = void (*)(int error);
void on_input_failure(InputFailure handler);

// The code of the key named name, or kKeyUnknown when no key has that name.
using KeyByName = KeyCode (*)(const char* name);

// Waits for one keystroke, without echo, and returns its PC keyboard code.
// At the end of input it returns Enter. Where keystrokes do not come from a
// terminal, reads one line of standard input instead, its line end
// included, and shows nothing: an empty line is Enter, a line of one byte
// is the key that sends that byte, and any other line is the key by_name
// names (kKeyUnknown when it names none, or by_name is null).
KeyCode read_key(KeyByName by_name = nullptr);

// Translates a text of PC characters into the host's encoding (for file
// names): in a UTF-8 locale every character but printable ASCII becomes its
// glyph's UTF-8 form, so the name is the text shown. False when out (cap
// bytes) is too small.
bool host_text(const char* pc_text, char* out, std::size_t cap);

// Sends pending output to the screen now.
void console_flush();

// Flushes pending output and leaves the terminal as it was found. Runs at
// exit; safe to call more than once.
void console_close();

// Where the screen's bytes go, and whether they all went out.
struct ScreenOutput {
    bool terminal = false;         // a terminal, which shows the PC screen
    bool standard_output = false;  // standard output (else the controlling terminal)
    int error = 0;                 // 0, or the error number of the write that failed
};
ScreenOutput screen_output();

}  // namespace vz
