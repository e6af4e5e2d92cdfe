// Line input from standard input, as PC characters.
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/input_stream.hpp"
#include "console/terminal.hpp"

namespace vz {
namespace {

constexpr std::uint8_t kNoPcForm = '?';  // a character with no PC form

struct LineSink {
    char* buf;
    std::size_t size;
    std::size_t len = 0;
    bool lost = false;  // bytes that did not fit, or a NUL

    void put(std::uint8_t c) {
        if (c == 0) lost = true;
        if (len + 1 < size)
            buf[len++] = static_cast<char>(c);
        else
            lost = true;
    }
    void put_codepoint(char32_t cp) {
        const int pc = cp437_from_unicode(cp);
        put(pc < 0 ? kNoPcForm : static_cast<std::uint8_t>(pc));
    }
};

}  // namespace

LineStatus read_line(char* buf, std::size_t size) {
    term::Terminal& t = term::terminal();
    term::settle_cursor();
    term::flush();
    if (size == 0) return LineStatus::end;

    LineSink sink{buf, size};
    Utf8Decoder dec;
    bool any = false;
    for (;;) {
        const int c = input::get();
        if (c < 0) break;
        any = true;
        if (c == '\n') break;
        const auto b = static_cast<std::uint8_t>(c);
        if (!t.utf8) {
            sink.put(b);
            continue;
        }
        // A sequence broken off by this byte counts as one bad character,
        // then the byte starts over.
        for (;;) {
            const Utf8Decoder::Step step = dec.feed(b);
            if (step == Utf8Decoder::Step::more) break;
            if (step == Utf8Decoder::Step::done) {
                sink.put_codepoint(dec.cp);
                break;
            }
            sink.put(kNoPcForm);
            if (step == Utf8Decoder::Step::invalid) break;
        }
    }
    if (!any) {
        // No line: the next output starts on a new line, as after Enter.
        con_write("\r\n", 2);
        return LineStatus::end;
    }
    if (dec.in_sequence()) sink.put(kNoPcForm);
    if (!sink.lost && sink.len > 0 && buf[sink.len - 1] == '\r') --sink.len;  // CR LF input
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
    return sink.lost ? LineStatus::truncated : LineStatus::line;
}

}  // namespace vz
