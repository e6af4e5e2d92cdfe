#include "console/vt/guard.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/vt/guardian.hpp"

namespace vz::vt {
namespace {

// The one guardian, and what the run holds as last told (the signal path
// reads fd and state, written before any mode they tell of is set).
struct Guard {
    int fd = -1;      // the run's end of its socket
    pid_t pid = -1;   // its process, which is this one's child
    bool tried = false;
    GuardMessage state;  // held, raw and back
};
Guard g_guard;

// Tells the guardian the state, no stop landing between the change and the
// telling of it (whose handler tells the guardian too).
bool tell() {
    if (g_guard.fd < 0) return false;
    sigset_t stops, old;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigaddset(&stops, SIGTTIN);
    sigaddset(&stops, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stops, &old);
    const bool ok = tell_guardian(g_guard.fd, g_guard.state);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void set_bit(std::uint8_t what, bool on) {
    if (on)
        g_guard.state.held = static_cast<std::uint8_t>(g_guard.state.held | what);
    else
        g_guard.state.held = static_cast<std::uint8_t>(g_guard.state.held & ~what);
}

}  // namespace

bool start_guard(int fd, bool linux_console, int own_mode, int raw_mode, const termios& saved) {
    if (g_guard.tried) return g_guard.fd >= 0;
    g_guard.tried = true;
    char path[4096];
    if (!find_guardian(path, sizeof path)) return false;
    GuardMessage start = g_guard.state;
    start.kind = kGuardStart;
    start.linux_console = linux_console ? 1 : 0;
    start.own_mode = own_mode;
    start.raw_mode = raw_mode;
    start.saved = saved;
    g_guard.fd = start_guardian(path, fd, start, &g_guard.pid);
    return g_guard.fd >= 0;
}

bool guarded() {
    return g_guard.fd >= 0;
}

bool guard_hold(std::uint8_t what, bool on) {
    set_bit(what, on);
    return tell();
}

void guard_line_modes(const termios* raw) {
    set_bit(kHeldLineModes, raw != nullptr);
    if (raw != nullptr) g_guard.state.raw = *raw;
    tell();
}

void guard_back(const char* key_modes, std::size_t n, const char* looks, std::size_t m) {
    GuardMessage& s = g_guard.state;
    if (n + m > sizeof s.back) m = n > sizeof s.back ? 0 : sizeof s.back - n;
    if (n > sizeof s.back) n = sizeof s.back;
    if (n > 0) std::memcpy(s.back, key_modes, n);
    if (m > 0) std::memcpy(s.back + n, looks, m);
    s.back_len = static_cast<std::uint8_t>(n + m);
    set_bit(kHeldKeyModes, n > 0);
    set_bit(kHeldLooks, m > 0);
    tell();
}

void guard_release() {
    g_guard.state.held = 0;
    g_guard.state.back_len = 0;
    tell();
}

void guard_tell_now(std::uint8_t held) {
    if (g_guard.fd < 0) return;
    GuardMessage m = g_guard.state;
    m.held = held;
    tell_guardian(g_guard.fd, m);
}

bool guard_sync(std::uint8_t extra, int timeout_ms) {
    if (g_guard.fd < 0) return false;
    GuardMessage m = g_guard.state;
    m.held = static_cast<std::uint8_t>(m.held | extra);
    return sync_guardian(g_guard.fd, m, timeout_ms) == kGuardGaveBack;
}

bool guard_lost() {
    if (g_guard.pid <= 0) return false;
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(g_guard.pid, &status, WNOHANG | WUNTRACED);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;  // it watches
    if (r > 0 && WIFSTOPPED(status)) {
        // Stopped, it can give nothing back: ended, as it would end at the
        // run's end.
        ::kill(g_guard.pid, SIGKILL);
        while (::waitpid(g_guard.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(g_guard.fd);
    g_guard.fd = -1;
    g_guard.pid = -1;
    return true;
}

}  // namespace vz::vt
