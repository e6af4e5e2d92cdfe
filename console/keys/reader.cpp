// Single keystrokes as PC keyboard codes, and the keystrokes of line prompts.
//
// While a key is awaited the terminal is in raw mode. The answers to the
// start-up query (start_query.cpp) come in among the keys and are taken out
// here (answers.cpp). With a keyboard protocol on, Ctrl+M, Ctrl+I and
// Ctrl+H arrive apart from Enter, Tab and Backspace.
#include "console/keys/reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/io/input_stream.hpp"
#include "console/keys/answers.hpp"
#include "console/keys/hooks.hpp"
#include "console/pc/cp437.hpp"
#include "console/terminfo/terminfo.hpp"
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
constexpr int kMaxTermKeys = 60;  // the description's kf1 to kf60

struct Keyboard {
    std::uint8_t pending[kMaxKeySequence + 16];
    std::size_t len = 0;
    bool in_paste = false;  // between the brackets of a paste
    bool gone = false;      // the terminal hung up
    DecoderConfig config;   // the keyboard's forms, from the terminal's description
    TermKeyString term_keys[kMaxTermKeys];
    char term_key_bytes[kMaxTermKeys][32];
};
Keyboard g_kb;

// The PC code of function-key capability kfN, by the entry's convention.
KeyCode term_key_code(int n, bool f11_f20_are_shift) {
    if (n >= 1 && n <= 10) return function_key_code(n, KeyMod::plain);
    if (f11_f20_are_shift) {
        if (n >= 11 && n <= 20) return function_key_code(n - 10, KeyMod::shift);
        return kKeyUnknown;
    }
    if (n == 11) return kKeyF11;
    if (n == 12) return kKeyF12;
    if (n >= 13 && n <= 22) return function_key_code(n - 12, KeyMod::shift);
    if (n >= 25 && n <= 34) return function_key_code(n - 24, KeyMod::ctrl);
    if (n >= 49 && n <= 58) return function_key_code(n - 48, KeyMod::alt);
    return kKeyUnknown;
}

// The function keys' strings of the loaded description.
void read_key_strings(DecoderConfig& c) {
    const char* kf11 = terminfo::str("kf11");
    const char* kf13 = terminfo::str("kf13");
    const char* term = std::getenv("TERM");
    const bool linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    // linux and rxvt entries give Shift+F1-F10 as kf11-kf20; xterm-like ones
    // as kf13-kf24, with modifier parameters.
    c.f11_f20_are_shift =
        linux_console || (kf11 != nullptr && kf13 != nullptr && std::strchr(kf13, ';') == nullptr);
    std::size_t count = 0;
    for (int n = 1; n <= kMaxTermKeys; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", n);
        const char* s = terminfo::str(name);
        if (s == nullptr || std::strlen(s) >= sizeof g_kb.term_key_bytes[0]) continue;
        std::strcpy(g_kb.term_key_bytes[count], s);
        g_kb.term_keys[count] = {g_kb.term_key_bytes[count], term_key_code(n, c.f11_f20_are_shift)};
        ++count;
    }
    c.term_keys = g_kb.term_keys;
    c.term_key_count = count;
}

}  // namespace

void open() {
    const term::Terminal& t = term::terminal();
    g_kb.config.utf8 = t.utf8;
    if (t.description == Description::entry) read_key_strings(g_kb.config);
}

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

std::uint8_t* pending() {
    return g_kb.pending;
}

std::size_t pending_length() {
    return g_kb.len;
}

bool keyboard_gone() {
    return g_kb.gone;
}

// One byte from the keyboard within wait_ms (-1: no limit). While a wait
// without limit goes on, a terminal disturbed meanwhile (a stop and a
// continue) has its modes put back and the screen is painted again, as
// after a resize; the signals' self-pipe wakes the wait for them.
int next_byte(int wait_ms) {
    const term::Terminal& t = term::terminal();
    if (!t.keyboard_is_tty) {
        if (!input::ready(wait_ms)) return kTimedOut;
        const int c = input::get();
        return c < 0 ? kEnded : c;
    }
    if (g_kb.gone) return kEnded;
    pollfd p[2] = {{t.keyboard_fd, POLLIN, 0}, {term::wake_fd(), POLLIN, 0}};
    const long deadline = now_ms() + wait_ms;
    for (;;) {
        term::watch_guardian();
        if (wait_ms < 0) {
            term::resume_if_disturbed();
            if (g_hooks.before_wait != nullptr) g_hooks.before_wait();
            term::flush();  // what the user is to see before the wait
            term::guard_terminal();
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
    g_kb.gone = true;  // the terminal hung up
    return kEnded;
}

void drop_front(std::size_t offset, std::size_t n) {
    std::memmove(g_kb.pending + offset, g_kb.pending + offset + n, g_kb.len - offset - n);
    g_kb.len -= n;
}

bool append(int b) {
    if (g_kb.len >= sizeof g_kb.pending) return false;
    g_kb.pending[g_kb.len++] = static_cast<std::uint8_t>(b);
    return true;
}

DecoderConfig config_now() {
    DecoderConfig c = g_kb.config;
    std::size_t keymap_count = 0;
    if (const TermKeyString* keymap = vt::keymap_strings(keymap_count)) {
        c.term_keys = keymap;
        c.term_key_count = keymap_count;
    }
    // Only while the mode that tells them apart is on (at the hot-key prompt).
    c.disambiguated = (kitty_protocol() && term::kitty_pushed()) ||
                      (modify_other_keys_level2() && term::modify_other_keys_on());
    return c;
}

// Bytes typed ahead belong to the next line prompt: the line editor takes
// them from the pending bytes; the terminal's own line input needs them back
// in standard input.
void hand_over_typeahead() {
    const term::Terminal& t = term::terminal();
    if (!t.stdin_echoes || t.line_editing || g_kb.len == 0) return;
    for (std::size_t i = 0; i < g_kb.len; ++i)
        if (g_kb.pending[i] == '\r') g_kb.pending[i] = '\n';  // as the tty's ICRNL would have
    input::unget(g_kb.pending, g_kb.len);
    g_kb.len = 0;
}

namespace {

// Takes in a terminal's answer: a paste's brackets here, the start-up
// query's in its own file.
void note_reply(const DecodeResult& r) {
    if (r.reply == ReplyKind::paste_begin) g_kb.in_paste = true;
    if (r.reply == ReplyKind::paste_end) g_kb.in_paste = false;
    take_answer(r);
}

// The next key from the pending bytes and the keyboard; kEnded when input
// ended first (only when no byte is pending). A line prompt hears of a
// paste's brackets and of a terminal's answer (kNotAKey), since the bytes
// after them are text.
int decode_next(bool line = false) {
    for (;;) {
        const DecoderConfig config = config_now();
        const int osc =
            g_kb.len > 0 && answers_owed() ? take_osc_answer(g_kb.pending, g_kb.len) : 0;
        if (osc > 0) {  // a late answer to the cursor colour's question
            drop_front(0, static_cast<std::size_t>(osc));
            if (line) return kNotAKey;
            continue;
        }
        DecodeResult r;
        if (g_kb.len > 0 && osc == 0) r = decode_key(g_kb.pending, g_kb.len, false, config);
        if (osc < 0) r.status = DecodeStatus::need_more;
        if (g_kb.len == 0 || r.status == DecodeStatus::need_more) {
            if (g_kb.len < sizeof g_kb.pending) {
                const int b = next_byte(g_kb.len == 0 ? -1 : kEscapeWaitMs);
                if (b >= 0 && append(b)) continue;
                if (g_kb.len == 0) return kEnded;
            }
            // Nothing more came in time, or input ended: decide now.
            r = decode_key(g_kb.pending, g_kb.len, true, config);
        }
        drop_front(0, r.used);
        if (r.status == DecodeStatus::key) return vt::key_as_held(r.code);
        note_reply(r);  // an answer to the start-up query, or a paste's bracket
        if (line) return kNotAKey;
    }
}

// A character of more than one byte, from the pending bytes: its PC code, or
// -1 when it has none or its bytes are no UTF-8.
int take_utf8_character() {
    for (;;) {
        const Utf8Char c = first_utf8_char(g_kb.pending, g_kb.len);
        if (c.kind == Utf8Char::Kind::unfinished) {
            const int b = next_byte(kEscapeWaitMs);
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
int next_hot_key() {
    for (;;) {
        if (g_kb.len > 0 || !vt::key_codes_on()) return decode_next();
        const int b = next_byte(-1);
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
KeyCode key_from_line(KeyCode (*by_name)(const char*)) {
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
        const DecodeResult r = decode_key(&b, 1, true, g_kb.config);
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
        if (g_kb.len == 0) {
            const int b = next_byte(-1);
            if (b < 0) return {Kind::ended};
            append(b);
        }
        const std::uint8_t b = g_kb.pending[0];
        if (b == term::suspend_key() && !g_kb.in_paste) {
            drop_front(0, 1);
            return {Kind::suspend};
        }
        if (b >= 0x20 && b < 0x7F) {
            drop_front(0, 1);
            return {Kind::character, kKeyUnknown, b};
        }
        if (b >= 0x80) {
            if (!t.utf8) {
                drop_front(0, 1);
                return {Kind::character, kKeyUnknown, b};
            }
            const int pc = take_utf8_character();
            if (pc < 0) return {Kind::bad_character};
            return {Kind::character, kKeyUnknown, static_cast<std::uint8_t>(pc)};
        }
        if (g_kb.in_paste && b != kEsc) {
            // A pasted line end ends the line; CR LF counts as one.
            drop_front(0, 1);
            if (b == '\r' && g_kb.len == 0) {
                const int next = next_byte(0);  // only a byte already sent
                if (next >= 0) append(next);
            }
            if (b == '\r' && g_kb.len > 0 && g_kb.pending[0] == '\n') drop_front(0, 1);
            if (b == '\r' || b == '\n') return {Kind::key, kKeyEnter};
            return {Kind::bad_character};
        }
        const bool pasting = g_kb.in_paste;
        const int code = decode_next(true);
        if (code == kNotAKey) continue;
        if (code == kEnded) return {Kind::ended};
        if (pasting) return {Kind::bad_character};  // an escape sequence pasted
        return {Kind::key, static_cast<KeyCode>(code)};
    }
}

KeyCode read_hot_key(KeyCode (*by_name)(const char* name)) {
    const term::Terminal& t = term::terminal();
    if (!t.keyboard_is_tty) return key_from_line(by_name);

    term::enter_raw(false);
    // The terminal's keyboard modes only with a guardian, which gives them
    // back at a stop or a death no handler sees.
    if (t.probe_keyboard && term::guard_terminal()) {
        if (kitty_protocol())
            term::set_kitty_pushed(true);
        else
            term::set_modify_other_keys(true);
    }
    const int code = next_hot_key();
    vt::key_codes_off();
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    // Back to a line prompt's raw mode where the program edits the lines,
    // as after every answer (edit_line); else the tty's own line input.
    if (t.line_editing)
        term::enter_raw(true);
    else
        term::leave_raw();
    if (code < 0) return kKeyEnter;  // the terminal is gone
    hand_over_typeahead();
    return static_cast<KeyCode>(code);
}

}  // namespace vz::keys
