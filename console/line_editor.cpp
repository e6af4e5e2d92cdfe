// The line editor: the answer typed at a line prompt, edited in place.
//
// The edit state is one struct; keys become edit actions in one switch; the
// screen is brought up to date by one function that redraws from a given
// character to the end of the answer, wraps included. The answer wraps as
// the PC wraps, at the screen's 80th column, and the cursor moves back over
// it with cursor-up and column moves only, so no erase sequence is needed:
// characters removed from the end are overwritten with blanks in the
// current attribute.
#include "console/line_editor.hpp"

#include <cstring>

#include "console/key_source.hpp"
#include "console/screen_ops.hpp"
#include "console/terminal.hpp"

namespace vz {
namespace {

constexpr std::size_t kMaxLine = 255;  // longer than any prompt's buffer

struct EditState {
    char* buf;
    std::size_t max;      // characters the buffer holds besides its NUL
    std::size_t len = 0;  // characters in the answer
    std::size_t pos = 0;  // the cursor's place in it
    int start_col = 0;    // the screen column where the answer begins
    int width = 80;       // where the answer wraps
    int columns = 80;     // the terminal's width the answer was drawn at
    // The prompt before the answer, as its row was written, to draw it
    // again from its own first row.
    screen::RowCell prompt[screen::kMaxRowCells] = {};
    int prompt_len = 0;
    std::size_t drawn = 0;   // characters on the screen, blanks included
    std::size_t cursor = 0;  // where the screen's cursor stands, as a place in the answer

    int row_of(std::size_t i) const { return (start_col + static_cast<int>(i)) / width; }
    int col_of(std::size_t i) const { return (start_col + static_cast<int>(i)) % width; }
};

// Moves the screen's cursor to place i: forward by writing the characters
// again, back by rows up and a column move.
void go_to(EditState& e, std::size_t i) {
    if (i > e.cursor) {
        con_write(e.buf + e.cursor, i - e.cursor);
    } else if (i < e.cursor) {
        screen::cursor_up(e.row_of(e.cursor) - e.row_of(i));
        screen::to_column(e.col_of(i));
    }
    e.cursor = i;
}

// Redraws the answer from place `from` on, blanks over what is left of a
// longer answer, and puts the cursor at pos.
void refresh_from(EditState& e, std::size_t from) {
    go_to(e, from);
    con_write(e.buf + from, e.len - from);
    e.cursor = e.len;
    for (; e.cursor < e.drawn; ++e.cursor) con_write(" ", 1);
    e.drawn = e.len;
    go_to(e, e.pos);
}

void insert(EditState& e, std::uint8_t c) {
    if (e.len == e.max) return screen::bell();  // the answer would not fit
    std::memmove(e.buf + e.pos + 1, e.buf + e.pos, e.len - e.pos);
    e.buf[e.pos] = static_cast<char>(c);
    ++e.len;
    const std::size_t at = e.pos++;
    refresh_from(e, at);
}

// Removes the characters from place a up to b.
void erase(EditState& e, std::size_t a, std::size_t b) {
    if (a >= b) return screen::bell();
    std::memmove(e.buf + a, e.buf + b, e.len - b);
    e.len -= b - a;
    e.pos = a;
    refresh_from(e, a);
}

// Draws the prompt and the whole answer again from column 1 of the cursor's
// row, at the terminal's width now, with the cursor in its place.
void redraw(EditState& e) {
    const term::Terminal& t = term::terminal();
    e.width = t.width;
    e.columns = t.columns;
    screen::draw_cells(e.prompt, e.prompt_len);
    e.start_col = e.prompt_len % e.width;
    e.cursor = 0;
    e.drawn = 0;
    refresh_from(e, 0);
}

// Rows between the prompt's first row and the cursor, once the terminal has
// changed its width from `old_width` (the answer wrapped there, on a
// terminal `old_columns` wide). A terminal that keeps its rows keeps them; one
// that reflows splits each full row (its text, and the blanks painted after
// it on a terminal that does not erase in the background) at the new width.
int rows_above_after_resize(const EditState& e, int old_width, int old_columns) {
    const term::Terminal& t = term::terminal();
    const int at = e.prompt_len + static_cast<int>(e.cursor);  // from the prompt's first cell
    const int full_rows = at / old_width;
    if (!t.reflows) return full_rows;
    int row_length = old_width;
    if (!t.erase_in_background && t.colors.colors > 0)
        row_length = old_columns - (t.am && !t.xenl ? 1 : 0);
    if (row_length < old_width) row_length = old_width;
    const int split = (row_length + t.width - 1) / t.width;
    return full_rows * split + (at % old_width) / t.width;
}

// After a resize: back to the prompt's first row, everything from there
// erased, and prompt and answer drawn at the new width.
void redraw_after_resize(EditState& e) {
    const term::Terminal& t = term::terminal();
    const int old_width = e.width, old_columns = e.columns;
    if (t.width == old_width && t.columns == old_columns) return;
    screen::cursor_up(rows_above_after_resize(e, old_width, old_columns));
    const int answer_rows = (e.prompt_len + static_cast<int>(e.len)) / t.width + 1;
    screen::erase_below(answer_rows);
    redraw(e);
}

void move(EditState& e, std::size_t to) {
    e.pos = to;
    go_to(e, to);
}

std::size_t word_start(const EditState& e) {
    std::size_t i = e.pos;
    while (i > 0 && e.buf[i - 1] == ' ') --i;
    while (i > 0 && e.buf[i - 1] != ' ') --i;
    return i;
}

constexpr KeyCode ctrl(char letter) {
    return letter_code(letter, KeyMod::ctrl);
}

enum class Step { more, accept, end };

// One key's edit action.
Step on_key(EditState& e, KeyCode code) {
    switch (code) {
        case kKeyEnter:
        case ctrl('j'): return Step::accept;
        case kKeyLeft:
        case ctrl('b'):
            if (e.pos == 0) return screen::bell(), Step::more;
            move(e, e.pos - 1);
            return Step::more;
        case kKeyRight:
        case ctrl('f'):
            if (e.pos == e.len) return screen::bell(), Step::more;
            move(e, e.pos + 1);
            return Step::more;
        case kKeyHome:
        case ctrl('a'): move(e, 0); return Step::more;
        case kKeyEnd:
        case ctrl('e'): move(e, e.len); return Step::more;
        case kKeyBackspace:
        case ctrl('h'):
            if (e.pos == 0) return screen::bell(), Step::more;
            erase(e, e.pos - 1, e.pos);
            return Step::more;
        case ctrl('d'):
            if (e.len == 0) return Step::end;  // the end of input, for this prompt
            [[fallthrough]];
        case kKeyDelete:
            if (e.pos == e.len) return screen::bell(), Step::more;
            erase(e, e.pos, e.pos + 1);
            return Step::more;
        case ctrl('u'): erase(e, 0, e.pos); return Step::more;
        case ctrl('k'): erase(e, e.pos, e.len); return Step::more;
        case ctrl('w'): erase(e, word_start(e), e.pos); return Step::more;
        default:
            // Up, Down, PgUp, F-keys, Alt+letter, Insert, Tab, Esc, unknown
            // sequences: never part of an answer.
            screen::bell();
            return Step::more;
    }
}

}  // namespace

LineStatus edit_line(char* buf, std::size_t size) {
    term::Terminal& t = term::terminal();
    // The answer is edited apart from buf, which keeps its bytes when no line
    // comes.
    char line[kMaxLine + 1];
    EditState e{line, size - 1 < kMaxLine ? size - 1 : kMaxLine};
    e.start_col = term::column();
    e.width = t.width;
    e.columns = t.columns;
    e.prompt_len = screen::copy_row(e.prompt, e.start_col);
    term::enter_raw(true);
    term::set_bracketed_paste(true);

    Step step = Step::more;
    while (step == Step::more) {
        const keys::Event ev = keys::next_line_event();
        switch (ev.kind) {
            case keys::Event::Kind::character:
                // A NUL never comes as a character: it would end the answer.
                insert(e, ev.pc);
                break;
            case keys::Event::Kind::bad_character: screen::bell(); break;
            case keys::Event::Kind::key: step = on_key(e, ev.code); break;
            case keys::Event::Kind::resumed:
                // Stopped and continued: the modes back, the prompt and the
                // whole answer drawn again from the line where the cursor
                // now is (the shell's lines stand above it).
                term::resume_modes();
                term::take_resized();
                redraw(e);
                break;
            case keys::Event::Kind::resized: redraw_after_resize(e); break;
            case keys::Event::Kind::ended: step = Step::end; break;
        }
    }
    go_to(e, e.len);
    term::set_bracketed_paste(false);
    term::leave_raw();
    con_write("\r\n", 2);  // as the echo of Enter: column 1 of the next line
    if (step != Step::accept) return LineStatus::end;
    std::memcpy(buf, line, e.len);
    buf[e.len] = '\0';
    return LineStatus::line;
}

}  // namespace vz
