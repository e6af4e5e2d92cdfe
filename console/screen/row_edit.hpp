// Edits within a row. An answer edited in its middle moves the rest of its
// row (and of the rows it wraps into) along by a few cells. Where the
// terminal can delete or insert characters, or erase to the end of its
// line, and that sends fewer bytes than writing the cells again, the row is
// moved on the terminal itself; only the cells that then still differ are
// written. Pure: the view (view.cpp) hands in what its row shows.
#pragma once

#include <cstdint>

#include "console/pc/screen_model.hpp"
#include "console/tty/tty.hpp"

namespace vz::view {

inline constexpr std::int16_t kUnknown = -1;  // a cell whose look is not known

// One terminal cell as last sent.
struct SentCell {
    std::uint8_t ch = ' ';
    std::int16_t attr = kUnknown;
};

inline bool same(const SentCell& c, const model::Cell& w) {
    return c.ch == w.ch && c.attr == w.attr;
}

enum class EditOp { none, remove, insert, erase };

struct RowEdit {
    EditOp op = EditOp::none;
    int at = 0;     // the column it acts at
    int count = 0;  // cells removed or inserted
    int fill = 0;   // the attribute of the blanks it brings in (kUnknown: not known)
    long cost = 0;  // its bytes, and those of the cells written after it
};

// A row of the view as the terminal shows it, and what it is to show.
struct Row {
    const SentCell* sent;     // cells [0, writable) as last sent
    const model::Cell* want;  // and as they are to be
    int writable;             // the cells the view writes: the row's width, or one less
    int cursor_col;           // the terminal's cursor on this row, -1 when not here or not known
    int rendition;            // the attribute the terminal is showing
    int clear_attr;           // the attribute of the screen's last clear
};

// The first and last of cells [0, writable) that `sent` shows otherwise than
// `want`; first is -1 when none.
void differing(const SentCell* sent, const model::Cell* want, int writable, int& first, int& last);

// The cheapest way to bring the row to what it is to show, acting at its
// first differing cell `first` (`last` the last): the cells written from
// there (op none), or a delete, insert or erase first.
RowEdit choose_edit(const term::Terminal& t, const Row& row, int first, int last);

// What the row shows after `e`: cells [0, writable) are the ones known; the
// terminal's row is `columns` wide, and cells beyond those known that move
// in are not known, nor the blanks a terminal brings in where it erases in
// its own background.
void apply_edit(const RowEdit& e, const SentCell* sent, SentCell* out, int writable, int columns);

// Sends the edit's delete, insert or erase, the cursor at its column.
void send_edit(const term::Terminal& t, const RowEdit& e);

}  // namespace vz::view
