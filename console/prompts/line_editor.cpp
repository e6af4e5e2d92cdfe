// The line editor: the answer typed at a line prompt, edited in place.
//
// The edit state is one struct; keys become edit actions in one switch; the
// screen is brought up to date by one function that writes from a given
// character to the end of the answer, wraps included, into the PC screen,
// whose view then sends only what changed. The answer wraps as the PC
// wraps, at the screen's 80th column; characters removed from the end are
// overwritten with blanks in the current attribute. A stop or a resize is
// the view's to repaint: the editor's state does not change.
#include "console/prompts/line_editor.hpp"

#include <cstring>

#include "console/keys/reader.hpp"
#include "console/keys/start_query.hpp"
#include "console/pc/screen_model.hpp"
#include "console/screen/screen.hpp"
#include "console/tty/tty.hpp"

namespace vz::prompts {
namespace {

constexpr std::size_t kMaxLine = 255;  // longer than any prompt's buffer

struct EditState {
    char* buf;
    std::size_t max;         // characters the buffer holds besides its NUL
    std::size_t len = 0;     // characters in the answer
    std::size_t pos = 0;     // the cursor's place in it
    int start_col = 0;       // the screen column where the answer begins
    std::size_t drawn = 0;   // characters on the screen, blanks included
    std::size_t cursor = 0;  // where the screen's cursor stands, as a place in the answer

    int row_of(std::size_t i) const { return (start_col + static_cast<int>(i)) / model::kColumns; }
    int col_of(std::size_t i) const { return (start_col + static_cast<int>(i)) % model::kColumns; }
};

// Moves the screen's cursor to place i, writing nothing.
void go_to(EditState& e, std::size_t i) {
    if (i != e.cursor) screen::move_cursor(e.row_of(i) - e.row_of(e.cursor), e.col_of(i));
    e.cursor = i;
}

// Writes the answer from place `from` on, blanks over what is left of a
// longer answer, and puts the cursor at pos.
void refresh_from(EditState& e, std::size_t from) {
    go_to(e, from);
    screen::write(e.buf + from, e.len - from);
    e.cursor = e.len;
    for (; e.cursor < e.drawn; ++e.cursor) screen::write(" ", 1);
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
    // The answer is edited apart from buf, which keeps its bytes when no line
    // comes.
    char line[kMaxLine + 1];
    EditState e{line, size - 1 < kMaxLine ? size - 1 : kMaxLine};
    e.start_col = model::screen().cur_col;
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
            // Stopped here, and back: the answer so far is drawn again.
            case keys::Event::Kind::suspend: keys::suspend(); break;
            case keys::Event::Kind::key: step = on_key(e, ev.code); break;
            case keys::Event::Kind::ended: step = Step::end; break;
        }
    }
    go_to(e, e.len);
    term::set_bracketed_paste(false);
    // The terminal stays raw until the next prompt: in the shell's modes
    // the suspend key, typed or pasted meanwhile (as the file loads, or the
    // chart is drawn), would stop the run at once and throw away every
    // answer not read yet, and the terminal would echo keys at random.
    // The exit and every stop give the shell's modes back.
    screen::write("\r\n", 2);  // as the echo of Enter: column 1 of the next line
    if (step != Step::accept) return LineStatus::end;
    std::memcpy(buf, line, e.len);
    buf[e.len] = '\0';
    return LineStatus::line;
}

}  // namespace vz::prompts
