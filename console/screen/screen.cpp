// The PC screen's operations: everything written goes into the screen model
// (console/pc/screen_model.hpp), which a terminal that keeps it shows as its
// view (view.hpp); any other screen gets plain text.
#include "console/screen/screen.hpp"

#include "console/pc/screen_model.hpp"
#include "console/screen/view.hpp"
#include "console/tty/tty.hpp"

namespace vz::screen {
namespace {

// Plain text, on a screen that does not keep the PC's: where its cursor is.
struct PlainText {
    int column = 0;
};
PlainText g_plain;

// Plain text for a screen that does not keep the PC's: glyphs, and the
// control bytes as they are.
void put_plain(const term::Terminal& t, std::uint8_t b) {
    if (b == '\r' || b == '\n' || b == 7 || b == 8) {
        const char c = static_cast<char>(b);
        term::write_bytes(&c, 1);
        if (b == '\r' || (b == '\n' && t.onlcr)) g_plain.column = 0;
    } else {
        view::put_glyph(t, b);
        ++g_plain.column;
    }
}

}  // namespace

void open() {
    const term::Terminal& t = term::terminal();
    model::Screen& s = model::screen();
    model::set_rows(s, t.rows);
    if (!t.keeps_screen) return;
    s.hooks = {view::before_scroll, view::bell};
    view::open();
}

void write(const char* bytes, std::size_t len) {
    const term::Terminal& t = term::terminal();
    if (!t.keeps_screen) {
        for (std::size_t i = 0; i < len; ++i) put_plain(t, static_cast<std::uint8_t>(bytes[i]));
        return;
    }
    model::Screen& s = model::screen();
    for (std::size_t i = 0; i < len; ++i) model::put(s, static_cast<std::uint8_t>(bytes[i]));
}

void clear() {
    if (!term::terminal().keeps_screen) return;
    model::Screen& s = model::screen();
    model::clear(s);
    view::cleared(s.attr);
}

void set_attr(std::uint8_t attr) {
    model::screen().attr = attr;
}

void move_cursor(int rows_down, int col) {
    if (term::terminal().keeps_screen) model::move_cursor(model::screen(), rows_down, col);
}

void prompt_begins() {
    model::mark_prompt(model::screen());
}

void prompt_answered() {
    model::unmark_prompt(model::screen());
}

void bell() {
    write("\a", 1);
}

void bring_up_to_date() {
    if (term::terminal().keeps_screen) view::refresh();
}

void refresh() {
    bring_up_to_date();
    term::flush();
}

void before_key_wait() {
    if (term::terminal().keeps_screen) view::note_disturbance();
    if (term::take_resized()) view::resized();
    refresh();
}

void hand_back() {
    const term::Terminal& t = term::terminal();
    if (t.keeps_screen) {
        // The shell's lines begin in its own colours: the rendition given
        // back first, then the cursor's row (when nothing is on it) and the
        // rows below it, blank in the run's black, erased in the terminal's
        // own.
        view::reset_rendition();
        const model::Screen& s = model::screen();
        if (s.cur_col != 0) {
            term::write_str(t.cr);
            term::write_str(t.ind);
            term::write_str(t.ed);
        } else if (s.row[s.cur_row].used == 0) {
            term::write_str(t.cr);
            term::write_str(t.ed);
        }
        term::set_column(0);
    } else if (t.screen_is_tty && g_plain.column != 0) {
        term::write_str("\r\n");
        g_plain.column = 0;
    }
}

}  // namespace vz::screen
