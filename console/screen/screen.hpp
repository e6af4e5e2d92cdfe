// The PC screen: everything written goes into the screen model
// (console/pc/screen_model.hpp), which the terminal shows as its view
// (view.hpp); a screen that is no such terminal gets plain text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz::screen {

// At the console's opening, after the terminal's: the model gets the
// terminal's rows (the PC screen as found) and its hooks to the view.
void open();

// Writes len bytes with the PC's cursor rules: "\r" column 1, "\n" one line
// down in the same column, bell, backspace; every other byte is its glyph.
void write(const char* bytes, std::size_t len);

// Blanks the whole screen in the current attribute; cursor to the top left.
void clear();

// All 8 bits of attr become the current attribute.
void set_attr(std::uint8_t attr);

// Moves the cursor rows_down rows (up when negative) and to column col
// (0-based), writing nothing.
void move_cursor(int rows_down, int col);

// The current prompt begins at the cursor's row, until prompt_answered:
// a repaint after a stop draws it from there.
void prompt_begins();
void prompt_answered();

// Sounds the bell.
void bell();

// Brings the terminal up to date with the screen, without sending it yet.
void bring_up_to_date();

// Brings the terminal up to date with the screen and sends all output;
// before every read and at exit.
void refresh();

// Before a wait for a key: a disturbed terminal or a new size is painted
// again, and the screen brought up to date (the keyboard's hook).
void before_key_wait();

// At the end: the terminal's own rendition back, and the shell's line
// begun in its own colours, on a line of its own.
void hand_back();

}  // namespace vz::screen
