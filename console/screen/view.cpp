#include "console/screen/view.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/pc/cp437.hpp"
#include "console/pc/screen_model.hpp"
#include "console/screen/row_edit.hpp"
#include "console/terminfo/rendition.hpp"
#include "console/terminfo/terminfo.hpp"

namespace vz::view {
namespace {

using model::kColumns;

constexpr int kMaxViewRows = 256;                            // a taller terminal shows this many
constexpr int kMaxDisplayRows = model::kMaxRows * kColumns;  // one column wide, at worst

// A display row: part of a run of model rows that the PC's wrap joined.
struct DisplayRow {
    std::int16_t first_row;  // the run's first model row
    std::int16_t run_rows;   // its model rows
    std::int32_t offset;     // where in the run this display row begins
};

enum class Repaint { none, clear, from_top, here };

// The view: the model laid out at the terminal's width, and the block of
// terminal rows whose contents are known.
struct View {
    // The layout of the model at the view's width.
    DisplayRow layout[kMaxDisplayRows];
    int display_rows = 0;
    int cursor_row = 0, cursor_col = 0;  // the model's cursor, as a display row and column
    int last_written = 0;                // the last display row holding anything written
    int prompt_row = 0;                  // the display row where the current prompt began

    // The block: its rows as last sent, the first display row it shows, how
    // many, and the width it was laid out at.
    SentCell sent[kMaxViewRows][kColumns];
    int block_first = 0;
    int block_rows = 0;
    int block_width = 0;
    // The terminal's cursor: its block row (negative: above the block) and
    // column (-1 when not known), and whether it waits at the last column
    // (xenl).
    int term_row = 0;
    int term_col = 0;
    bool wrap_pending = false;

    int rendition = kTerminalDefault;  // the attribute the terminal is showing
    Repaint repaint = Repaint::none;
    int clear_attr = 7;
    int scrolled_off = 0;  // display rows scrolled off the model since the last refresh
    // The term::disturbed() generation last seen, for the repaint and for
    // the rendition (a stop takes the rendition away at once).
    unsigned disturbed_seen = 0;
    unsigned rendition_seen = 0;
};
View g_view;

int view_width(const term::Terminal& t) {
    return std::clamp(t.columns, 1, kColumns);
}

int view_rows(const term::Terminal& t) {
    return std::clamp(t.rows, 1, kMaxViewRows);
}

// Whether the last column of a row can be written: not where the terminal
// would wrap at once (am without xenl), which would move its cursor, or
// scroll at its last row.
int writable_width(const term::Terminal& t) {
    const int w = view_width(t);
    return (t.am && !t.xenl && w == t.columns) ? w - 1 : w;
}

// --- layout ----------------------------------------------------------------

// The model's rows as display rows at width w: each run of rows that the PC's
// wrap joined is one line, shown in rows of w cells, and never in fewer rows
// than at 80 columns, so that 80 columns show the model row for row.
void lay_out(const model::Screen& s, int w) {
    View& v = g_view;
    v.display_rows = 0;
    v.last_written = 0;
    for (int r = 0; r < s.rows;) {
        int k = 1;
        while (r + k - 1 < s.rows - 1 && s.row[r + k - 1].continues) ++k;
        int length = kColumns * (k - 1) + 1;
        int used = 0;
        for (int i = 0; i < k; ++i)
            if (s.row[r + i].used > 0) used = std::max(used, kColumns * i + s.row[r + i].used);
        length = std::max(length, used);
        const bool cursor_here = s.cur_row >= r && s.cur_row < r + k;
        const int cursor_at = kColumns * (s.cur_row - r) + s.cur_col;
        if (cursor_here) length = std::max(length, cursor_at + 1);
        const int first_d = v.display_rows;
        const int n = (length + w - 1) / w;
        for (int j = 0; j < n && v.display_rows < kMaxDisplayRows; ++j)
            v.layout[v.display_rows++] = {static_cast<std::int16_t>(r),
                                          static_cast<std::int16_t>(k), j * w};
        if (cursor_here) {
            v.cursor_row = first_d + cursor_at / w;
            v.cursor_col = cursor_at % w;
        }
        if (used > 0) v.last_written = first_d + (used - 1) / w;
        const int prompt = model::prompt_start(s);
        if (prompt >= r && prompt < r + k) v.prompt_row = first_d + kColumns * (prompt - r) / w;
        r += k;
    }
    v.cursor_row = std::min(v.cursor_row, v.display_rows - 1);
}

struct Shown {
    model::Cell cell;
    bool dirty;  // written again since the view last looked
};

// The cell that display row d shows at column x.
Shown cell_shown(const model::Screen& s, int d, int x) {
    const View& v = g_view;
    if (d < 0 || d >= v.display_rows) return {model::Cell{' ', s.attr}, false};
    const DisplayRow& dr = v.layout[d];
    const int at = dr.offset + x;
    const int r = dr.first_row + at / kColumns;
    if (at / kColumns >= dr.run_rows) {
        const model::Row& last = s.row[dr.first_row + dr.run_rows - 1];
        return {model::Cell{' ', last.cells[kColumns - 1].attr}, false};
    }
    return {s.row[r].cells[at % kColumns], s.row[r].dirty[at % kColumns]};
}

// --- bytes -------------------------------------------------------------------

void sync_attr(const term::Terminal& t, int attr) {
    View& v = g_view;
    if (term::disturbed() != v.rendition_seen) {
        v.rendition_seen = term::disturbed();
        v.rendition = kTerminalDefault;
    }
    if (attr == v.rendition) return;
    if (attr == kTerminalDefault) {
        term::write_str(t.colors.sgr0);
    } else {
        char seq[128];
        const std::size_t n =
            attr_change(v.rendition, static_cast<std::uint8_t>(attr), t.colors, seq, sizeof seq);
        term::write_bytes(seq, n);
        if (n > 0) term::note_attr_sent();
    }
    v.rendition = attr;
}

void put_blanks(std::size_t n) {
    static constexpr char kBlanks[] =
        "                                                                ";
    while (n > 0) {
        const std::size_t k = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
        term::write_bytes(kBlanks, k);
        n -= k;
    }
}

// Whether blanks must be written: the terminal erases in its own
// background, and the PC's is another.
bool must_paint(const term::Terminal& t) {
    return !t.erase_in_background && g_view.rendition != kTerminalDefault;
}

// Blanks over the cursor's whole row, for a terminal that erased it in its
// own default background; the last cell is left alone where writing it
// would wrap at once, so that no row becomes the continuation of the one
// before (a terminal that reflows on a resize would join them).
void paint_row(const term::Terminal& t) {
    term::write_str(t.cr);
    put_blanks(static_cast<std::size_t>(t.columns - (t.am && !t.xenl ? 1 : 0)));
    term::write_str(t.cr);
}

void rows_up(const term::Terminal& t, int n) {
    if (n <= 0) return;
    if (n == 1 && t.cuu1 != nullptr)
        term::write_str(t.cuu1);
    else if (t.cuu != nullptr)
        term::write_str(terminfo::param(t.cuu, n));
    else
        for (int i = 0; i < n; ++i) term::write_str(t.cuu1);
}

void to_column(const term::Terminal& t, int col) {
    if (col == 0) return term::write_str(t.cr);
    if (t.hpa != nullptr) return term::write_str(terminfo::param(t.hpa, col));
    term::write_str(t.cr);
    if (t.cuf != nullptr) term::write_str(terminfo::param(t.cuf, col));
}

// A move along the cursor's row by the fewest bytes, where one is shorter
// than a column move: back one column, or forward over a few cells the
// terminal already shows in the rendition it is in, by writing them again.
bool short_move(const term::Terminal& t, int b, int x) {
    constexpr int kMaxRewrite = 3;
    const View& v = g_view;
    const int from = v.term_col;
    if (from < 0) return false;
    if (x == from - 1 && t.cub1 != nullptr) {
        term::write_str(t.cub1);
        return true;
    }
    if (x <= from || x - from > kMaxRewrite || b < 0 || b >= v.block_rows) return false;
    for (int i = from; i < x; ++i)
        if (v.sent[b][i].attr != v.rendition || v.sent[b][i].ch < 0x20 || v.sent[b][i].ch >= 0x7F)
            return false;
    for (int i = from; i < x; ++i)
        term::write_bytes(reinterpret_cast<const char*>(&v.sent[b][i].ch), 1);
    return true;
}

// Moves the terminal's cursor to block row b (at or below the block's first
// row, and no further down than its last), column x.
void move_to(const term::Terminal& t, int b, int x) {
    View& v = g_view;
    if (b < v.term_row) {
        rows_up(t, v.term_row - b);
        v.term_row = b;
        if (v.wrap_pending) v.term_col = -1;
    }
    while (v.term_row < b) {
        // A line feed may or may not return the cursor (the tty's ONLCR,
        // raw mode): the column is set after it.
        term::write_str(t.ind);
        ++v.term_row;
        v.term_col = -1;
    }
    if (v.wrap_pending || (v.term_col != x && !short_move(t, b, x))) to_column(t, x);
    v.wrap_pending = false;
    v.term_col = x;
}

// Writes the cell of display row d at column x where the cursor is, and
// notes it as sent.
void write_cell(const term::Terminal& t, const model::Screen& s, int b, int d, int x) {
    View& v = g_view;
    const model::Cell c = cell_shown(s, d, x).cell;
    sync_attr(t, c.attr);
    put_glyph(t, c.ch);
    v.sent[b][x] = {c.ch, c.attr};
    if (++v.term_col >= t.columns) {
        v.wrap_pending = true;
        v.term_col = -1;
    }
}

void set_blank_row(int b, int attr) {
    for (SentCell& c : g_view.sent[b]) c = {' ', static_cast<std::int16_t>(attr)};
}

// The block's first k rows leave it (scrolled off the terminal's top).
void shift_block(int k) {
    View& v = g_view;
    if (k <= 0) return;
    const int keep = std::max(0, v.block_rows - k);
    for (int b = 0; b < keep; ++b) std::memcpy(v.sent[b], v.sent[b + k], sizeof v.sent[b]);
    v.block_rows = keep;
    v.block_first += k;
    v.term_row -= k;
}

// Writes display rows [from, from + n) as block rows 0.. from the cursor's
// row, which is the block's first; the rest of a row beyond them erased.
void paint_block(const term::Terminal& t, const model::Screen& s, int from, int n) {
    View& v = g_view;
    const int w = view_width(t), writable = writable_width(t);
    v.block_first = from;
    v.block_rows = n;
    v.block_width = w;
    v.term_row = 0;
    v.term_col = -1;
    v.wrap_pending = false;
    for (int b = 0; b < n; ++b) {
        move_to(t, b, 0);
        for (int x = 0; x < writable; ++x) write_cell(t, s, b, from + b, x);
        for (int x = writable; x < kColumns; ++x) v.sent[b][x] = {};
        if (w < t.columns && t.el != nullptr) {
            // Beyond the PC's 80 columns: the black of the screen's clear.
            sync_attr(t, v.clear_attr);
            term::write_str(t.el);
        }
    }
}

// The last display row to show: the cursor's, or the last written below it.
int last_shown() {
    const View& v = g_view;
    return std::max(v.cursor_row, std::min(v.last_written, v.display_rows - 1));
}

// The rows to show when the terminal's rows cannot hold every display row:
// those nearest the cursor, ending with the last row written below it.
int window_start(int rows) {
    const int end = last_shown();
    int start = std::max(0, end - rows + 1);
    if (g_view.cursor_row < start) start = g_view.cursor_row;
    return start;
}

// The model was cleared: the terminal is cleared too, and its block is the
// whole screen of blanks.
void do_clear(const term::Terminal& t) {
    View& v = g_view;
    if (t.clear == nullptr) return;
    sync_attr(t, v.clear_attr);
    term::write_str(t.clear);
    if (must_paint(t)) {
        // The terminal cleared in its own background: paint the PC's, each
        // row on its own.
        for (int r = 0; r < t.rows; ++r) {
            if (r > 0) term::write_str(t.ind);
            paint_row(t);
        }
        term::write_str(t.home);
    }
    v.block_first = 0;
    v.block_rows = std::min(view_rows(t), v.display_rows);
    v.block_width = view_width(t);
    for (int b = 0; b < v.block_rows; ++b) set_blank_row(b, v.clear_attr);
    v.term_row = 0;
    v.term_col = 0;
    v.wrap_pending = false;
}

// The whole screen from its top: the rows nearest the cursor.
void repaint_from_top(const term::Terminal& t, const model::Screen& s) {
    const int rows = view_rows(t);
    const int start = window_start(rows);
    const int n = std::min(rows, g_view.display_rows - start);
    term::write_str(t.home);
    paint_block(t, s, start, n);
    if (n < rows) {
        move_to(t, n, 0);  // below the block, never past the terminal's last row
        sync_attr(t, g_view.clear_attr);
        term::write_str(t.ed);
    }
}

// The current prompt, from the row it began on (blank lines before it left
// out), from the line where the terminal's cursor now is: what others wrote
// above stays.
void repaint_here(const term::Terminal& t, const model::Screen& s) {
    const View& v = g_view;
    const int rows = view_rows(t);
    int end = last_shown();
    int start = std::min(v.prompt_row, v.cursor_row);
    // A blank line before the prompt (the second line feed of "\r\n\n")
    // is left out: the repaint begins at the prompt's own row.
    while (start < v.cursor_row && v.layout[start].run_rows == 1 &&
           s.row[v.layout[start].first_row].used == 0)
        ++start;
    if (end - start + 1 > rows) start = end - rows + 1;
    if (v.cursor_row < start) {
        start = v.cursor_row;
        end = start + rows - 1;
    }
    term::write_str(t.cr);
    sync_attr(t, v.clear_attr);  // where the terminal erases in it, the PC's black
    term::write_str(t.ed);
    paint_block(t, s, start, end - start + 1);
}

// One row more at the block's foot, on the terminal's next line (scrolled
// in at its last line), in the background of the display row it is for.
void add_row_below(const term::Terminal& t, const model::Screen& s) {
    View& v = g_view;
    if (v.term_row > v.block_rows - 1) rows_up(t, v.term_row - (v.block_rows - 1));
    v.term_row = std::min(v.term_row, v.block_rows - 1);
    for (; v.term_row < v.block_rows - 1; ++v.term_row) term::write_str(t.ind);
    const int attr = cell_shown(s, v.block_first + v.block_rows, kColumns - 1).cell.attr;
    sync_attr(t, attr);
    term::write_str(t.ind);
    ++v.term_row;
    v.term_col = -1;
    v.wrap_pending = false;
    if (must_paint(t)) {
        paint_row(t);
        v.term_col = 0;
    }
    set_blank_row(v.block_rows, attr);
    ++v.block_rows;
    if (v.block_rows > view_rows(t)) shift_block(v.block_rows - view_rows(t));
}

// Sends the cells of block row b that differ from what it shows, or that the
// model wrote again; while the program edits an answer, by moving the row's
// cells on the terminal where that is cheaper (row_edit.hpp).
void update_row(const term::Terminal& t, const model::Screen& s, int b) {
    View& v = g_view;
    const int d = v.block_first + b, writable = writable_width(t);
    model::Cell want[kColumns];
    int first = -1, last = -1;
    for (int x = 0; x < writable; ++x) {
        const Shown shown = cell_shown(s, d, x);
        want[x] = shown.cell;
        if (shown.dirty || !same(v.sent[b][x], shown.cell)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    if (first < 0) return;
    if (t.line_editing) {
        const int cursor_col = v.term_row == b && !v.wrap_pending ? v.term_col : -1;
        const Row row{v.sent[b], want, writable, cursor_col, v.rendition, v.clear_attr};
        const RowEdit e = choose_edit(t, row, first, last);
        if (e.op != EditOp::none) {
            move_to(t, b, e.at);
            send_edit(t, e);
            SentCell after[kColumns];
            apply_edit(e, v.sent[b], after, writable, t.columns);
            std::memcpy(v.sent[b], after, sizeof after);
            // What still differs; cells written again alike are shown already.
            differing(v.sent[b], want, writable, first, last);
            if (first < 0) return;
        }
    }
    move_to(t, b, first);
    for (int x = first; x <= last; ++x) write_cell(t, s, b, d, x);
}

}  // namespace

void open() {
    g_view.disturbed_seen = g_view.rendition_seen = term::disturbed();
}

void refresh() {
    View& v = g_view;
    const term::Terminal& t = term::terminal();
    model::Screen& s = model::screen();
    note_disturbance();
    const int w = view_width(t), rows = view_rows(t);
    lay_out(s, w);
    if (v.scrolled_off > 0) {
        v.block_first -= v.scrolled_off;
        v.scrolled_off = 0;
        if (v.block_first < 0) shift_block(-v.block_first);
    }
    if (v.repaint == Repaint::none && (v.block_width != w || v.cursor_row < v.block_first))
        v.repaint = Repaint::from_top;
    switch (v.repaint) {
        case Repaint::clear:
            do_clear(t);
            if (t.clear == nullptr) repaint_from_top(t, s);
            break;
        case Repaint::from_top: repaint_from_top(t, s); break;
        case Repaint::here: repaint_here(t, s); break;
        case Repaint::none: break;
    }
    v.repaint = Repaint::none;

    // Down to the cursor, and to anything written below it.
    int end = last_shown();
    if (end - v.cursor_row >= rows) end = v.cursor_row + rows - 1;
    while (v.block_first + v.block_rows - 1 < end) add_row_below(t, s);
    for (int b = 0; b < v.block_rows; ++b) update_row(t, s, b);
    move_to(t, v.cursor_row - v.block_first, v.cursor_col);
    model::clean(s);
    // The signal path ends the line unless the cursor stands at column 1.
    term::set_column(v.term_col);
}

void cleared(int attr) {
    g_view.repaint = Repaint::clear;
    g_view.clear_attr = attr;
    g_view.scrolled_off = 0;
}

void resized() {
    if (g_view.repaint != Repaint::clear) g_view.repaint = Repaint::from_top;
}

void note_disturbance() {
    View& v = g_view;
    if (term::disturbed() == v.disturbed_seen) return;
    v.disturbed_seen = v.rendition_seen = term::disturbed();
    v.rendition = kTerminalDefault;
    if (v.repaint == Repaint::none || v.repaint == Repaint::from_top) v.repaint = Repaint::here;
}

void recolored() {
    View& v = g_view;
    v.rendition = kTerminalDefault;
    for (int b = 0; b < v.block_rows; ++b)
        for (SentCell& c : v.sent[b]) c.attr = kUnknown;
}

void reset_rendition() {
    const term::Terminal& t = term::terminal();
    if (g_view.rendition != kTerminalDefault) term::write_str(t.colors.sgr0);
    g_view.rendition = kTerminalDefault;
    term::note_attr_reset();
}

void before_scroll() {
    refresh();
    const View& v = g_view;
    const model::Screen& s = model::screen();
    // The display rows of the top model row go; where the PC's wrap joined it
    // to the next, those it fills alone.
    int rows = 0;
    while (rows < v.display_rows && v.layout[rows].first_row == 0) ++rows;
    g_view.scrolled_off += s.row[0].continues ? kColumns / view_width(term::terminal()) : rows;
}

void bell() {
    refresh();
    term::write_str(term::terminal().bel);
}

void put_glyph(const term::Terminal& t, std::uint8_t b) {
    if (t.utf8) {
        char enc[4];
        term::write_bytes(enc, utf8_encode(cp437_glyph(b), enc));
    } else {
        const char c = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
        term::write_bytes(&c, 1);
    }
}

}  // namespace vz::view
