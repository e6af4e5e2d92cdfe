// Single keystrokes as PC keyboard codes.
//
// While a key is awaited the terminal is in raw mode. The first time, the
// terminal is asked which keyboard protocol it speaks (kitty's CSI ? u, then
// xterm's modifyOtherKeys query CSI ? 4 m, then DA1 CSI c, whose answer ends
// the wait); with one of them on, Ctrl+M, Ctrl+I and Ctrl+H arrive apart
// from Enter, Tab and Backspace.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/console.hpp"
#include "console/input_stream.hpp"
#include "console/key_decoder.hpp"
#include "console/terminal.hpp"

namespace vz {
namespace {

constexpr int kEscapeWaitMs = 40;  // after ESC: nothing more means the Esc key
constexpr int kProbeWaitMs = 500;  // the longest wait for the terminal's answer, once a run
constexpr char kProbe[] = "\x1b[?u\x1b[?4m\x1b[c";
constexpr int kTimedOut = -1, kEnded = -2;

std::uint8_t g_pending[kMaxKeySequence + 16];
std::size_t g_len = 0;

bool g_probed = false;
bool g_kitty = false;       // the terminal speaks kitty's keyboard protocol
bool g_modkeys_on = false;  // the terminal confirmed modifyOtherKeys level 2

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// One byte from the keyboard within wait_ms (-1: no limit).
int next_byte(const term::Terminal& t, int wait_ms) {
    if (!t.keyboard_is_tty) {
        if (!input::ready(wait_ms)) return kTimedOut;
        const int c = input::get();
        return c < 0 ? kEnded : c;
    }
    pollfd p{t.keyboard_fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return kTimedOut;
        if (r < 0) return kEnded;
        std::uint8_t b = 0;
        const ssize_t n = ::read(t.keyboard_fd, &b, 1);
        if (n == 1) return b;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return kEnded;  // the terminal hung up
    }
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

// Takes in a terminal's answer; true for DA1, the answer that comes last.
bool note_reply(const DecodeResult& r) {
    if (r.reply == ReplyKind::kitty_flags) g_kitty = true;
    if (r.reply == ReplyKind::modify_other_keys) g_modkeys_on = r.value >= 2;
    return r.reply == ReplyKind::device_attributes;
}

// Asks the terminal once which keyboard protocol it speaks. Keys typed
// meanwhile stay pending; the answers are taken out.
void probe(const term::Terminal& t) {
    g_probed = true;
    term::set_modify_other_keys(true);
    term::write_str(kProbe);
    term::flush();
    const long deadline = now_ms() + kProbeWaitMs;
    bool done = false;
    std::size_t offset = 0;
    while (!done) {
        while (offset < g_len) {
            const DecodeResult r =
                decode_key(g_pending + offset, g_len - offset, false, config_now(t));
            if (r.status == DecodeStatus::need_more) break;
            if (r.status == DecodeStatus::reply) {
                done = note_reply(r) || done;
                drop_front(offset, r.used);
            } else {
                offset += r.used;
            }
        }
        const long left = deadline - now_ms();
        if (done || left <= 0) break;
        const int b = next_byte(t, static_cast<int>(left));
        if (b < 0 || !append(b)) break;
    }
    if (g_kitty) term::set_modify_other_keys(false);
}

KeyCode decode_next(const term::Terminal& t) {
    for (;;) {
        const DecoderConfig config = config_now(t);
        DecodeResult r;
        if (g_len > 0) r = decode_key(g_pending, g_len, false, config);
        if (g_len == 0 || r.status == DecodeStatus::need_more) {
            if (g_len < sizeof g_pending) {
                const int b = next_byte(t, g_len == 0 ? -1 : kEscapeWaitMs);
                if (b >= 0 && append(b)) continue;
                if (g_len == 0) return kKeyEnter;  // input ended
            }
            // Nothing more came in time, or input ended: decide now.
            r = decode_key(g_pending, g_len, true, config);
        }
        drop_front(0, r.used);
        if (r.status == DecodeStatus::key) return r.code;
        note_reply(r);  // a late answer to the probe
    }
}

}  // namespace

KeyCode read_key() {
    term::Terminal& t = term::terminal();
    term::settle_cursor();
    term::flush();
    if (!t.keyboard_is_tty) return decode_next(t);

    term::enter_raw();
    if (t.probe_keyboard) {
        if (!g_probed) probe(t);
        if (g_kitty)
            term::set_kitty_pushed(true);
        else
            term::set_modify_other_keys(true);
    }
    const KeyCode code = decode_next(t);
    term::set_kitty_pushed(false);
    term::set_modify_other_keys(false);
    term::leave_raw();
    // Bytes typed after the key belong to the next line prompt when standard
    // input is this terminal.
    if (t.stdin_echoes && g_len > 0) {
        for (std::size_t i = 0; i < g_len; ++i)
            if (g_pending[i] == '\r') g_pending[i] = '\n';  // as the tty's ICRNL would have
        input::unget(g_pending, g_len);
        g_len = 0;
    }
    return code;
}

}  // namespace vz
