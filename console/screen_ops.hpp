// Cursor moves and repaints for the line editor and the prompts that redraw
// themselves after a stop; only the console's own files use them.
#pragma once

namespace vz::screen {

// Moves the cursor n rows up, in the same column.
void cursor_up(int n);

// Moves the cursor to column col (0-based) of its row.
void to_column(int col);

// Returns to column 1 and draws again, in their own attributes, the first
// cols cells of the cursor's row as they were last written (a prompt).
void repaint_row(int cols);

// Sounds the bell.
void bell();

}  // namespace vz::screen
