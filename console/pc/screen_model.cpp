/*
 * Keeps a PC text screen in memory: cells, cursor, and the rows where a turn and a prompt began.
 * Bytes enter through put, which stores characters and obeys control codes; a line feed or a
 * filled row goes on to line_down, which scrolls at the bottom. Scrolling and resizing adjust the
 * remembered rows too, so prompt_start can still answer from them.
 */
#include "console/pc/screen_model.hpp"

#include <algorithm>
#include <iterator>

namespace vz::model {
namespace {

constexpr std::uint8_t kBell = 7, kBackspace = 8;

Screen g_screen;

void blank_row(Row& r, std::uint8_t attr) {
    for (Cell& c : r.cells) c = Cell{' ', attr};
    std::fill(std::begin(r.dirty), std::end(r.dirty), false);
    r.used = 0;
    r.continues = false;
}

// One row down; below the last row everything moves up one row and a blank
// row in the current attribute comes in at the bottom.
void line_down(Screen& s) {
    if (s.cur_row < s.rows - 1) {
        ++s.cur_row;
        return;
    }
    // Called before the rows move, while the top row, about to be lost, is still in place.
    if (s.hooks.before_scroll != nullptr) s.hooks.before_scroll();
    std::move(s.row + 1, s.row + s.rows, s.row);
    blank_row(s.row[s.rows - 1], s.attr);
    // The remembered rows follow their text up and stop at 0; a prompt_row of -1 (none) stays -1.
    if (s.turn_row > 0) --s.turn_row;
    if (s.prompt_row > 0) --s.prompt_row;
}

}  // namespace

Screen& screen() {
    return g_screen;
}

void set_rows(Screen& s, int rows) {
    s.rows = std::clamp(rows, 1, kMaxRows);
    s.cur_row = std::min(s.cur_row, s.rows - 1);
    s.turn_row = std::min(s.turn_row, s.rows - 1);
    s.prompt_row = std::min(s.prompt_row, s.rows - 1);
}

void clear(Screen& s) {
    for (int r = 0; r < s.rows; ++r) blank_row(s.row[r], s.attr);
    s.cur_row = s.cur_col = 0;
    s.turn_row = 0;
    s.after_cr = false;
    s.prompt_row = -1;
}

void put(Screen& s, std::uint8_t b) {
    // Taken and cleared first, so that turn_row is set by a line feed directly after a carriage
    // return and not by one after other bytes.
    const bool after_cr = s.after_cr;
    s.after_cr = false;
    switch (b) {
        case '\r':
            s.cur_col = 0;
            s.after_cr = true;
            return;
        case '\n':
            line_down(s);
            if (after_cr) s.turn_row = s.cur_row;
            return;
        case kBell:
            if (s.hooks.bell != nullptr) s.hooks.bell();
            return;
        case kBackspace:
            if (s.cur_col > 0) --s.cur_col;
            return;
        default: break;
    }
    Row& r = s.row[s.cur_row];
    r.cells[s.cur_col] = Cell{b, s.attr};
    r.dirty[s.cur_col] = true;
    r.used = std::max(r.used, s.cur_col + 1);
    if (++s.cur_col == kColumns) {
        // The PC's immediate wrap: the cursor never waits at the edge.
        r.continues = true;
        s.cur_col = 0;
        line_down(s);
    }
}

// Rows are relative, the column absolute, and both are held inside the screen.
void move_cursor(Screen& s, int rows_down, int col) {
    s.cur_row = std::clamp(s.cur_row + rows_down, 0, s.rows - 1);
    s.cur_col = std::clamp(col, 0, kColumns - 1);
    s.after_cr = false;
}

void mark_prompt(Screen& s) {
    s.prompt_row = s.cur_row;
}

void unmark_prompt(Screen& s) {
    s.prompt_row = -1;
}

int prompt_start(const Screen& s) {
    return s.prompt_row >= 0 ? s.prompt_row : s.turn_row;
}

void clean(Screen& s) {
    for (int r = 0; r < s.rows; ++r)
        std::fill(std::begin(s.row[r].dirty), std::end(s.row[r].dirty), false);
}

}  // namespace vz::model
