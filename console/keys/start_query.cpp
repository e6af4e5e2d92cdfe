// The start-up query: once at start the terminal is asked which keyboard
// protocol it speaks (kitty's CSI ? u, then xterm's modifyOtherKeys query
// CSI ? 4 m), whether it shows direct colour (a 24-bit foreground set, then
// read back with DECRQSS DCS $ q m ST), on rxvt its cursor's colour
// (OSC 12 ; ? BEL) and on xterm its cursor's style (DCS $ q SP q ST), to give
// them back at the end, and then DA1 CSI c, whose answer comes last. Where
// the line prompts read this terminal, nothing waits for the answers: the
// title and the first prompt are drawn at once in the colours the
// description promises, and the answers are taken in among the keys
// (keyboard.cpp) whenever they come; a 24-bit colour shown back repaints the
// screen in the exact palette. Elsewhere they are awaited here.
#include <cstring>

#include "console/keys/reader.hpp"
#include "console/keys/start_query.hpp"
#include "console/screen/view.hpp"
#include "console/tty/tty.hpp"

namespace vz::keys {
namespace {

constexpr int kProbeWaitMs = 500;      // the longest wait for the terminal's answer, once a run
constexpr int kLateReplyWaitMs = 500;  // at the end, for an answer still owed
constexpr char kKeyboardQuery[] = "\x1b[?u\x1b[?4m";
constexpr char kDirectColorQuery[] = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";
constexpr char kDeviceAttributesQuery[] = "\x1b[c";
constexpr char kCursorColorQuery[] = "\x1b]12;?\x07";
constexpr char kCursorStyleQuery[] = "\x1bP$q q\x1b\\";
constexpr std::uint8_t kEsc = 0x1B;
constexpr char kCursorColorReply[] = "\x1b]12;";

bool g_direct_color = false;  // the terminal showed a 24-bit colour back
bool g_kitty = false;         // the terminal speaks kitty's keyboard protocol
bool g_modkeys_on = false;    // the terminal confirmed modifyOtherKeys level 2
bool g_reply_owed = false;    // the start-up query's last answer has not come yet
bool g_asked_color = false;   // the query asked whether 24-bit colour shows
// While the answers are awaited (until the last comes, or for kProbeWaitMs
// at most) the terminal stays raw, so that none is echoed, and stops wait,
// so that none reaches the shell.
bool g_holding = false;
long g_reply_deadline = 0;
char g_cursor_color[64] = "";  // the cursor's colour, as the terminal told it

// Takes the terminal's answers out of the pending bytes, up to one not
// complete yet; keys typed meanwhile stay pending, or are dropped with
// drop_keys.
void take_replies(const term::Terminal& t, bool drop_keys) {
    std::size_t offset = 0;
    while (offset < pending_length()) {
        const int osc = take_osc_answer(pending() + offset, pending_length() - offset);
        if (osc < 0) break;
        std::size_t used = static_cast<std::size_t>(osc);
        bool reply = osc > 0;
        if (!reply) {
            const DecodeResult r =
                decode_key(pending() + offset, pending_length() - offset, false, config_now(t));
            if (r.status == DecodeStatus::need_more) break;
            reply = r.status == DecodeStatus::reply;
            if (reply) keys::take_answer(r);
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
    if (term::terminal().style_asked) term::write_str(kCursorStyleQuery);
    term::write_str(kDeviceAttributesQuery);
    term::set_modify_other_keys(false);
}

void probe(const term::Terminal& t, bool ask_color, bool ask_cursor) {
    send_query(ask_color, ask_cursor);
    await_replies(t, kProbeWaitMs, false);
}

}  // namespace

// The start-up query's answers are in, or no longer awaited: the terminal's
// modes and stops go back to what the reads want.
void answers_settled() {
    if (!g_holding) return;
    g_holding = false;
    term::hold_raw(false);
    term::hold_stops(false);
    term::cursor_style_told(-1);  // when it did not say
}

void take_answer(const DecodeResult& r) {
    if (r.reply == ReplyKind::kitty_flags) g_kitty = true;
    if (r.reply == ReplyKind::modify_other_keys) g_modkeys_on = r.value >= 2;
    if (r.reply == ReplyKind::sgr_report) g_direct_color = r.value != 0;
    if (r.reply == ReplyKind::cursor_style) term::cursor_style_told(r.value);
    if (r.reply == ReplyKind::device_attributes) {
        g_reply_owed = false;
        term::cursor_color_told(nullptr);  // nothing more will tell it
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

// The length of an OSC answer (ESC ] ... BEL or ST) at the start of data: 0
// when data holds none, -1 when it is not complete yet. The cursor colour's
// is kept.
int take_osc_answer(const std::uint8_t* data, std::size_t len) {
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
            term::cursor_color_told(g_cursor_color);
        }
        return static_cast<int>(bel ? i + 1 : i + 2);
    }
    return len > kMaxKeySequence + 16 ? static_cast<int>(len) : -1;
}

bool answers_owed() {
    return g_reply_owed;
}

long answers_deadline() {
    return g_holding ? g_reply_deadline : -1;
}

bool kitty_protocol() {
    return g_kitty;
}

bool modify_other_keys_level2() {
    return g_modkeys_on;
}

// No stop while the terminal owes answers: they would reach the shell.
bool start_up_query(bool ask_color, bool ask_cursor) {
    const term::Terminal& t = term::terminal();
    g_asked_color = ask_color;
    term::hold_stops(true);
    term::enter_raw(true);
    if (!t.line_editing) {
        // The tty's own line input cannot read in raw mode, and lines from
        // elsewhere leave the terminal unread until the hot key: the answers
        // are awaited here.
        probe(t, ask_color, ask_cursor);
        term::cursor_style_told(-1);  // when it did not say
        term::leave_raw();
        term::hold_stops(false);
        hand_over_typeahead(t);
        return g_direct_color;
    }
    // The reads take the answers in among the keys; the terminal stays raw
    // and stops wait until the last has come, or kProbeWaitMs at most.
    g_holding = true;
    g_reply_deadline = now_ms() + kProbeWaitMs;
    term::hold_raw(true);
    send_query(ask_color, ask_cursor);
    return false;
}

const char* cursor_color() {
    return g_cursor_color[0] != '\0' ? g_cursor_color : nullptr;
}

void settle_replies() {
    const term::Terminal& t = term::terminal();
    if (g_reply_owed && t.keyboard_is_tty && !keyboard_gone() && term::in_foreground()) {
        // Without echo, so the answer never shows; keys typed now are
        // dropped with it, as they were meant for this program. Once only:
        // an answer not come by then is not waited for again.
        term::hold_stops(true);
        term::enter_raw(false);
        await_replies(t, kLateReplyWaitMs, true);
        g_reply_owed = false;
        term::cursor_color_told(nullptr);
        term::hold_stops(false);
    }
    answers_settled();
    term::leave_raw();
}

}  // namespace vz::keys
