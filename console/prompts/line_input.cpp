// Line input from standard input, as PC characters.
#include "console/console.hpp"
#include "console/pc/cp437.hpp"
#include "console/io/input_stream.hpp"
#include "console/prompts/line_editor.hpp"
#include "console/screen/screen.hpp"
#include "console/tty/tty.hpp"

namespace vz {
namespace {

constexpr std::uint8_t kNoPcForm = '?';  // a character with no PC form

struct LineSink {
    char* buf;
    std::size_t size;
    std::size_t len = 0;
    bool lost = false;         // characters that did not fit
    bool approximate = false;  // characters not taken as typed

    void put(std::uint8_t c) {
        if (len + 1 < size)
            buf[len++] = static_cast<char>(c);
        else
            lost = true;
    }
    void put_substitute() {
        approximate = true;
        put(kNoPcForm);
    }
    void put_codepoint(char32_t cp) {
        const int pc = cp437_from_unicode(cp);
        if (pc <= 0)
            put_substitute();
        else
            put(static_cast<std::uint8_t>(pc));
    }
};

// Takes one byte of a line from a pipe or a file.
void take_byte(const term::Terminal& t, LineSink& sink, Utf8Decoder& dec, std::uint8_t b) {
    if (b == 0) return sink.put_substitute();
    if (!t.utf8) return sink.put(b);
    // A control byte is kept as its PC code, which the screen shows as a glyph.
    if (b < 0x20 || b == 0x7F) sink.approximate = true;
    // A sequence broken off by this byte counts as one bad character, then
    // the byte starts over.
    for (;;) {
        const Utf8Decoder::Step step = dec.feed(b);
        if (step == Utf8Decoder::Step::more) return;
        if (step == Utf8Decoder::Step::done) return sink.put_codepoint(dec.cp);
        sink.put_substitute();
        if (step == Utf8Decoder::Step::invalid) return;
    }
}

}  // namespace

LineStatus read_line(char* buf, std::size_t size) {
    term::Terminal& t = term::terminal();
    screen::refresh();
    if (size == 0) return LineStatus::end;
    if (t.line_editing) return edit_line(buf, size);

    LineSink sink{buf, size};
    Utf8Decoder dec;
    bool any = false;
    for (;;) {
        const int c = input::get();
        if (c < 0) break;
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF ends the line as LF does; a CR alone is part of it.
            const int next = input::get();
            if (next == '\n') break;
            if (next >= 0) {
                const auto n = static_cast<std::uint8_t>(next);
                input::unget(&n, 1);
            }
        }
        take_byte(t, sink, dec, static_cast<std::uint8_t>(c));
    }
    if (!any) {
        // No line: the next output starts on a new line, as after Enter.
        con_write("\r\n", 2);
        return LineStatus::end;
    }
    if (dec.in_sequence()) sink.put_substitute();
    buf[sink.len] = '\0';

    if (t.stdin_echoes) {
        // The terminal echoed the line; its Enter left the cursor at the
        // start of the next line.
        if (!t.onlcr) con_write("\r", 1);
        term::set_column(0);
    } else {
        // Nobody echoed: show the answer as if it had been typed.
        con_write(buf, sink.len);
        con_write("\r\n", 2);
    }
    if (sink.lost) return LineStatus::truncated;
    return sink.approximate ? LineStatus::approximate : LineStatus::line;
}

}  // namespace vz
