// The PC screen on a terminal: attributes, glyphs and the PC's cursor rules.
//
// Sequences emitted (from the terminal's description where it has them):
//   sgr0 setaf setab blink bold  attribute changes, only when the attribute
//                                really changes; 24-bit SGR with COLORTERM
//   clear                        clear_screen; where the terminal does not
//                                erase in the current background (no bce,
//                                and not tmux), followed by blanks over each
//                                row (cr, blanks, cr, ind: never a row that
//                                wraps into the next), then home; blanks
//                                over each line that scrolls in
//   cuu, ed                      a line prompt redrawn after a resize
//   cr                           "\r" (left out before a "\n" that the tty
//                                turns into "\r\n" anyway)
//   ind (or "\n"), then hpa      "\n": one line down, same column
//   cr ind                       immediate wrap after the last column
//   cub1                         backspace
//   bel                          bell
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/key_source.hpp"
#include "console/screen_ops.hpp"
#include "console/terminal.hpp"
#include "console/terminfo.hpp"

namespace vz {
namespace {

constexpr std::size_t kFormatBufferSize = 1024;

// Where no attribute under the cursor can be read, the run starts as the
// PC's prompt does: grey on black.
int g_current = 7;              // the current attribute
int g_sent = kTerminalDefault;  // the attribute the terminal is showing
int g_row = -1;                 // the cursor's row, known from a clear on; -1 unknown
// When the tty turns "\n" into "\r\n", a line feed also returns the real
// cursor to column 1. So a "\r" waits to see whether a "\n" follows (which
// makes it unneeded), and after a bare "\n" the move back to the logical
// column waits for the next byte (often the "\r" of "\n\r").
bool g_cr_pending = false;
bool g_column_pending = false;

// The terminal's cursor stays mid-line while a carriage return is kept back.
void set_cr_pending(bool pending) {
    g_cr_pending = pending;
    term::set_return_pending(pending);
}

// The cells of the cursor's row as last written, so that a prompt can be
// drawn again after the program was stopped and continued.
using screen::kMaxRowCells;
using screen::RowCell;
RowCell g_row_cells[kMaxRowCells];
int g_row_len = 0;  // the leading cells of g_row_cells written since the row began

void sync_attr(term::Terminal& t) {
    if (term::attr_lost()) g_sent = kTerminalDefault;
    if (g_current == g_sent) return;
    if (g_current == kTerminalDefault) {
        term::write_str(t.colors.sgr0);
    } else {
        char seq[128];
        const std::size_t n =
            attr_change(g_sent, static_cast<std::uint8_t>(g_current), t.colors, seq, sizeof seq);
        term::write_bytes(seq, n);
        if (n > 0) term::note_attr_sent();
    }
    g_sent = g_current;
}

void put_glyph(term::Terminal& t, std::uint8_t b) {
    if (t.utf8) {
        char enc[4];
        term::write_bytes(enc, utf8_encode(cp437_glyph(b), enc));
    } else {
        const char c = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
        term::write_bytes(&c, 1);
    }
}

void carriage_return(term::Terminal& t) {
    term::write_str(t.cr != nullptr ? t.cr : "\r");
}

// Blanks in the current attribute, written as they are: the terminal's own
// cursor moves over them.
void put_blanks(std::size_t n) {
    static constexpr char kBlanks[] =
        "                                                                ";
    while (n > 0) {
        const std::size_t k = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
        term::write_bytes(kBlanks, k);
        n -= k;
    }
}

// Blanks over the cursor's row, for a terminal that erased it in its own
// default background. The last cell is left alone where writing it would
// wrap at once (no xenl), so that no row becomes the continuation of the one
// before: a terminal that reflows on a resize would join them.
void paint_row(term::Terminal& t) {
    carriage_return(t);
    put_blanks(static_cast<std::size_t>(t.columns - (t.am && !t.xenl ? 1 : 0)));
    carriage_return(t);
}

// Whether the screen's blanks must be written: the terminal erases in its
// own background, and the PC's is another.
bool must_paint(const term::Terminal& t) {
    return !t.erase_in_background && g_sent != kTerminalDefault;
}

// The bytes that move the cursor n rows up.
void write_rows_up(const term::Terminal& t, int n) {
    if (t.cuu != nullptr)
        term::write_str(terminfo::param(t.cuu, n));
    else
        for (int i = 0; i < n; ++i) term::write_str(t.cuu1);
}

// Paints `rows` rows from the cursor's, row by row, and returns to the first.
void paint_rows(term::Terminal& t, int rows) {
    for (int r = 0; r < rows; ++r) {
        if (r > 0) term::write_str(t.ind != nullptr ? t.ind : "\n");
        paint_row(t);
    }
    if (rows > 1) write_rows_up(t, rows - 1);
}

// The cursor went one line down (to column col_after of it); at the last
// line the screen scrolled, and a terminal that does not erase in the
// current background gets the new line painted.
void note_line_down(term::Terminal& t, int col_after) {
    if (g_row < 0) return;
    if (g_row < t.rows - 1) {
        ++g_row;
    } else if (must_paint(t)) {
        paint_row(t);
        if (col_after > 0) g_column_pending = true;
    }
}

void line_feed(term::Terminal& t, int col_after) {
    term::write_str(t.ind != nullptr ? t.ind : "\n");
    note_line_down(t, col_after);
}

void move_to_column(term::Terminal& t, int col) {
    if (col == 0) return carriage_return(t);
    if (t.hpa != nullptr) return term::write_str(terminfo::param(t.hpa, col));
    carriage_return(t);
    if (t.cuf != nullptr) term::write_str(terminfo::param(t.cuf, col));
}

// Plain text for a screen that is not a terminal: glyphs, and the control
// bytes as they are.
void put_plain(term::Terminal& t, std::uint8_t b) {
    if (b == '\r' || b == '\n' || b == 7 || b == 8) {
        const char c = static_cast<char>(b);
        term::write_bytes(&c, 1);
    } else {
        put_glyph(t, b);
    }
}

// Whether a line feed also returns the real cursor to column 1: the tty
// turns the "\n" in it into "\r\n".
bool line_feed_returns(const term::Terminal& t) {
    return t.onlcr && (t.ind == nullptr || std::strchr(t.ind, '\n') != nullptr);
}

// Puts the real cursor where the logical one is.
void resolve_pending(term::Terminal& t) {
    if (g_cr_pending) {
        set_cr_pending(false);
        carriage_return(t);
    }
    if (g_column_pending) {
        g_column_pending = false;
        move_to_column(t, term::column());
    }
}

void put_byte(term::Terminal& t, std::uint8_t b) {
    int col = term::column();
    switch (b) {
        case '\r':
            g_column_pending = false;
            if (line_feed_returns(t))
                set_cr_pending(true);
            else
                carriage_return(t);
            col = 0;
            break;
        case '\n':
            sync_attr(t);  // a scrolled-in line takes the current background
            line_feed(t, col);
            g_row_len = 0;
            if (g_cr_pending) {
                set_cr_pending(false);  // the line feed returned the cursor
            } else if (col > 0 && line_feed_returns(t)) {
                g_column_pending = true;
            }
            break;
        case 7:
            resolve_pending(t);
            term::write_str(t.bel != nullptr ? t.bel : "\a");
            break;
        case 8:
            resolve_pending(t);
            if (col > 0) {
                term::write_str(t.cub1 != nullptr ? t.cub1 : "\b");
                --col;
            }
            break;
        default:
            resolve_pending(t);
            sync_attr(t);
            put_glyph(t, b);
            if (col < kMaxRowCells) {
                g_row_cells[col] = {static_cast<std::uint8_t>(g_current), b};
                if (col == g_row_len) g_row_len = col + 1;
            }
            if (++col >= t.width) {
                g_row_len = 0;
                // The PC moves to the next line at once. A terminal with
                // deferred wrap (xenl) or a wider screen waits: move now.
                const bool wrapped_itself = t.am && !t.xenl && t.width == t.columns;
                if (wrapped_itself) {
                    note_line_down(t, 0);
                } else {
                    if (!line_feed_returns(t)) carriage_return(t);
                    line_feed(t, 0);
                }
                col = 0;
            }
            break;
    }
    term::set_column(col);
}

}  // namespace

void screen::cursor_up(int n) {
    term::Terminal& t = term::terminal();
    if (n <= 0 || !t.screen_is_tty) return;
    resolve_pending(t);
    write_rows_up(t, n);
    if (g_row >= 0) g_row = g_row > n ? g_row - n : 0;
}

void screen::to_column(int col) {
    term::Terminal& t = term::terminal();
    if (!t.screen_is_tty) return;
    set_cr_pending(false);
    g_column_pending = false;
    move_to_column(t, col);
    term::set_column(col);
}

void screen::repaint_row(int cols) {
    // Each cell is written back where it was recorded.
    screen::draw_cells(g_row_cells, cols < g_row_len ? cols : g_row_len);
}

void screen::bell() {
    con_write("\a", 1);
}

int screen::copy_row(RowCell* out, int n) {
    if (n > g_row_len) n = g_row_len;
    for (int i = 0; i < n; ++i) out[i] = g_row_cells[i];
    return n;
}

void screen::draw_cells(const RowCell* cells, int n) {
    term::Terminal& t = term::terminal();
    if (!t.screen_is_tty) return;
    const int current = g_current;
    g_row = -1;  // others wrote to the screen meanwhile, or it was resized
    screen::to_column(0);
    g_row_len = 0;
    for (int i = 0; i < n; ++i) {
        g_current = cells[i].attr;
        put_byte(t, cells[i].byte);
    }
    g_current = current;
}

void screen::erase_below(int rows) {
    term::Terminal& t = term::terminal();
    if (!t.screen_is_tty) return;
    screen::to_column(0);
    sync_attr(t);
    term::write_str(t.ed != nullptr ? t.ed : "\x1b[J");
    if (must_paint(t)) paint_rows(t, rows);
    g_row = -1;  // the terminal may have moved its lines
}

void term::settle_cursor() {
    term::Terminal& t = term::terminal();
    if (t.screen_is_tty) resolve_pending(t);
}

void clear_screen() {
    term::Terminal& t = term::terminal();
    if (!t.screen_is_tty) return;
    set_cr_pending(false);
    g_column_pending = false;
    sync_attr(t);
    if (t.clear != nullptr) {
        term::write_str(t.clear);
        if (must_paint(t)) {
            // The terminal cleared in its own background: paint the PC's,
            // each row on its own.
            paint_rows(t, t.rows);
            term::write_str(t.home != nullptr ? t.home : t.clear);
        }
        g_row = 0;
    }
    term::set_column(0);
    g_row_len = 0;
}

void set_attr(unsigned attr) {
    g_current = static_cast<int>(attr & 0xFF);
}

void con_write(const char* bytes, std::size_t len) {
    term::Terminal& t = term::terminal();
    for (std::size_t i = 0; i < len; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (t.screen_is_tty)
            put_byte(t, b);
        else
            put_plain(t, b);
    }
}

void con_printf(const char* format, ...) {
    char buf[kFormatBufferSize];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n <= 0) return;
    con_write(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                            : sizeof buf - 1);
}

bool host_text(const char* pc_text, char* out, std::size_t cap) {
    const term::Terminal& t = term::terminal();
    std::size_t n = 0;
    for (const char* p = pc_text; *p != '\0'; ++p) {
        const auto b = static_cast<std::uint8_t>(*p);
        char enc[4];
        std::size_t len = 1;
        enc[0] = *p;
        if (t.utf8 && (b < 0x20 || b >= 0x7F)) len = utf8_encode(cp437_glyph(b), enc);
        if (n + len >= cap) return false;
        for (std::size_t i = 0; i < len; ++i) out[n++] = enc[i];
    }
    if (cap == 0) return false;
    out[n] = '\0';
    return true;
}

void console_flush() {
    if (term::is_open()) term::flush();
}

void console_close() {
    if (!term::is_open()) return;
    term::Terminal& t = term::terminal();
    term::settle_cursor();
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    term::leave_raw();
    keys::settle_replies();
    term::reset_looks();
    if (t.screen_is_tty) {
        if (g_sent != kTerminalDefault) term::write_str(t.colors.sgr0);
        g_sent = kTerminalDefault;
        g_current = kTerminalDefault;
        if (term::column() != 0) {
            carriage_return(t);
            line_feed(t, 0);
            term::set_column(0);
        }
    }
    term::flush();
}

}  // namespace vz
