// Cursor moves and repaints for the line editor and the prompts that redraw
// themselves after a stop; only the console's own files use them.
#pragma once

#include <cstdint>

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

// One cell of the screen as written: its attribute and its PC character.
struct RowCell {
    std::uint8_t attr;
    std::uint8_t byte;
};
inline constexpr int kMaxRowCells = 80;

// Copies the first n cells of the cursor's row as last written (a prompt,
// kept before its answer wraps onto other rows); returns how many there are.
int copy_row(RowCell* out, int n);

// Draws cells from column 1 of the cursor's row, each in its own attribute,
// after others wrote to the screen (a stop) or it was resized: the cursor's
// row on the screen is no longer known.
void draw_cells(const RowCell* cells, int n);

// From column 1 of the cursor's row: erases to the end of the screen, and
// where the terminal erased in its own background, paints `rows` rows from
// there in the current attribute's. The cursor ends where it began.
void erase_below(int rows);

}  // namespace vz::screen
