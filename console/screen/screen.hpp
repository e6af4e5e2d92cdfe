// The screen's operations for the console's own files: the line editor's
// cursor moves, and bringing the terminal up to date.
#pragma once

namespace vz::screen {

// Moves the cursor rows_down rows (up when negative) and to column col
// (0-based), writing nothing.
void move_cursor(int rows_down, int col);

// Sounds the bell.
void bell();

// Brings the terminal up to date with the screen and sends all output;
// before every read and at exit.
void refresh();

}  // namespace vz::screen
