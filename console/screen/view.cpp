#include "console/screen/view.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/terminfo/rendition.hpp"
#include "console/pc/cp437.hpp"
#include "console/pc/screen_model.hpp"
#include "console/tty/tty.hpp"
#include "console/terminfo/terminfo.hpp"

namespace vz::view {
namespace {

using model::kColumns;

constexpr int kMaxViewRows = 256;                            // a taller terminal shows this many
constexpr int kMaxDisplayRows = model::kMaxRows * kColumns;  // one column wide, at worst
constexpr std::int16_t kUnknown = -1;                        // a cell whose look is not known

// One terminal cell as last sent.
struct SentCell {
    std::uint8_t ch = ' ';
    std::int16_t attr = kUnknown;
};

// A display row: part of a run of model rows that the PC's wrap joined.
struct DisplayRow {
    std::int16_t first_row;  // the run's first model row
    std::int16_t run_rows;   // its model rows
    std::int32_t offset;     // where in the run this display row begins
};

enum class Repaint { none, clear, from_top, here };

// The layout of the model at the view's width.
DisplayRow g_layout[kMaxDisplayRows];
int g_display_rows = 0;
int g_cursor_d = 0, g_cursor_x = 0;  // the model's cursor, as a display row and column
int g_last_used_d = 0;               // the last display row holding anything written
int g_turn_d = 0;                    // the display row where the current prompt began

// The block of terminal rows whose contents are known.
SentCell g_sent[kMaxViewRows][kColumns];
int g_first = 0;              // the display row its first row shows
int g_count = 0;              // its rows
int g_width = 0;              // the width it was laid out at
int g_cur_b = 0;              // the terminal's cursor: block row (-1 and less: above the block)
int g_cur_x = 0;              // and column, or -1 when not known
bool g_wrap_pending = false;  // the cursor waits at the last column (xenl)

int g_rendition = kTerminalDefault;  // the attribute the terminal is showing
Repaint g_repaint = Repaint::none;
int g_clear_attr = 7;
int g_drop = 0;  // display rows scrolled off the model since the last refresh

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
    g_display_rows = 0;
    g_last_used_d = 0;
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
        const int first_d = g_display_rows;
        const int n = (length + w - 1) / w;
        for (int j = 0; j < n && g_display_rows < kMaxDisplayRows; ++j)
            g_layout[g_display_rows++] = {static_cast<std::int16_t>(r),
                                          static_cast<std::int16_t>(k), j * w};
        if (cursor_here) {
            g_cursor_d = first_d + cursor_at / w;
            g_cursor_x = cursor_at % w;
        }
        if (used > 0) g_last_used_d = first_d + (used - 1) / w;
        if (s.turn_row >= r && s.turn_row < r + k)
            g_turn_d = first_d + kColumns * (s.turn_row - r) / w;
        r += k;
    }
    g_cursor_d = std::min(g_cursor_d, g_display_rows - 1);
}

struct Wanted {
    model::Cell cell;
    bool dirty;
};

// The cell that display row d shows at column x.
Wanted wanted(const model::Screen& s, int d, int x) {
    if (d < 0 || d >= g_display_rows) return {model::Cell{' ', s.attr}, false};
    const DisplayRow& dr = g_layout[d];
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
    if (term::attr_lost()) g_rendition = kTerminalDefault;
    if (attr == g_rendition) return;
    if (attr == kTerminalDefault) {
        term::write_str(t.colors.sgr0);
    } else {
        char seq[128];
        const std::size_t n =
            attr_change(g_rendition, static_cast<std::uint8_t>(attr), t.colors, seq, sizeof seq);
        term::write_bytes(seq, n);
        if (n > 0) term::note_attr_sent();
    }
    g_rendition = attr;
}

void carriage_return(const term::Terminal& t) {
    term::write_str(t.cr != nullptr ? t.cr : "\r");
}

void index_down(const term::Terminal& t) {
    term::write_str(t.ind != nullptr ? t.ind : "\n");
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
    return !t.erase_in_background && g_rendition != kTerminalDefault;
}

// Blanks over the cursor's whole row, for a terminal that erased it in its
// own default background; the last cell is left alone where writing it
// would wrap at once, so that no row becomes the continuation of the one
// before (a terminal that reflows on a resize would join them).
void paint_row(const term::Terminal& t) {
    carriage_return(t);
    put_blanks(static_cast<std::size_t>(t.columns - (t.am && !t.xenl ? 1 : 0)));
    carriage_return(t);
}

void rows_up(const term::Terminal& t, int n) {
    if (n <= 0) return;
    if (n == 1 && t.cuu1 != nullptr)
        term::write_str(t.cuu1);
    else if (t.cuu != nullptr)
        term::write_str(terminfo::param(t.cuu, n));
    else
        for (int i = 0; i < n; ++i) term::write_str(t.cuu1 != nullptr ? t.cuu1 : "\x1b[A");
}

void to_column(const term::Terminal& t, int col) {
    if (col == 0) return carriage_return(t);
    if (t.hpa != nullptr) return term::write_str(terminfo::param(t.hpa, col));
    carriage_return(t);
    if (t.cuf != nullptr) term::write_str(terminfo::param(t.cuf, col));
}

// A move along the cursor's row by the fewest bytes, where one is shorter
// than a column move: back one column, or forward over a few cells the
// terminal already shows in the rendition it is in, by writing them again.
bool short_move(const term::Terminal& t, int b, int x) {
    constexpr int kMaxRewrite = 3;
    if (g_cur_x < 0) return false;
    if (x == g_cur_x - 1 && t.cub1 != nullptr) {
        term::write_str(t.cub1);
        return true;
    }
    if (x <= g_cur_x || x - g_cur_x > kMaxRewrite || b < 0 || b >= g_count) return false;
    for (int i = g_cur_x; i < x; ++i)
        if (g_sent[b][i].attr != g_rendition || g_sent[b][i].ch < 0x20 || g_sent[b][i].ch >= 0x7F)
            return false;
    for (int i = g_cur_x; i < x; ++i)
        term::write_bytes(reinterpret_cast<const char*>(&g_sent[b][i].ch), 1);
    return true;
}

// Moves the terminal's cursor to block row b (at or below the block's first
// row, and no further down than its last), column x.
void go(const term::Terminal& t, int b, int x) {
    if (b < g_cur_b) {
        rows_up(t, g_cur_b - b);
        g_cur_b = b;
        if (g_wrap_pending) g_cur_x = -1;
    }
    while (g_cur_b < b) {
        // A line feed may or may not return the cursor (the tty's ONLCR,
        // raw mode): the column is set after it.
        index_down(t);
        ++g_cur_b;
        g_cur_x = -1;
    }
    if (g_wrap_pending || (g_cur_x != x && !short_move(t, b, x))) to_column(t, x);
    g_wrap_pending = false;
    g_cur_x = x;
}

// Writes the cell of display row d at column x where the cursor is, and
// notes it as sent.
void write_cell(const term::Terminal& t, const model::Screen& s, int b, int d, int x) {
    const model::Cell c = wanted(s, d, x).cell;
    sync_attr(t, c.attr);
    put_glyph(t, c.ch);
    g_sent[b][x] = {c.ch, c.attr};
    if (++g_cur_x >= t.columns) {
        g_wrap_pending = true;
        g_cur_x = -1;
    }
}

void set_blank_row(int b, int attr) {
    for (SentCell& c : g_sent[b]) c = {' ', static_cast<std::int16_t>(attr)};
}

void shift_block(int k) {
    if (k <= 0) return;
    const int keep = std::max(0, g_count - k);
    for (int b = 0; b < keep; ++b) std::memcpy(g_sent[b], g_sent[b + k], sizeof g_sent[b]);
    g_count = keep;
    g_first += k;
    g_cur_b -= k;
}

// Writes display rows [from, from + n) as block rows 0.. from the cursor's
// row, which is the block's first; the rest of a row beyond them erased.
void paint_block(const term::Terminal& t, const model::Screen& s, int from, int n) {
    const int w = view_width(t), ww = writable_width(t);
    g_first = from;
    g_count = n;
    g_width = w;
    g_cur_b = 0;
    g_cur_x = -1;
    g_wrap_pending = false;
    for (int b = 0; b < n; ++b) {
        go(t, b, 0);
        for (int x = 0; x < ww; ++x) write_cell(t, s, b, from + b, x);
        for (int x = ww; x < kColumns; ++x) g_sent[b][x] = {};
        if (w < t.columns && t.el != nullptr) {
            // Beyond the PC's 80 columns: the black of the screen's clear.
            sync_attr(t, g_clear_attr);
            term::write_str(t.el);
        }
    }
}

// The last display row to show: the cursor's, or the last written below it.
int last_shown_d() {
    return std::max(g_cursor_d, std::min(g_last_used_d, g_display_rows - 1));
}

// The rows to show when the terminal's rows cannot hold every display row:
// those nearest the cursor, ending with the last row written below it.
int window_start(int rows) {
    const int end = last_shown_d();
    int start = std::max(0, end - rows + 1);
    if (g_cursor_d < start) start = g_cursor_d;
    return start;
}

// The model was cleared: the terminal is cleared too, and its block is the
// whole screen of blanks.
void do_clear(const term::Terminal& t) {
    if (t.clear == nullptr) return;
    sync_attr(t, g_clear_attr);
    term::write_str(t.clear);
    if (must_paint(t)) {
        // The terminal cleared in its own background: paint the PC's, each
        // row on its own.
        for (int r = 0; r < t.rows; ++r) {
            if (r > 0) index_down(t);
            paint_row(t);
        }
        term::write_str(t.home != nullptr ? t.home : t.clear);
    }
    g_first = 0;
    g_count = std::min(view_rows(t), g_display_rows);
    g_width = view_width(t);
    for (int b = 0; b < g_count; ++b) set_blank_row(b, g_clear_attr);
    g_cur_b = 0;
    g_cur_x = 0;
    g_wrap_pending = false;
}

// The whole screen from its top: the rows nearest the cursor.
void repaint_from_top(const term::Terminal& t, const model::Screen& s) {
    const int rows = view_rows(t);
    const int start = window_start(rows);
    const int n = std::min(rows, g_display_rows - start);
    term::write_str(t.home != nullptr ? t.home : "\x1b[H");
    paint_block(t, s, start, n);
    if (n < rows && t.ed != nullptr) {
        go(t, n, 0);  // below the block, never past the terminal's last row
        sync_attr(t, g_clear_attr);
        term::write_str(t.ed);
    }
}

// The current prompt, from the row it began on (blank lines before it left
// out), from the line where the terminal's cursor now is: what others wrote
// above stays.
void repaint_here(const term::Terminal& t, const model::Screen& s) {
    const int rows = view_rows(t);
    int end = last_shown_d();
    int start = std::min(g_turn_d, g_cursor_d);
    // A blank line before the prompt (the second line feed of "\r\n\n")
    // is left out: the repaint begins at the prompt's own row.
    while (start < g_cursor_d && g_layout[start].run_rows == 1 &&
           s.row[g_layout[start].first_row].used == 0)
        ++start;
    if (end - start + 1 > rows) start = end - rows + 1;
    if (g_cursor_d < start) {
        start = g_cursor_d;
        end = start + rows - 1;
    }
    carriage_return(t);
    sync_attr(t, g_clear_attr);  // where the terminal erases in it, the PC's black
    term::write_str(t.ed != nullptr ? t.ed : "\x1b[J");
    paint_block(t, s, start, end - start + 1);
}

// One row more at the block's foot, on the terminal's next line (scrolled
// in at its last line), in the background of the display row it is for.
void extend(const term::Terminal& t, const model::Screen& s) {
    if (g_cur_b > g_count - 1) rows_up(t, g_cur_b - (g_count - 1));
    g_cur_b = std::min(g_cur_b, g_count - 1);
    for (; g_cur_b < g_count - 1; ++g_cur_b) index_down(t);
    const int attr = wanted(s, g_first + g_count, kColumns - 1).cell.attr;
    sync_attr(t, attr);
    index_down(t);
    ++g_cur_b;
    g_cur_x = -1;
    g_wrap_pending = false;
    if (must_paint(t)) {
        paint_row(t);
        g_cur_x = 0;
    }
    set_blank_row(g_count, attr);
    ++g_count;
    if (g_count > view_rows(t)) shift_block(g_count - view_rows(t));
}

// --- edits within a row ----------------------------------------------------
//
// An answer edited in its middle moves the rest of its row (and of the rows
// it wraps into) along by a few cells. Where the terminal can delete or
// insert characters, or erase to the end of its line, and that sends fewer
// bytes than writing the cells again, the row is moved on the terminal
// itself; only the cells that then still differ are written.

enum class EditOp { none, remove, insert, erase };

struct RowEdit {
    EditOp op = EditOp::none;
    int at = 0;     // the column it acts at
    int count = 0;  // cells removed or inserted
    int fill = 0;   // the attribute of the blanks it brings in (kUnknown: not known)
    long cost = 0;  // its bytes, and those of the cells written after it
};

long text_length(const char* s) {
    return s != nullptr ? static_cast<long>(std::strlen(s)) : 0;
}

// The bytes of a column move to x from column `from` of the same row.
long move_cost(const term::Terminal& t, int from, int x) {
    if (from == x) return 0;
    if (x == 0) return text_length(t.cr != nullptr ? t.cr : "\r");
    if (t.hpa != nullptr) return text_length(terminfo::param(t.hpa, x));
    return 1 + text_length(t.cuf != nullptr ? terminfo::param(t.cuf, x) : nullptr);
}

// The bytes that write cells [a, b] of `want`, starting in `rendition`.
long cells_cost(const term::Terminal& t, const model::Cell* want, int a, int b, int rendition) {
    long n = 0;
    for (int x = a; x <= b; ++x) {
        if (want[x].attr != rendition) {
            char seq[128];
            n += static_cast<long>(attr_change(rendition, want[x].attr, t.colors, seq, sizeof seq));
            rendition = want[x].attr;
        }
        char enc[4];
        n += t.utf8 ? static_cast<long>(utf8_encode(cp437_glyph(want[x].ch), enc)) : 1;
    }
    return n;
}

bool same(const SentCell& c, const model::Cell& w) {
    return c.ch == w.ch && c.attr == w.attr;
}

// The first and last of cells [0, ww) that `sent` shows otherwise than
// `want`; first is -1 when none.
void differing(const SentCell* sent, const model::Cell* want, int ww, int& first, int& last) {
    first = last = -1;
    for (int x = 0; x < ww; ++x)
        if (!same(sent[x], want[x])) {
            if (first < 0) first = x;
            last = x;
        }
}

// What block row b shows after `e`: cells [0, ww) are the ones known; the
// terminal's row is `columns` wide, and cells beyond those known that move
// in are not known, nor the blanks a terminal brings in where it erases in
// its own background.
void apply_edit(const RowEdit& e, const SentCell* sent, SentCell* out, int ww, int columns) {
    const SentCell fill{' ', static_cast<std::int16_t>(e.fill)};
    std::memcpy(out, sent, sizeof(SentCell) * kColumns);
    switch (e.op) {
        case EditOp::none: break;
        case EditOp::remove:
            for (int x = e.at; x < ww; ++x) {
                const int from = x + e.count;
                out[x] = from < ww ? sent[from] : (from < columns ? SentCell{} : fill);
            }
            break;
        case EditOp::insert:
            for (int x = ww - 1; x >= e.at + e.count; --x) out[x] = sent[x - e.count];
            for (int x = e.at; x < e.at + e.count && x < ww; ++x) out[x] = fill;
            break;
        case EditOp::erase:
            for (int x = e.at; x < ww; ++x) out[x] = fill;
            break;
    }
}

// The cheapest way to bring block row b from `sent` to `want`, acting at its
// first differing cell: the cells written from there, or a delete, insert or
// erase first.
RowEdit choose_edit(const term::Terminal& t, int b, const model::Cell* want, int first, int last) {
    const int ww = writable_width(t);
    const int from_x = g_cur_b == b && !g_wrap_pending ? g_cur_x : -1;
    const long to_first = move_cost(t, from_x, first);
    RowEdit best;
    best.cost = to_first + cells_cost(t, want, first, last, g_rendition);
    // The blanks a delete, insert or erase brings in take the current
    // background where the terminal erases in it, and are then those of the
    // row's end if that is in the current attribute; elsewhere not known.
    const int fill = t.erase_in_background ? g_rendition : kUnknown;
    // Inserting pushes the row's last cells off its end: only where the
    // terminal's row is the view's, each cell of it written.
    const bool can_insert = ww == t.columns && (t.ich != nullptr || t.ich1 != nullptr);
    const bool can_remove = t.dch != nullptr || t.dch1 != nullptr;
    auto consider = [&](EditOp op, int count, long op_bytes) {
        RowEdit e{op, first, count, fill, 0};
        SentCell after[kColumns];
        apply_edit(e, g_sent[b], after, ww, t.columns);
        int f = -1, l = -1;
        differing(after, want, ww, f, l);
        e.cost = to_first + op_bytes +
                 (f < 0 ? 0 : move_cost(t, first, f) + cells_cost(t, want, f, l, g_rendition));
        if (e.cost < best.cost) best = e;
    };
    auto shift_bytes = [](const char* one, const char* many, int count) {
        if (count == 1 && one != nullptr) return text_length(one);
        if (many != nullptr) return text_length(terminfo::param(many, count));
        return text_length(one) * count;
    };
    // Only moves that bring the right cell to the first place, or the first
    // cell shown to its new place, can pay.
    for (int k = 1; first + k < ww; ++k) {
        if (can_remove && same(g_sent[b][first + k], want[first]))
            consider(EditOp::remove, k, shift_bytes(t.dch1, t.dch, k));
        if (can_insert && same(g_sent[b][first], want[first + k]))
            consider(EditOp::insert, k, shift_bytes(t.ich1, t.ich, k));
    }
    // Erasing to the end of the line: where the rest of the row is to be
    // blanks in the current attribute, and the terminal's row ends with it.
    if (t.el != nullptr && fill != kUnknown && (ww == t.columns || fill == g_clear_attr)) {
        bool blanks = true;
        for (int x = first; x < ww && blanks; ++x)
            blanks = want[x].ch == ' ' && want[x].attr == fill;
        if (blanks) consider(EditOp::erase, 0, text_length(t.el));
    }
    return best;
}

// Sends the edit on the terminal, at the block row's column e.at.
void send_edit(const term::Terminal& t, int b, const RowEdit& e) {
    go(t, b, e.at);
    const char* one = e.op == EditOp::remove ? t.dch1 : t.ich1;
    const char* many = e.op == EditOp::remove ? t.dch : t.ich;
    if (e.op == EditOp::erase) {
        term::write_str(t.el);
    } else if (e.count == 1 && one != nullptr) {
        term::write_str(one);
    } else if (many != nullptr) {
        term::write_str(terminfo::param(many, e.count));
    } else {
        for (int i = 0; i < e.count; ++i) term::write_str(one);
    }
    SentCell after[kColumns];
    apply_edit(e, g_sent[b], after, writable_width(t), t.columns);
    std::memcpy(g_sent[b], after, sizeof after);
}

// Sends the cells of block row b that differ from what it shows, or that the
// model wrote again; while the program edits an answer, by moving the row's
// cells on the terminal where that is cheaper.
void update_row(const term::Terminal& t, const model::Screen& s, int b) {
    const int d = g_first + b, ww = writable_width(t);
    model::Cell want[kColumns];
    int first = -1, last = -1;
    for (int x = 0; x < ww; ++x) {
        const Wanted w = wanted(s, d, x);
        want[x] = w.cell;
        const SentCell& c = g_sent[b][x];
        if (w.dirty || !same(c, w.cell)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    if (first < 0) return;
    if (t.line_editing) {
        const RowEdit e = choose_edit(t, b, want, first, last);
        if (e.op != EditOp::none) {
            send_edit(t, b, e);
            // What still differs; cells written again alike are shown already.
            differing(g_sent[b], want, ww, first, last);
            if (first < 0) return;
        }
    }
    go(t, b, first);
    for (int x = first; x <= last; ++x) write_cell(t, s, b, d, x);
}

}  // namespace

void refresh() {
    term::Terminal& t = term::terminal();
    if (!t.screen_is_tty || !t.cursor_moves) return;
    model::Screen& s = model::screen();
    if (term::take_output_dropped()) continued();
    const int w = view_width(t), rows = view_rows(t);
    lay_out(s, w);
    if (g_drop > 0) {
        g_first -= g_drop;
        g_drop = 0;
        if (g_first < 0) shift_block(-g_first);
    }
    if (g_repaint == Repaint::none && (g_width != w || g_cursor_d < g_first))
        g_repaint = Repaint::from_top;
    switch (g_repaint) {
        case Repaint::clear:
            do_clear(t);
            if (t.clear == nullptr) repaint_from_top(t, s);
            break;
        case Repaint::from_top: repaint_from_top(t, s); break;
        case Repaint::here: repaint_here(t, s); break;
        case Repaint::none: break;
    }
    g_repaint = Repaint::none;

    // Down to the cursor, and to anything written below it.
    int end = last_shown_d();
    if (end - g_cursor_d >= rows) end = g_cursor_d + rows - 1;
    while (g_first + g_count - 1 < end) extend(t, s);
    for (int b = 0; b < g_count; ++b) update_row(t, s, b);
    go(t, g_cursor_d - g_first, g_cursor_x);
    model::clean(s);
    // The signal path ends the line unless the cursor stands at column 1.
    term::set_column(g_cur_x);
}

void cleared(int attr) {
    g_repaint = Repaint::clear;
    g_clear_attr = attr;
    g_drop = 0;
}

void resized() {
    if (g_repaint != Repaint::clear) g_repaint = Repaint::from_top;
}

void continued() {
    g_rendition = kTerminalDefault;
    if (g_repaint == Repaint::none || g_repaint == Repaint::from_top) g_repaint = Repaint::here;
}

void recolored() {
    g_rendition = kTerminalDefault;
    for (int b = 0; b < g_count; ++b)
        for (SentCell& c : g_sent[b]) c.attr = kUnknown;
}

void reset_rendition() {
    const term::Terminal& t = term::terminal();
    if (g_rendition != kTerminalDefault) term::write_str(t.colors.sgr0);
    g_rendition = kTerminalDefault;
}

void before_scroll() {
    refresh();
    const model::Screen& s = model::screen();
    const term::Terminal& t = term::terminal();
    if (!t.screen_is_tty || !t.cursor_moves) return;
    // The display rows of the top model row go; where the PC's wrap joined it
    // to the next, those it fills alone.
    int rows = 0;
    while (rows < g_display_rows && g_layout[rows].first_row == 0) ++rows;
    g_drop += s.row[0].continues ? kColumns / view_width(t) : rows;
}

void bell() {
    const term::Terminal& t = term::terminal();
    if (!t.screen_is_tty || !t.cursor_moves) return;
    refresh();
    term::write_str(t.bel != nullptr ? t.bel : "\a");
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
