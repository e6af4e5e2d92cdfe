// The PC's text screen as the program keeps it: 80 columns of cells
// (character and attribute), the cursor and the scrolling, with the PC's
// cursor rules. Everything the dialogue writes goes here; the terminal only
// shows it (console/screen/view.hpp). Pure data and rules: no terminal in
// sight.
#pragma once

#include <cstdint>

namespace vz::model {

inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 128;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

struct Row {
    Cell cells[kColumns];
    bool dirty[kColumns] = {};  // written since the view last looked
    int used = 0;               // 1 + the last column written since the row was blanked
    bool continues = false;     // the PC's immediate wrap carried the cursor on to the next row
};

// What the model asks of whoever shows it, at the moments that cannot wait
// for the next refresh: before a row scrolls off (so that it is shown, and
// goes on into the terminal's scrollback) and for a bell (heard in order).
struct Hooks {
    void (*before_scroll)() = nullptr;
    void (*bell)() = nullptr;
};

struct Screen {
    int rows = 25;
    Row row[kMaxRows];
    int cur_row = 0, cur_col = 0;
    std::uint8_t attr = 7;  // the current attribute
    // The row after the last carriage return and line feed: where the
    // current prompt began (the setup-string prompt's own lines are joined
    // by a line feed and a carriage return, in that order, and stay in it).
    int turn_row = 0;
    bool after_cr = false;
    // The row where the current prompt begins, as the dialogue marked it
    // (mark_prompt), until its answer is read; -1: none, turn_row holds.
    int prompt_row = -1;
    Hooks hooks;
};

// The one screen, of `rows` rows (clamped to 1..kMaxRows) once set up.
Screen& screen();
void set_rows(Screen& s, int rows);

// Blanks every cell in the current attribute; cursor to the top left.
void clear(Screen& s);

// One byte with the PC's rules: "\r" column 1, "\n" one row down in the same
// column, bell, backspace (left, nothing erased), and any other byte its
// glyph at the cursor, which moves right and, past the last column, at once
// to the next row; below the last row the screen scrolls up.
void put(Screen& s, std::uint8_t byte);

// Moves the cursor rows_down rows (up when negative, within the screen) and
// to column col, writing nothing.
void move_cursor(Screen& s, int rows_down, int col);

// The current prompt begins at the cursor's row, whatever line ends it
// writes before its answer (a menu of several lines); until unmark_prompt.
void mark_prompt(Screen& s);
void unmark_prompt(Screen& s);

// The row where the current prompt begins: the one marked, else the row
// after the last carriage return and line feed.
int prompt_start(const Screen& s);

// Clears every cell's dirty mark.
void clean(Screen& s);

}  // namespace vz::model
