// The start-up query: the terminal is asked which keyboard protocol it
// speaks (kitty's CSI ? u, then xterm's modifyOtherKeys query CSI ? 4 m),
// whether it shows direct colour (a 24-bit foreground set, then read back
// with DECRQSS DCS $ q m ST), on rxvt its cursor's colour (OSC 12 ; ? BEL)
// and on xterm its cursor's style (DCS $ q SP q ST), to give them back at
// the end, and then DA1 CSI c, whose answer comes last. Where the line
// prompts read this terminal, nothing waits for the answers: the title and
// the first prompt are drawn at once in the colours the description
// promises, and the answers are taken in among the keys (reader.cpp)
// whenever they come. Elsewhere they are awaited here.
#include "console/keys/start_query.hpp"

#include <algorithm>

#include "console/keys/answers.hpp"
#include "console/keys/reader.hpp"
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

// Takes the terminal's answers out of the pending bytes, up to one not
// complete yet; keys typed meanwhile stay pending, or are dropped with
// drop_keys.
void take_replies(bool drop_keys) {
    std::size_t offset = 0;
    while (offset < pending_length()) {
        const int osc = take_osc_answer(pending() + offset, pending_length() - offset);
        if (osc < 0) break;
        std::size_t used = static_cast<std::size_t>(osc);
        bool reply = osc > 0;
        if (!reply) {
            const DecodeResult r =
                decode_key(pending() + offset, pending_length() - offset, false, config_now());
            if (r.status == DecodeStatus::need_more) break;
            reply = r.status == DecodeStatus::reply;
            if (reply) take_answer(r);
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
void await_replies(int wait_ms, bool drop_keys) {
    const long deadline = now_ms() + wait_ms;
    for (;;) {
        take_replies(drop_keys);
        const long left = deadline - now_ms();
        if (!answers_owed() || left <= 0) return;
        const int b = next_byte(static_cast<int>(left));
        if (b < 0 || !append(b)) return;
    }
}

// Asks the terminal which keyboard protocol it speaks, whether it shows
// direct colour, and (ask_cursor) its cursor's colour. Keys typed meanwhile
// stay pending; the answers are taken out.
void send_query(bool ask_color, bool ask_cursor) {
    term::set_modify_other_keys(true);
    term::write_str(kKeyboardQuery);
    if (ask_color) term::write_str(kDirectColorQuery);
    if (ask_cursor) term::write_str(kCursorColorQuery);
    if (term::terminal().style_asked) term::write_str(kCursorStyleQuery);
    term::write_str(kDeviceAttributesQuery);
    term::set_modify_other_keys(false);
}

}  // namespace

// No stop while the terminal owes answers: they would reach the shell.
bool start_up_query(bool ask_color, bool ask_cursor) {
    term::hold_stops(true);
    term::enter_raw(true);
    if (!term::terminal().line_editing) {
        // The tty's own line input cannot read in raw mode, and lines from
        // elsewhere leave the terminal unread until the hot key: the answers
        // are awaited here.
        answers_asked(ask_color, -1);
        send_query(ask_color, ask_cursor);
        await_replies(kProbeWaitMs, false);
        term::cursor_style_told(-1);  // when it did not say
        term::leave_raw();
        term::hold_stops(false);
        hand_over_typeahead();
        return direct_color();
    }
    // The reads take the answers in among the keys; the terminal stays raw
    // and stops wait until the last has come, or kProbeWaitMs at most.
    answers_asked(ask_color, now_ms() + kProbeWaitMs);
    term::hold_raw(true);
    send_query(ask_color, ask_cursor);
    return false;
}

void settle_replies() {
    const term::Terminal& t = term::terminal();
    if (answers_owed() && t.keyboard_is_tty && !keyboard_gone() && term::in_foreground()) {
        // Without echo, so the answer never shows; keys typed now are
        // dropped with it, as they were meant for this program. Once only:
        // an answer not come by then is not waited for again.
        term::hold_stops(true);
        term::enter_raw(false);
        await_replies(kLateReplyWaitMs, true);
        answers_given_up();
        term::hold_stops(false);
    }
    answers_settled();
    term::leave_raw();
}

void suspend() {
    const long due = answers_deadline();
    if (due >= 0) {
        await_replies(static_cast<int>(std::max(0L, due - now_ms())), false);
        answers_settled();
    }
    term::stop_job();
}

}  // namespace vz::keys
