// The screen's output: one fixed buffer, flushed before every read and at
// exit, and written only while the program is in the terminal's foreground.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/io/write_all.hpp"
#include "console/tty/signal_state.hpp"
#include "console/tty/tty.hpp"

namespace vz::term {
namespace {

constexpr std::size_t kOutBufferSize = 4096;

struct OutputBuffer {
    char bytes[kOutBufferSize];
    std::size_t len = 0;
    bool dead = false;  // the terminal went away: nothing more to show
    int error = 0;      // the error number of the write that failed
    int column = 0;     // the terminal's cursor column, -1 when not known
};
OutputBuffer g_out;

// The terminal is gone, or cannot be written: nothing more is sent.
void give_up(int error) {
    g_out.dead = true;
    g_out.error = error;
}

}  // namespace

void raw_write(const char* s, std::size_t n) {
    if (g_signal.tty_fd >= 0) io::write_all(g_signal.tty_fd, s, n);
}

// The buffer goes out only while the program is in the terminal's
// foreground, asked before every write. SIGTSTP and SIGTTIN are held from
// that question through the write, which never blocks: where the terminal
// takes no more for now, they are taken while waiting in ppoll for it.
// SIGTTOU is left to the kernel: in raw mode (TOSTOP) it refuses a write
// from the background by raising it, so that even a SIGSTOP, which cannot
// be held, landing between the question and the write lets nothing out.
// (Outside raw mode, where TOSTOP is the user's, such a SIGSTOP lets that
// one write go out.) What cannot go out now, outside the foreground or
// after a stop, is never finished later: it is dropped, the terminal noted
// as disturbed, and the screen painted again once the program is back in
// the foreground. This is the one writer that cannot be io::write_all: it
// asks for the foreground before each write.
void flush() {
    const char* p = g_out.bytes;
    std::size_t n = g_out.len;
    g_out.len = 0;
    const int fd = terminal().screen_fd;
    sigset_t old;
    const bool held = n > 0 && terminal().screen_nonblocking;
    if (held) hold_stop_signals(old, true);
    const unsigned before = disturbed();
    while (n > 0 && !g_out.dead) {
        if (disturbed() != before || !in_foreground()) {
            // Another job's terminal, or a stop cut the write short: the
            // rest is the repaint's.
            note_disturbed();
            break;
        }
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;  // refused from the background, or a signal: asked again
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            // Where a stop is taken; a wait that fails ends the screen's
            // output, as a write that fails does.
            if (::ppoll(&pf, 1, nullptr, held ? &old : nullptr) < 0 && errno != EINTR)
                give_up(errno);
        } else {
            give_up(w < 0 ? errno : EIO);  // the terminal went away
        }
    }
    if (held) sigprocmask(SIG_SETMASK, &old, nullptr);
    // What the terminal has been sent leaves its cursor mid-line unless it
    // stands at column 1.
    g_signal.mid_line = g_out.column != 0;
}

void write_bytes(const char* bytes, std::size_t len) {
    while (len > 0) {
        if (g_out.len == kOutBufferSize) flush();
        std::size_t n = kOutBufferSize - g_out.len;
        if (n > len) n = len;
        std::memcpy(g_out.bytes + g_out.len, bytes, n);
        g_out.len += n;
        bytes += n;
        len -= n;
    }
}

void write_str(const char* s) {
    if (s != nullptr) write_bytes(s, std::strlen(s));
}

int screen_error() {
    return g_out.error;
}

void set_column(int c) {
    g_out.column = c;
}

void note_attr_sent() {
    if (g_signal.attr_sent) return;
    g_signal.attr_sent = 1;
    tell_guardian_back();
}

void note_attr_reset() {
    if (!g_signal.attr_sent) return;
    g_signal.attr_sent = 0;
    tell_guardian_back();
}

}  // namespace vz::term
