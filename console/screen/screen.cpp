// The PC screen's operations: everything written goes into the screen model
// (screen_model.hpp), which the terminal shows as its view
// (screen_view.hpp); a screen that is not a terminal gets plain text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.hpp"
#include "console/pc/cp437.hpp"
#include "console/keys/reader.hpp"
#include "console/pc/screen_model.hpp"
#include "console/screen/screen.hpp"
#include "console/screen/view.hpp"
#include "console/tty/tty.hpp"

namespace vz {
namespace {

constexpr std::size_t kFormatBufferSize = 1024;

bool g_closed = false;
int g_plain_column = 0;  // plain text on a terminal: where its cursor is

// Whether the screen is kept and shown on a terminal: one whose cursor can be
// moved back. Anything else gets plain text.
bool kept(const term::Terminal& t) {
    return t.screen_is_tty && t.cursor_moves;
}

// The model, sized to the terminal's rows at start (the PC screen as found),
// its hooks to the view.
model::Screen& pc_screen(const term::Terminal& t) {
    static bool ready = false;
    model::Screen& s = model::screen();
    if (!ready) {
        ready = true;
        model::set_rows(s, t.rows);
        s.hooks = {view::before_scroll, view::bell};
    }
    return s;
}

// Plain text for a screen that is not a terminal: glyphs, and the control
// bytes as they are.
void put_plain(term::Terminal& t, std::uint8_t b) {
    if (b == '\r' || b == '\n' || b == 7 || b == 8) {
        const char c = static_cast<char>(b);
        term::write_bytes(&c, 1);
        if (b == '\r' || (b == '\n' && t.onlcr)) g_plain_column = 0;
    } else {
        view::put_glyph(t, b);
        ++g_plain_column;
    }
}

}  // namespace

void screen::move_cursor(int rows_down, int col) {
    term::Terminal& t = term::terminal();
    if (kept(t)) model::move_cursor(pc_screen(t), rows_down, col);
}

void screen::bell() {
    con_write("\a", 1);
}

void screen::refresh() {
    term::Terminal& t = term::terminal();
    if (kept(t)) {
        pc_screen(t);
        view::refresh();
    }
    term::flush();
}

void clear_screen() {
    term::Terminal& t = term::terminal();
    if (!kept(t)) return;
    model::Screen& s = pc_screen(t);
    model::clear(s);
    view::cleared(s.attr);
}

void set_attr(unsigned attr) {
    term::Terminal& t = term::terminal();
    pc_screen(t).attr = static_cast<std::uint8_t>(attr & 0xFF);
}

void con_write(const char* bytes, std::size_t len) {
    term::Terminal& t = term::terminal();
    if (!kept(t)) {
        for (std::size_t i = 0; i < len; ++i) put_plain(t, static_cast<std::uint8_t>(bytes[i]));
        return;
    }
    model::Screen& s = pc_screen(t);
    for (std::size_t i = 0; i < len; ++i) model::put(s, static_cast<std::uint8_t>(bytes[i]));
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

ScreenOutput screen_output() {
    const term::Terminal& t = term::terminal();
    return {t.screen_is_tty, t.screen_fd == 1, term::screen_error()};
}

void console_flush() {
    if (term::is_open()) screen::refresh();
}

void console_close() {
    if (!term::is_open() || g_closed) return;
    g_closed = true;
    term::Terminal& t = term::terminal();
    if (kept(t)) view::refresh();
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    keys::settle_replies();  // and leaves raw mode
    term::reset_looks();
    if (kept(t)) {
        // The shell's lines begin in its own colours: the rendition given
        // back first, then the cursor's row (when nothing is on it) and the
        // rows below it, blank in the run's black, erased in the terminal's
        // own.
        view::reset_rendition();
        const model::Screen& s = model::screen();
        const char* erase = t.ed != nullptr ? t.ed : t.el;
        if (s.cur_col != 0) {
            term::write_str(t.cr != nullptr ? t.cr : "\r");
            term::write_str(t.ind != nullptr ? t.ind : "\n");
            if (erase != nullptr) term::write_str(erase);
        } else if (s.row[s.cur_row].used == 0 && erase != nullptr) {
            term::write_str(t.cr != nullptr ? t.cr : "\r");
            term::write_str(erase);
        }
        term::set_column(0);
    } else if (t.screen_is_tty && g_plain_column != 0) {
        term::write_str("\r\n");
        g_plain_column = 0;
    }
    term::flush();
}

}  // namespace vz
