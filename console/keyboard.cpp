// Single keystrokes as PC keyboard codes, and the keystrokes of line prompts.
//
// While a key is awaited the terminal is in raw mode. At start the terminal
// is asked, once, which keyboard protocol it speaks (kitty's CSI ? u, then
// xterm's modifyOtherKeys query CSI ? 4 m) and whether it shows direct
// colour (a 24-bit foreground set, then read back with DECRQSS DCS $ q m
// ST), on rxvt its cursor's colour (OSC 12 ; ? BEL, to give it back at the
// end), and then DA1 CSI c, whose answer ends the wait. With a keyboard
// protocol on, Ctrl+M, Ctrl+I and Ctrl+H arrive apart from Enter, Tab and
// Backspace.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/input_stream.hpp"
#include "console/key_decoder.hpp"
#include "console/key_source.hpp"
#include "console/screen_ops.hpp"
#include "console/terminal.hpp"
#include "console/vt_keyboard.hpp"

namespace vz {
namespace {

constexpr int kEscapeWaitMs = 40;      // after ESC: nothing more means the Esc key
constexpr int kProbeWaitMs = 500;      // the longest wait for the terminal's answer, once a run
constexpr int kLateReplyWaitMs = 500;  // at the end, for an answer still owed
constexpr char kKeyboardQuery[] = "\x1b[?u\x1b[?4m";
constexpr char kDirectColorQuery[] = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";
constexpr char kDeviceAttributesQuery[] = "\x1b[c";
constexpr char kCursorColorQuery[] = "\x1b]12;?\x07";
constexpr char kCursorColorReply[] = "\x1b]12;";
constexpr int kTimedOut = -1, kEnded = -2, kResumed = -3, kPasteBracket = -4, kResized = -5;
constexpr std::uint8_t kEsc = 0x1B;

std::uint8_t g_pending[kMaxKeySequence + 16];
std::size_t g_len = 0;

bool g_direct_color = false;  // the terminal showed a 24-bit colour back
bool g_kitty = false;         // the terminal speaks kitty's keyboard protocol
bool g_modkeys_on = false;    // the terminal confirmed modifyOtherKeys level 2
bool g_in_paste = false;      // between the brackets of a paste
bool g_keyboard_gone = false;
bool g_reply_owed = false;     // the start-up query's last answer has not come yet
char g_cursor_color[64] = "";  // the cursor's colour, as the terminal told it

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// One byte from the keyboard within wait_ms (-1: no limit). A wait without
// limit also returns kResumed after the program was stopped and continued,
// and kResized after the terminal's size changed; the signals' self-pipe
// wakes the wait for them.
int next_byte(const term::Terminal& t, int wait_ms) {
    if (!t.keyboard_is_tty) {
        if (!input::ready(wait_ms)) return kTimedOut;
        const int c = input::get();
        return c < 0 ? kEnded : c;
    }
    if (g_keyboard_gone) return kEnded;
    term::flush();  // what the user is to see before the wait
    pollfd p[2] = {{t.keyboard_fd, POLLIN, 0}, {term::wake_fd(), POLLIN, 0}};
    const long deadline = now_ms() + wait_ms;
    for (;;) {
        if (wait_ms < 0 && term::take_continued()) return kResumed;
        if (wait_ms < 0 && term::take_resized()) return kResized;
        const long left = wait_ms < 0 ? -1 : deadline - now_ms();
        const int r = ::poll(p, 2, wait_ms < 0 ? -1 : (left > 0 ? static_cast<int>(left) : 0));
        if (r < 0 && errno == EINTR) continue;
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

// After a stop: the modes back, and the prompt drawn again.
void resume_prompt() {
    term::resume_modes();
    screen::repaint_row(term::column());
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
    c.disambiguated = g_kitty || g_modkeys_on;
    return c;
}

// Takes in a terminal's answer; DA1, the answer that comes last, settles
// what the start-up query owed.
void note_reply(const DecodeResult& r) {
    if (r.reply == ReplyKind::paste_begin) g_in_paste = true;
    if (r.reply == ReplyKind::paste_end) g_in_paste = false;
    if (r.reply == ReplyKind::kitty_flags) g_kitty = true;
    if (r.reply == ReplyKind::modify_other_keys) g_modkeys_on = r.value >= 2;
    if (r.reply == ReplyKind::sgr_report) g_direct_color = r.value != 0;
    if (r.reply == ReplyKind::device_attributes) g_reply_owed = false;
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

// The length of an OSC answer (ESC ] ... BEL or ST) at the start of data: 0
// when data holds none, -1 when it is not complete yet. The cursor colour's
// is kept.
int take_osc_reply(const std::uint8_t* data, std::size_t len) {
    if (len < 2 || data[0] != kEsc || data[1] != ']') return 0;
    for (std::size_t i = 2; i < len; ++i) {
        const bool bel = data[i] == 0x07;
        const bool st = data[i] == kEsc && i + 1 < len && data[i + 1] == '\\';
        if (data[i] == kEsc && i + 1 == len) return -1;
        if (!bel && !st) continue;
        const std::size_t prefix = sizeof kCursorColorReply - 1;
        if (i > prefix && i - prefix < sizeof g_cursor_color &&
            std::memcmp(data, kCursorColorReply, prefix) == 0) {
            std::memcpy(g_cursor_color, data + prefix, i - prefix);
            g_cursor_color[i - prefix] = '\0';
        }
        return static_cast<int>(bel ? i + 1 : i + 2);
    }
    return len > kMaxKeySequence + 16 ? static_cast<int>(len) : -1;
}

// Takes the terminal's answers out of the pending bytes, up to one not
// complete yet; keys typed meanwhile stay pending, or are dropped with
// drop_keys.
void take_replies(const term::Terminal& t, bool drop_keys) {
    std::size_t offset = 0;
    while (offset < g_len) {
        const int osc = take_osc_reply(g_pending + offset, g_len - offset);
        if (osc < 0) break;
        std::size_t used = static_cast<std::size_t>(osc);
        bool reply = osc > 0;
        if (!reply) {
            const DecodeResult r =
                decode_key(g_pending + offset, g_len - offset, false, config_now(t));
            if (r.status == DecodeStatus::need_more) break;
            reply = r.status == DecodeStatus::reply;
            if (reply) note_reply(r);
            used = r.used;
        }
        if (reply || drop_keys)
            drop_front(offset, used);
        else
            offset += used;
    }
}

// Reads and takes in the terminal's answers for at most wait_ms, until DA1,
// the answer that comes last, is in.
void await_replies(const term::Terminal& t, int wait_ms, bool drop_keys) {
    const long deadline = now_ms() + wait_ms;
    for (;;) {
        take_replies(t, drop_keys);
        const long left = deadline - now_ms();
        if (!g_reply_owed || left <= 0) return;
        const int b = next_byte(t, static_cast<int>(left));
        if (b < 0 || !append(b)) return;
    }
}

// Asks the terminal which keyboard protocol it speaks, whether it shows
// direct colour, and (ask_cursor) its cursor's colour. Keys typed meanwhile
// stay pending; the answers are taken out.
void probe(const term::Terminal& t, bool ask_color, bool ask_cursor) {
    g_reply_owed = true;
    term::set_modify_other_keys(true);
    term::write_str(kKeyboardQuery);
    if (ask_color) term::write_str(kDirectColorQuery);
    if (ask_cursor) term::write_str(kCursorColorQuery);
    term::write_str(kDeviceAttributesQuery);
    term::flush();
    await_replies(t, kProbeWaitMs, false);
    term::set_modify_other_keys(false);
}

// The next key from the pending bytes and the keyboard; kResumed or kEnded
// when one of those came first (only when no byte is pending). A line
// prompt also hears of a paste's brackets (kPasteBracket), since the bytes
// after them are text.
int decode_next(const term::Terminal& t, bool line = false) {
    for (;;) {
        const DecoderConfig config = config_now(t);
        DecodeResult r;
        if (g_len > 0) r = decode_key(g_pending, g_len, false, config);
        if (g_len == 0 || r.status == DecodeStatus::need_more) {
            if (g_len < sizeof g_pending) {
                const int b = next_byte(t, g_len == 0 ? -1 : kEscapeWaitMs);
                if (b >= 0 && append(b)) continue;
                if (g_len == 0) return b == kResumed || b == kResized ? b : kEnded;
            }
            // Nothing more came in time, or input ended: decide now.
            r = decode_key(g_pending, g_len, true, config);
        }
        drop_front(0, r.used);
        if (r.status == DecodeStatus::key) return r.code;
        note_reply(r);  // a late answer to the probe, or a paste's bracket
        if (line && (r.reply == ReplyKind::paste_begin || r.reply == ReplyKind::paste_end))
            return kPasteBracket;
    }
}

// A character of more than one byte, from the pending bytes: its PC code, or
// -1 when it has none or its bytes are no UTF-8.
int take_utf8_character(const term::Terminal& t) {
    Utf8Decoder dec;
    std::size_t used = 0;
    for (;;) {
        if (used == g_len) {
            const int b = next_byte(t, kEscapeWaitMs);
            if (b < 0 || !append(b)) break;
        }
        const Utf8Decoder::Step step = dec.feed(g_pending[used++]);
        if (step == Utf8Decoder::Step::more) continue;
        if (step == Utf8Decoder::Step::invalid_retry) --used;  // that byte starts anew
        drop_front(0, used);
        if (step != Utf8Decoder::Step::done) return -1;
        const int pc = cp437_from_unicode(dec.cp);
        return pc > 0 ? pc : -1;
    }
    drop_front(0, used);
    return -1;
}

// The next key at the hot-key prompt: by its key code where the Linux
// console gives them (bytes typed ahead are still decoded as strings).
int next_hot_key(const term::Terminal& t) {
    if (g_len > 0 || !vt::key_codes_on()) return decode_next(t);
    for (;;) {
        const int b = next_byte(t, -1);
        if (b < 0) return b;
        KeyCode code = kKeyUnknown;
        if (vt::take_key_byte(static_cast<std::uint8_t>(b), code)) return code;
    }
}

}  // namespace

keys::Event keys::next_line_event() {
    using Kind = Event::Kind;
    const term::Terminal& t = term::terminal();
    for (;;) {
        if (g_len == 0) {
            const int b = next_byte(t, -1);
            if (b == kResumed) return {Kind::resumed};
            if (b == kResized) return {Kind::resized};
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
        if (code == kPasteBracket) continue;
        if (code == kResumed) return {Kind::resumed};
        if (code == kResized) return {Kind::resized};
        if (code == kEnded) return {Kind::ended};
        if (pasting) return {Kind::bad_character};  // an escape sequence pasted
        return {Kind::key, static_cast<KeyCode>(code)};
    }
}

// No stop while the terminal owes answers: they would reach the shell.
bool keys::start_up_query(bool ask_color, bool ask_cursor) {
    const term::Terminal& t = term::terminal();
    term::hold_stops(true);
    term::enter_raw(true);
    probe(t, ask_color, ask_cursor);
    term::leave_raw();
    term::hold_stops(false);
    hand_over_typeahead(t);
    return g_direct_color;
}

const char* keys::cursor_color() {
    return g_cursor_color[0] != '\0' ? g_cursor_color : nullptr;
}

void keys::settle_replies() {
    const term::Terminal& t = term::terminal();
    if (!g_reply_owed || !t.keyboard_is_tty || g_keyboard_gone || !term::in_foreground()) return;
    // Without echo, so the answer never shows; keys typed now are dropped
    // with it, as they were meant for this program.
    term::hold_stops(true);
    term::enter_raw(false);
    await_replies(t, kLateReplyWaitMs, true);
    term::leave_raw();
    term::hold_stops(false);
}

KeyCode read_key() {
    term::Terminal& t = term::terminal();
    term::settle_cursor();
    term::flush();
    if (!t.keyboard_is_tty) {
        const int code = decode_next(t);
        return code < 0 ? kKeyEnter : static_cast<KeyCode>(code);  // input ended: Enter
    }

    term::enter_raw(false);
    if (t.probe_keyboard) {
        if (g_kitty)
            term::set_kitty_pushed(true);
        else
            term::set_modify_other_keys(true);
    }
    int code = next_hot_key(t);
    while (code == kResumed || code == kResized) {
        if (code == kResumed) resume_prompt();
        code = next_hot_key(t);
    }
    vt::key_codes_off();
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    term::leave_raw();
    if (code < 0) return kKeyEnter;  // the terminal is gone
    hand_over_typeahead(t);
    return static_cast<KeyCode>(code);
}

}  // namespace vz
