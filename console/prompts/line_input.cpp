#include "console/prompts/line_input.hpp"

#include <cstring>

#include "console/io/input_stream.hpp"
#include "console/pc/cp437.hpp"
#include "console/prompts/line_editor.hpp"
#include "console/screen/screen.hpp"
#include "console/tty/tty.hpp"

namespace vz::prompts {
namespace {

constexpr std::uint8_t kNoPcForm = '?';  // a character with no PC form

struct LineSink {
    char* buf;
    std::size_t size;
    std::size_t len = 0;
    bool lost = false;         // characters that did not fit
    bool approximate = false;  // characters not taken as typed
    LineReport report;

    void put(std::uint8_t c) {
        ++report.length;
        if (len + 1 < size)
            buf[len++] = static_cast<char>(c);
        else
            lost = true;
    }
    // A character with no PC form: "?" in its place, the first reported.
    void put_substitute(LineReport::Lack lack, std::uint32_t code) {
        approximate = true;
        if (report.lack == LineReport::Lack::none) {
            report.lack = lack;
            report.code = code;
        }
        put(kNoPcForm);
    }
    void put_codepoint(char32_t cp) {
        const int pc = cp437_from_unicode(cp);
        if (pc <= 0)
            put_substitute(LineReport::Lack::character, static_cast<std::uint32_t>(cp));
        else
            put(static_cast<std::uint8_t>(pc));
    }
};

// Takes one character of a line from a pipe or a file, b its first byte:
// in a UTF-8 locale the rest of its sequence is read on, and a byte that
// breaks the sequence off goes back, to start the next character.
void take_character(const term::Terminal& t, LineSink& sink, std::uint8_t b) {
    if (b == 0) return sink.put_substitute(LineReport::Lack::nul, 0);
    if (!t.utf8) return sink.put(b);
    // A control byte is kept as its PC code, which the screen shows as a glyph.
    if (b < 0x20 || b == 0x7F) sink.approximate = true;
    std::uint8_t bytes[4] = {b};
    std::size_t n = 1;
    Utf8Char c = first_utf8_char(bytes, n);
    while (c.kind == Utf8Char::Kind::unfinished && n < sizeof bytes) {
        const int next = input::get();
        if (next < 0) break;
        bytes[n++] = static_cast<std::uint8_t>(next);
        c = first_utf8_char(bytes, n);
    }
    if (c.used < n) input::unget(bytes + c.used, n - c.used);
    if (c.kind == Utf8Char::Kind::character) return sink.put_codepoint(c.cp);
    sink.put_substitute(LineReport::Lack::byte, b);
}

}  // namespace

LineStatus read_line(char* buf, std::size_t size, LineReport* report) {
    const term::Terminal& t = term::terminal();
    screen::refresh();
    if (report != nullptr) *report = LineReport{};
    if (size == 0) return LineStatus::end;
    if (t.line_editing) {
        // The editor takes PC characters only, and no more than fit.
        const LineStatus status = edit_line(buf, size);
        if (report != nullptr && status == LineStatus::line) report->length = std::strlen(buf);
        return status;
    }

    LineSink sink{buf, size, 0, false, false, {}};
    bool any = false;
    // The terminal's own line input: its suspend key ends the line read, and
    // a stop's continue puts that back.
    term::enter_line_input();
    const int suspend = term::suspend_key();
    if (suspend >= 0) input::on_interrupted(term::resume_if_disturbed);
    for (;;) {
        const int c = input::get();
        if (c < 0) {
            // A read that failed ends the input there: a line it cut short
            // is no answer.
            if (input::error() != 0) any = false;
            break;
        }
        if (c == suspend) {
            // The line being typed is thrown away, as the terminal throws
            // it away for its own suspend key; the lines before it were
            // read, and those after it wait for the continue.
            sink = LineSink{buf, size, 0, false, false, {}};
            any = false;
            term::stop_job();
            term::resume_if_disturbed();
            continue;
        }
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
        take_character(t, sink, static_cast<std::uint8_t>(c));
    }
    if (suspend >= 0) {
        input::on_interrupted(nullptr);
        term::leave_raw();
    }
    if (!any) {
        // No line: the next output starts on a new line, as after Enter.
        screen::write("\r\n", 2);
        return LineStatus::end;
    }
    buf[sink.len] = '\0';

    if (t.stdin_echoes) {
        // The terminal echoed the line; its Enter left the cursor at the
        // start of the next line.
        if (!t.onlcr) screen::write("\r", 1);
        term::set_column(0);
    } else {
        // Nobody echoed: show the answer as if it had been typed.
        screen::write(buf, sink.len);
        screen::write("\r\n", 2);
    }
    if (report != nullptr) *report = sink.report;
    if (sink.lost) return LineStatus::truncated;
    return sink.approximate ? LineStatus::approximate : LineStatus::line;
}

}  // namespace vz::prompts
