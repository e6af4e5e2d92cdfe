// The keyboard mode's guardian. Its child side makes only async-signal-safe
// calls: it runs in a copy of a process that may hold locks.
#include "console/vt_guardian.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vz::vt {
namespace {

int console_get_mode(int fd) {
    int mode = 0;
    return ::ioctl(fd, KDGKBMODE, &mode) == 0 ? mode : -1;
}

bool console_set_mode(int fd, int mode) {
    return ::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(mode)) == 0;
}

// Allowed from the background: SIGTTOU is ignored.
void console_reset_line(int fd, const termios& modes) {
    ::tcsetattr(fd, TCSANOW, &modes);
    ::tcflush(fd, TCIFLUSH);
}

constexpr char kGuardianName[] = "vz-kbd-guard";
constexpr int kIgnored[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU,
                            SIGHUP, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2};

// Closes every descriptor but a and b.
void close_all_but(int a, int b) {
    const unsigned lo = static_cast<unsigned>(a < b ? a : b);
    const unsigned hi = static_cast<unsigned>(a < b ? b : a);
    bool ok = true;
    if (lo > 0) ok = ::close_range(0, lo - 1, 0) == 0 && ok;
    if (hi > lo + 1) ok = ::close_range(lo + 1, hi - 1, 0) == 0 && ok;
    ok = ::close_range(hi + 1, ~0U, 0) == 0 && ok;
    if (ok) return;
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 0; fd < (max > 0 ? max : 1024); ++fd)
        if (fd != a && fd != b) ::close(fd);
}

[[noreturn]] void guard(int fd, int wait_fd, int mode, int raw_mode, const termios& line_modes,
                        const ModeOps& ops) {
    ::setpgid(0, 0);  // outside the program's group: a kill of the group spares it
    ::prctl(PR_SET_NAME, kGuardianName);  // and a kill by the program's name
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (int sig : kIgnored) ::sigaction(sig, &ign, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close_all_but(fd, wait_fd);
    char b = 0;
    for (;;) {
        const ssize_t n = ::read(wait_fd, &b, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;  // the program has gone
    }
    if (ops.get_mode(fd) == raw_mode && ops.set_mode(fd, mode)) ops.reset_line(fd, line_modes);
    ::_exit(0);
}

}  // namespace

const ModeOps kConsoleModeOps = {console_get_mode, console_set_mode, console_reset_line};

int start_guardian(int fd, int mode, int raw_mode, const termios& line_modes, const ModeOps& ops,
                   pid_t* pid) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -1;
    // Born with every signal held, until it ignores those it must survive;
    // and in its own group before either side goes on.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old);
    const pid_t child = ::fork();
    if (child == 0) guard(fd, p[0], mode, raw_mode, line_modes, ops);
    if (child > 0) ::setpgid(child, child);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(p[0]);
    if (child < 0) {
        ::close(p[1]);
        return -1;
    }
    if (pid != nullptr) *pid = child;
    return p[1];
}

}  // namespace vz::vt
