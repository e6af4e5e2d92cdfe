// Single keystrokes as PC keyboard codes, and the keystrokes of line prompts.
//
// While a key is awaited the terminal is in raw mode. The answers to the
// start-up query (start_query.cpp) come in among the keys and are taken out
// here. With a keyboard protocol on, Ctrl+M, Ctrl+I and Ctrl+H arrive apart
// from Enter, Tab and Backspace.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/console.hpp"
#include "console/pc/cp437.hpp"
#include "console/io/input_stream.hpp"
#include "console/keys/decoder.hpp"
#include "console/keys/reader.hpp"
#include "console/keys/start_query.hpp"
#include "console/screen/screen.hpp"
#include "console/screen/view.hpp"
#include "console/tty/tty.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::keys {
namespace {

constexpr int kEscapeWaitMs = 40;  // after ESC: nothing more means the Esc key
constexpr int kNotAKey = -4;
constexpr std::uint8_t kEsc = 0x1B;
// A hot key's line from a pipe or a file: the longest key name ("Shift F10")
// and its NUL, with room to spare; a longer line names no key.
constexpr std::size_t kKeyLineSize = 16;

std::uint8_t g_pending[kMaxKeySequence + 16];
std::size_t g_len = 0;

bool g_in_paste = false;  // between the brackets of a paste
bool g_keyboard_gone = false;
}  // namespace

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

std::uint8_t* pending() {
    return g_pending;
}

std::size_t pending_length() {
    return g_len;
}

bool keyboard_gone() {
    return g_keyboard_gone;
}

// One byte from the keyboard within wait_ms (-1: no limit). While a wait
// without limit goes on, a continue after a stop puts the terminal's modes
// back and a resize is noted, and the screen is painted again; the signals'
// self-pipe wakes the wait for them.
int next_byte(const term::Terminal& t, int wait_ms) {
    if (!t.keyboard_is_tty) {
        if (!input::ready(wait_ms)) return kTimedOut;
        const int c = input::get();
        return c < 0 ? kEnded : c;
    }
    if (g_keyboard_gone) return kEnded;
    pollfd p[2] = {{t.keyboard_fd, POLLIN, 0}, {term::wake_fd(), POLLIN, 0}};
    const long deadline = now_ms() + wait_ms;
    for (;;) {
        if (wait_ms < 0) {
            if (term::take_continued()) {
                term::resume_modes();
                // Stops and continues while it waited for the foreground are
                // covered by this one repaint.
                term::take_continued();
                view::continued();
            }
            if (term::take_resized()) view::resized();
            screen::refresh();  // what the user is to see before the wait
        } else {
            term::flush();
        }
        const long now = now_ms();
        long timeout = wait_ms < 0 ? -1 : std::max(0L, deadline - now);
        bool for_answers = false;  // the wait ends when the answers are given up on
        const long answers_due = answers_deadline();
        if (answers_due >= 0) {
            if (now >= answers_due) {
                answers_settled();
            } else if (timeout < 0 || answers_due - now < timeout) {
                timeout = answers_due - now;
                for_answers = true;
            }
        }
        const int r = ::poll(p, 2, static_cast<int>(timeout));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 && for_answers) continue;
        if (r == 0) return kTimedOut;
        if (r < 0) break;
        if (p[1].revents & POLLIN) term::drain_wake();
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::uint8_t b = 0;
        const ssize_t n = ::read(t.keyboard_fd, &b, 1);
        if (n == 1) return b;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;
    }
    g_keyboard_gone = true;  // the terminal hung up
    return kEnded;
}

void drop_front(std::size_t offset, std::size_t n) {
    std::memmove(g_pending + offset, g_pending + offset + n, g_len - offset - n);
    g_len -= n;
}

bool append(int b) {
    if (g_len >= sizeof g_pending) return false;
    g_pending[g_len++] = static_cast<std::uint8_t>(b);
    return true;
}

DecoderConfig config_now(const term::Terminal& t) {
    DecoderConfig c = t.keys;
    c.disambiguated = kitty_protocol() || modify_other_keys_level2();
    return c;
}

// Bytes typed ahead belong to the next line prompt: the line editor takes
// them from the pending bytes; the terminal's own line input needs them back
// in standard input.
void hand_over_typeahead(const term::Terminal& t) {
    if (!t.stdin_echoes || t.line_editing || g_len == 0) return;
    for (std::size_t i = 0; i < g_len; ++i)
        if (g_pending[i] == '\r') g_pending[i] = '\n';  // as the tty's ICRNL would have
    input::unget(g_pending, g_len);
    g_len = 0;
}

namespace {

// Takes in a terminal's answer: a paste's brackets here, the start-up
// query's in its own file.
void note_reply(const DecodeResult& r) {
    if (r.reply == ReplyKind::paste_begin) g_in_paste = true;
    if (r.reply == ReplyKind::paste_end) g_in_paste = false;
    take_answer(r);
}

// The next key from the pending bytes and the keyboard; kEnded when input
// ended first (only when no byte is pending). A line prompt hears of a
// paste's brackets and of a terminal's answer (kNotAKey), since the bytes
// after them are text.
int decode_next(const term::Terminal& t, bool line = false) {
    for (;;) {
        const DecoderConfig config = config_now(t);
        const int osc = g_len > 0 && answers_owed() ? take_osc_answer(g_pending, g_len) : 0;
        if (osc > 0) {  // a late answer to the cursor colour's question
            drop_front(0, static_cast<std::size_t>(osc));
            if (line) return kNotAKey;
            continue;
        }
        DecodeResult r;
        if (g_len > 0 && osc == 0) r = decode_key(g_pending, g_len, false, config);
        if (osc < 0) r.status = DecodeStatus::need_more;
        if (g_len == 0 || r.status == DecodeStatus::need_more) {
            if (g_len < sizeof g_pending) {
                const int b = next_byte(t, g_len == 0 ? -1 : kEscapeWaitMs);
                if (b >= 0 && append(b)) continue;
                if (g_len == 0) return kEnded;
            }
            // Nothing more came in time, or input ended: decide now.
            r = decode_key(g_pending, g_len, true, config);
        }
        drop_front(0, r.used);
        if (r.status == DecodeStatus::key) return vt::key_as_held(r.code);
        note_reply(r);  // an answer to the start-up query, or a paste's bracket
        if (line) return kNotAKey;
    }
}

// A character of more than one byte, from the pending bytes: its PC code, or
// -1 when it has none or its bytes are no UTF-8.
int take_utf8_character(const term::Terminal& t) {
    for (;;) {
        const Utf8Char c = first_utf8_char(g_pending, g_len);
        if (c.kind == Utf8Char::Kind::unfinished) {
            const int b = next_byte(t, kEscapeWaitMs);
            if (b >= 0 && append(b)) continue;
        }
        drop_front(0, c.used);
        const int pc = pc_code(c);
        return pc > 0 ? pc : -1;
    }
}

// The next key at the hot-key prompt: by its key code where the Linux
// console gives them. Bytes typed ahead, and those read after a stop gave
// the keyboard its own mode back, are decoded as strings.
int next_hot_key(const term::Terminal& t) {
    for (;;) {
        if (g_len > 0 || !vt::key_codes_on()) return decode_next(t);
        const int b = next_byte(t, -1);
        if (b < 0) return b;
        if (!vt::key_codes_active()) {
            append(b);
            continue;
        }
        KeyCode code = kKeyUnknown;
        if (vt::take_key_byte(static_cast<std::uint8_t>(b), code)) return code;
    }
}

// A key from a pipe or a file, where no keystroke can be told apart from
// the line end that follows it: the whole line names the key. The line is
// read to its end whatever its length (and CR LF ends it as LF does), so
// nothing of it is left for the next prompt.
KeyCode key_from_line(const term::Terminal& t, KeyByName by_name) {
    char line[kKeyLineSize];
    std::size_t len = 0, total = 0;
    int c = input::get();
    if (c < 0) return kKeyEnter;  // input ended: as Enter, the key kept
    for (; c >= 0 && c != '\n'; c = input::get()) {
        if (len + 1 < sizeof line) line[len++] = static_cast<char>(c);
        ++total;
    }
    if (c == '\n' && len > 0 && len == total && line[len - 1] == '\r') {
        --len;
        --total;
    }
    line[len] = '\0';
    if (total == 0) return kKeyEnter;
    if (total == 1) {
        // The key whose keystroke sends this byte, as the decoder reads it
        // from a keyboard that cannot tell Ctrl+M, Ctrl+I or Ctrl+H apart.
        const auto b = static_cast<std::uint8_t>(line[0]);
        const DecodeResult r = decode_key(&b, 1, true, t.keys);
        return r.status == DecodeStatus::key ? r.code : kKeyUnknown;
    }
    if (total != len || by_name == nullptr || std::memchr(line, '\0', len) != nullptr)
        return kKeyUnknown;
    return by_name(line);
}

}  // namespace

Event next_line_event() {
    using Kind = Event::Kind;
    const term::Terminal& t = term::terminal();
    for (;;) {
        if (g_len == 0) {
            const int b = next_byte(t, -1);
            if (b < 0) return {Kind::ended};
            append(b);
        }
        const std::uint8_t b = g_pending[0];
        if (b >= 0x20 && b < 0x7F) {
            drop_front(0, 1);
            return {Kind::character, kKeyUnknown, b};
        }
        if (b >= 0x80) {
            if (!t.utf8) {
                drop_front(0, 1);
                return {Kind::character, kKeyUnknown, b};
            }
            const int pc = take_utf8_character(t);
            if (pc < 0) return {Kind::bad_character};
            return {Kind::character, kKeyUnknown, static_cast<std::uint8_t>(pc)};
        }
        if (g_in_paste && b != kEsc) {
            // A pasted line end ends the line; CR LF counts as one.
            drop_front(0, 1);
            if (b == '\r' && g_len == 0) {
                const int next = next_byte(t, 0);  // only a byte already sent
                if (next >= 0) append(next);
            }
            if (b == '\r' && g_len > 0 && g_pending[0] == '\n') drop_front(0, 1);
            if (b == '\r' || b == '\n') return {Kind::key, kKeyEnter};
            return {Kind::bad_character};
        }
        const bool pasting = g_in_paste;
        const int code = decode_next(t, true);
        if (code == kNotAKey) continue;
        if (code == kEnded) return {Kind::ended};
        if (pasting) return {Kind::bad_character};  // an escape sequence pasted
        return {Kind::key, static_cast<KeyCode>(code)};
    }
}

}  // namespace vz::keys

namespace vz {

using keys::kEnded;

KeyCode read_key(KeyByName by_name) {
    term::Terminal& t = term::terminal();
    screen::refresh();
    if (!t.keyboard_is_tty) return keys::key_from_line(t, by_name);

    term::enter_raw(false);
    if (t.probe_keyboard) {
        if (keys::kitty_protocol())
            term::set_kitty_pushed(true);
        else
            term::set_modify_other_keys(true);
    }
    const int code = keys::next_hot_key(t);
    vt::key_codes_off();
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    term::leave_raw();
    if (code < 0) return kKeyEnter;  // the terminal is gone
    keys::hand_over_typeahead(t);
    return static_cast<KeyCode>(code);
}

}  // namespace vz
