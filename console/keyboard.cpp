// Single keystrokes as PC keyboard codes, and the keystrokes of line prompts.
//
// While a key is awaited the terminal is in raw mode. At start the terminal
// is asked, once, which keyboard protocol it speaks (kitty's CSI ? u, then
// xterm's modifyOtherKeys query CSI ? 4 m) and whether it shows direct
// colour (a 24-bit foreground set, then read back with DECRQSS DCS $ q m
// ST), on rxvt its cursor's colour (OSC 12 ; ? BEL) and on xterm its
// cursor's style (DCS $ q SP q ST), to give them back at the end, and then
// DA1 CSI c, whose answer comes last. With a keyboard
// protocol on, Ctrl+M, Ctrl+I and Ctrl+H arrive apart from Enter, Tab and
// Backspace.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/input_stream.hpp"
#include "console/key_decoder.hpp"
#include "console/key_source.hpp"
#include "console/screen_ops.hpp"
#include "console/screen_view.hpp"
#include "console/terminal.hpp"

namespace vz {
namespace {

constexpr int kEscapeWaitMs = 40;      // after ESC: nothing more means the Esc key
constexpr int kProbeWaitMs = 500;      // the longest wait for the terminal's answer, once a run
constexpr int kLateReplyWaitMs = 500;  // at the end, for an answer still owed
constexpr char kKeyboardQuery[] = "\x1b[?u\x1b[?4m";
constexpr char kDirectColorQuery[] = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";
constexpr char kDeviceAttributesQuery[] = "\x1b[c";
constexpr char kCursorColorQuery[] = "\x1b]12;?\x07";
constexpr char kCursorStyleQuery[] = "\x1bP$q q\x1b\\";
constexpr char kCursorColorReply[] = "\x1b]12;";
constexpr int kTimedOut = -1, kEnded = -2, kNotAKey = -4;
constexpr std::uint8_t kEsc = 0x1B;

std::uint8_t g_pending[kMaxKeySequence + 16];
std::size_t g_len = 0;

bool g_direct_color = false;  // the terminal showed a 24-bit colour back
bool g_kitty = false;         // the terminal speaks kitty's keyboard protocol
bool g_modkeys_on = false;    // the terminal confirmed modifyOtherKeys level 2
bool g_in_paste = false;      // between the brackets of a paste
bool g_keyboard_gone = false;
bool g_reply_owed = false;     // the start-up query's last answer has not come yet
bool g_asked_color = false;    // the query asked whether 24-bit colour shows
// While the answers are awaited (until the last comes, or for kProbeWaitMs
// at most) the terminal stays raw, so that none is echoed, and stops wait,
// so that none reaches the shell.
bool g_holding = false;
long g_reply_deadline = 0;
char g_cursor_color[64] = "";  // the cursor's colour, as the terminal told it

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The start-up query's answers are in, or no longer awaited: the terminal's
// modes and stops go back to what the reads want.
void answers_settled() {
    if (!g_holding) return;
    g_holding = false;
    term::hold_raw(false);
    term::hold_stops(false);
    term::cursor_style_told(-1);  // when it did not say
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
        if (g_holding) {
            if (now >= g_reply_deadline) {
                answers_settled();
            } else if (timeout < 0 || g_reply_deadline - now < timeout) {
                timeout = g_reply_deadline - now;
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
    if (r.reply == ReplyKind::cursor_style) term::cursor_style_told(r.value);
    if (r.reply == ReplyKind::device_attributes) {
        g_reply_owed = false;
        answers_settled();
    }
    // The exact palette, shown back after the first prompt was drawn:
    // everything is painted again in it.
    term::Terminal& t = term::terminal();
    if (g_asked_color && g_direct_color && !t.colors.truecolor) {
        t.colors.truecolor = true;
        view::recolored();
    }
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
void send_query(bool ask_color, bool ask_cursor) {
    g_reply_owed = true;
    term::set_modify_other_keys(true);
    term::write_str(kKeyboardQuery);
    if (ask_color) term::write_str(kDirectColorQuery);
    if (ask_cursor) term::write_str(kCursorColorQuery);
    if (term::terminal().ask_cursor_style) term::write_str(kCursorStyleQuery);
    term::write_str(kDeviceAttributesQuery);
    term::set_modify_other_keys(false);
}

void probe(const term::Terminal& t, bool ask_color, bool ask_cursor) {
    send_query(ask_color, ask_cursor);
    await_replies(t, kProbeWaitMs, false);
}

// The next key from the pending bytes and the keyboard; kEnded when input
// ended first (only when no byte is pending). A line
// prompt hears of a paste's brackets and of a terminal's answer (kNotAKey),
// since the bytes
// after them are text.
int decode_next(const term::Terminal& t, bool line = false) {
    for (;;) {
        const DecoderConfig config = config_now(t);
        const int osc = g_len > 0 && g_reply_owed ? take_osc_reply(g_pending, g_len) : 0;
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
        if (r.status == DecodeStatus::key) return r.code;
        note_reply(r);  // an answer to the start-up query, or a paste's bracket
        if (line) return kNotAKey;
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

}  // namespace

keys::Event keys::next_line_event() {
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

// No stop while the terminal owes answers: they would reach the shell.
bool keys::start_up_query(bool ask_color, bool ask_cursor) {
    const term::Terminal& t = term::terminal();
    g_asked_color = ask_color;
    term::hold_stops(true);
    term::enter_raw(true);
    if (ask_color || ask_cursor || !t.line_editing) {
        // The colours of every cell hang on the answer (drawn before it, the
        // screen would flash in two palettes), and the cursor's colour is
        // needed before it is set; the tty's own line input cannot read in
        // raw mode, and lines from elsewhere leave the terminal unread until
        // the hot key: the answers are awaited here.
        probe(t, ask_color, ask_cursor);
        term::cursor_style_told(-1);  // when it did not say
        term::leave_raw();
        term::hold_stops(false);
        hand_over_typeahead(t);
        return g_direct_color;
    }
    g_holding = true;
    g_reply_deadline = now_ms() + kProbeWaitMs;
    term::hold_raw(true);
    send_query(ask_color, false);
    return false;
}

const char* keys::cursor_color() {
    return g_cursor_color[0] != '\0' ? g_cursor_color : nullptr;
}

void keys::settle_replies() {
    const term::Terminal& t = term::terminal();
    if (g_reply_owed && t.keyboard_is_tty && !g_keyboard_gone && term::in_foreground()) {
        // Without echo, so the answer never shows; keys typed now are
        // dropped with it, as they were meant for this program. Once only:
        // an answer not come by then is not waited for again.
        term::hold_stops(true);
        term::enter_raw(false);
        await_replies(t, kLateReplyWaitMs, true);
        g_reply_owed = false;
        term::hold_stops(false);
    }
    answers_settled();
    term::leave_raw();
}

KeyCode read_key() {
    term::Terminal& t = term::terminal();
    screen::refresh();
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
    const int code = decode_next(t);
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    term::leave_raw();
    if (code < 0) return kKeyEnter;  // the terminal is gone
    hand_over_typeahead(t);
    return static_cast<KeyCode>(code);
}

}  // namespace vz
