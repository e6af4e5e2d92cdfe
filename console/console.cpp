// The console's face (console.hpp): the one way in, which opens the layers
// in order and hands the lower ones what they ask of the higher, and the one
// way out; between them the dialogue's operations, each passed to the layer
// that does it.
#include "console/console.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "console/io/input_stream.hpp"
#include "console/keys/answers.hpp"
#include "console/keys/hooks.hpp"
#include "console/keys/reader.hpp"
#include "console/keys/start_query.hpp"
#include "console/prompts/line_input.hpp"
#include "console/screen/screen.hpp"
#include "console/screen/view.hpp"
#include "console/tty/tty.hpp"

namespace vz {
namespace {

constexpr std::size_t kFormatBufferSize = 1024;

struct Face {
    bool opened = false;
    bool closed = false;
    InputFailure input_failure = nullptr;
};
Face g_face;

// A read of standard input failed: the dialogue's to tell.
void check_input() {
    if (input::error() != 0 && g_face.input_failure != nullptr)
        g_face.input_failure(input::error());
}

}  // namespace

void console_open() {
    if (g_face.opened) return;
    g_face.opened = true;
    term::open();
    keys::open();
    screen::open();
    // The keys know no screen: before each wait they have it brought up to
    // date, and a late colour answer has it painted again, through these.
    keys::g_hooks = {screen::before_key_wait, view::recolored};
    const term::Terminal& t = term::terminal();
    // Asked once, at start. Its answers are taken as they come, the first
    // prompt drawn meanwhile.
    if (t.probe_keyboard &&
        keys::start_up_query(t.colors.colors > 0 && !t.colors.truecolor, t.rxvt))
        term::set_truecolor();
    term::start_looks(keys::cursor_color(), keys::answers_owed());
    std::atexit(console_close);
}

void clear_screen() {
    screen::clear();
}

void set_attr(unsigned attr) {
    screen::set_attr(static_cast<std::uint8_t>(attr & 0xFF));
}

void con_write(const char* bytes, std::size_t len) {
    screen::write(bytes, len);
}

// Formats into a buffer of its own; a text longer than that (no message of
// the program's is) is formatted again into one of its exact length, so
// that nothing of it is cut.
void con_printf(const char* format, ...) {
    char buf[kFormatBufferSize];
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
        con_write(buf, static_cast<std::size_t>(n));
    } else if (n > 0) {
        const auto len = static_cast<std::size_t>(n);
        const std::unique_ptr<char[]> long_text(new (std::nothrow) char[len + 1]);
        if (long_text != nullptr && std::vsnprintf(long_text.get(), len + 1, format, again) == n)
            con_write(long_text.get(), len);
        else
            con_write(buf, sizeof buf - 1);  // no room for it: as much as the buffer holds
    }
    va_end(again);
}

void prompt_begins_here() {
    screen::prompt_begins();
}

LineStatus read_line(char* buf, std::size_t size, LineReport* report) {
    const LineStatus status = prompts::read_line(buf, size, report);
    if (status == LineStatus::end) check_input();
    screen::prompt_answered();
    return status;
}

void on_input_failure(InputFailure handler) {
    g_face.input_failure = handler;
}

KeyCode read_key(KeyByName by_name) {
    screen::refresh();
    const KeyCode code = keys::read_hot_key(by_name);
    check_input();
    screen::prompt_answered();
    return code;
}

bool host_text(const char* pc_text, char* out, std::size_t cap) {
    const bool utf8 = term::terminal().utf8;
    std::size_t n = 0;
    for (const char* p = pc_text; *p != '\0'; ++p) {
        const auto b = static_cast<std::uint8_t>(*p);
        char enc[4];
        std::size_t len = 1;
        enc[0] = *p;
        if (utf8 && (b < 0x20 || b >= 0x7F)) len = utf8_encode(cp437_glyph(b), enc);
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
    screen::refresh();
}

void console_close() {
    if (!g_face.opened || g_face.closed) return term::flush();
    g_face.closed = true;
    screen::bring_up_to_date();
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    keys::settle_replies();  // and leaves raw mode
    term::reset_looks();
    screen::hand_back();
    term::flush();
    term::let_go();
}

}  // namespace vz
