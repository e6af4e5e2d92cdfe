// The console's guardian: its body (run as its own executable) and the
// run's side, which starts it and tells it what the run holds.
#include "console/vt/guardian.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "console/io/write_all.hpp"

namespace vz::vt {
namespace {

// How often the run's state is read while it holds the keyboard's key codes
// or the terminal's keyboard modes (a stop leaves the keyboard dead, or
// sending what the shell cannot read, until it is seen), and while it holds
// only the tty's line modes or the looks. A shell that takes the terminal at
// a stop and keeps the modes it finds may be quicker still: those are left
// to it.
constexpr int kWatchKeysMs = 10;
constexpr int kWatchLineMs = 100;
constexpr int kReadyMs = 2000;            // for the guardian's word that it watches
constexpr int kWriteWaitMs = 1000;        // for a terminal that takes no more
constexpr int kGuardFd = 3, kSockFd = 4;  // where the guardian finds its two descriptors
constexpr unsigned kTtyMajor = 4;         // the virtual consoles'

// ---- the console, for the guardian --------------------------------------

// The fields of /proc/PID/stat after the name: state, ppid, pgrp, session, tty_nr.
struct ProcStat {
    char state = 0;
    long tty_nr = 0;
};

int open_stat(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

// From an open /proc/PID/stat, which stays that process's (it fails once
// the process is gone, whatever takes its number).
bool read_stat_at(int f, ProcStat& st) {
    char buf[512];
    const ssize_t n = ::pread(f, buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    buf[n] = '\0';
    const char* p = std::strrchr(buf, ')');  // the name may hold anything but ends here
    if (p == nullptr || p[1] != ' ' || p[2] == '\0') return false;
    st.state = p[2];
    int ppid = 0, pgrp = 0, session = 0;
    return std::sscanf(p + 3, " %d %d %d %ld", &ppid, &pgrp, &session, &st.tty_nr) == 4;
}

bool read_stat(pid_t pid, ProcStat& st) {
    const int f = open_stat(pid);
    if (f < 0) return false;
    const bool ok = read_stat_at(f, st);
    ::close(f);
    return ok;
}

bool console_is_programs(int fd, pid_t program, bool linux_console) {
    unsigned int dev = 0;  // the terminal itself, also where fd is /dev/tty
    ProcStat st;
    int mode = 0;
    if (::ioctl(fd, TIOCGDEV, &dev) != 0 || (linux_console && major(dev) != kTtyMajor)) return false;
    if ((linux_console && ::ioctl(fd, KDGKBMODE, &mode) != 0) || !read_stat(program, st))
        return false;
    // tty_nr: the minor's low byte, the major, then the minor's other bits.
    const auto nr = static_cast<unsigned long>(st.tty_nr);
    const unsigned tty_major = (nr >> 8) & 0xFFF;
    const unsigned tty_minor = (nr & 0xFF) | ((nr >> 12) & 0xFFF00);
    return tty_major == major(dev) && tty_minor == minor(dev);
}

int console_get_mode(int fd) {
    int mode = 0;
    return ::ioctl(fd, KDGKBMODE, &mode) == 0 ? mode : -1;
}

bool console_set_mode(int fd, int mode) {
    if (::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(mode)) != 0) return false;
    ::tcflush(fd, TCIFLUSH);  // key codes nobody will read
    return true;
}

bool console_get_line(int fd, termios& modes) {
    return ::tcgetattr(fd, &modes) == 0;
}

// Allowed from the background: SIGTTOU is ignored.
void console_set_line(int fd, const termios& modes) {
    while (::tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

void console_write(int fd, const char* bytes, std::size_t n) {
    // The descriptor is the run's, non-blocking: a terminal that takes no
    // more is given up on after a while.
    io::write_all(fd, bytes, n, ::write, kWriteWaitMs);
}

void console_output_back(int fd) {
    console_write(fd, kOwnOutput, sizeof kOwnOutput - 1);
}

// ---- the guardian's body -------------------------------------------------

bool same_line_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool parse_number(const char* s, long& out) {
    if (s == nullptr || *s < '0' || *s > '9') return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(s, &end, 10);
    return errno == 0 && *end == '\0' && out >= 0 && out < (1L << 30);
}

struct Guard {
    const ConsoleOps& ops;
    int fd;
    GuardMessage start;
    GuardMessage now;        // what the run holds, as it last told
    bool gave_back = false;  // since the run's last continue (its sync)

    void take(const GuardMessage& m) {
        now.held = m.held;
        now.raw = m.raw;
        now.back_len = m.back_len < sizeof now.back ? m.back_len : sizeof now.back;
        std::memcpy(now.back, m.back, now.back_len);
    }

    // Gives back what the run holds: the keyboard's mode and the line modes
    // only where the terminal still shows the run's (another program may have
    // set its own since), the bytes that end the terminal's keyboard modes,
    // looks and rendition (which no terminal tells), and the output mode.
    void give_back() {
        const std::uint8_t held = now.held;
        if (held == 0) return;
        if ((held & kHeldKeyCodes) && ops.get_mode(fd) == start.raw_mode)
            ops.set_mode(fd, start.own_mode);
        if ((held & (kHeldKeyModes | kHeldLooks)) && now.back_len > 0)
            ops.write_bytes(fd, now.back, now.back_len);
        termios line{};
        if ((held & kHeldLineModes) && ops.get_line(fd, line) && same_line_modes(line, now.raw))
            ops.set_line(fd, start.saved);
        if (held & kHeldOutput) ops.output_back(fd);
        now.held = 0;
        gave_back = true;
    }
};

// Stopped by a signal ('T'). A tracer's stop ('t', a debugger's breakpoint)
// is not the shell's: the tracer keeps the terminal as it finds it, and lets
// the run go on without a SIGCONT, after which the run would not know to
// take again anything given back.
bool stopped(int stat_fd) {
    ProcStat st;
    return read_stat_at(stat_fd, st) && st.state == 'T';
}

}  // namespace

const ConsoleOps kConsoleOps = {console_is_programs, console_get_mode,    console_set_mode,
                                console_get_line,    console_set_line,    console_output_back,
                                console_write};

int guardian_main(int argc, char** argv, const ConsoleOps& ops) {
    long fd = -1, sock = -1, program = -1;
    if (argc != 4 || !parse_number(argv[1], fd) || !parse_number(argv[2], sock) ||
        !parse_number(argv[3], program) || fd == sock || fd < 3 || sock < 3)
        return 2;
    // Only for the process that started it, and on the socket it holds.
    const auto pid = static_cast<pid_t>(program);
    if (pid <= 1 || ::getppid() != pid) return 2;
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(static_cast<int>(sock), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 ||
        peer.pid != pid)
        return 2;
    // The terminal's and the job-control signals, and a kill of the run's
    // group or session, leave it be; it was started with all of them held.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGPIPE, SIGUSR1,
                    SIGUSR2, SIGALRM})
        ::sigaction(sig, &ign, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int high = static_cast<int>(fd > sock ? fd : sock);
    ::close_range(static_cast<unsigned>(high) + 1, ~0U, 0);

    Guard g{ops, static_cast<int>(fd), {}, {}, false};
    ssize_t n = 0;
    do {
        n = ::recv(static_cast<int>(sock), &g.start, sizeof g.start, 0);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof g.start) || g.start.magic != kGuardMagic ||
        g.start.kind != kGuardStart)
        return 0;  // the run ended before it told anything
    if (!ops.is_programs_console(g.fd, pid, g.start.linux_console != 0)) return 2;
    g.take(g.start);
    const int stat_fd = open_stat(pid);
    const char ready = 1;
    if (stat_fd < 0 || ::send(static_cast<int>(sock), &ready, 1, MSG_NOSIGNAL) != 1) return 0;

    for (;;) {
        pollfd p{static_cast<int>(sock), POLLIN, 0};
        const std::uint8_t held = g.now.held;
        const int timeout = (held & (kHeldKeyCodes | kHeldKeyModes)) ? kWatchKeysMs
                            : (held & (kHeldLineModes | kHeldLooks)) ? kWatchLineMs
                                                                     : -1;
        const int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno != EINTR) break;
        if (r > 0) {
            GuardMessage m;
            n = ::recv(static_cast<int>(sock), &m, sizeof m, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;  // the run is gone
            if (n == static_cast<ssize_t>(sizeof m) && m.magic == kGuardMagic &&
                (m.kind == kGuardState || m.kind == kGuardSync)) {
                g.take(m);
                if (m.kind == kGuardSync) {
                    const char answer = g.gave_back ? kGuardGaveBack : kGuardKept;
                    g.gave_back = false;
                    (void)!::send(static_cast<int>(sock), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            continue;
        }
        if (::getppid() != pid) break;  // gone, its socket not yet closed
        // Stopped by a signal it could not catch: the terminal is the shell's now.
        if (g.now.held != 0 && stopped(stat_fd)) g.give_back();
    }
    g.give_back();
    return 0;
}

bool find_guardian(char* path, std::size_t size) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    struct stat self {};
    if (::stat(exe, &self) != 0) return false;
    char* slash = std::strrchr(exe, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    for (const char* rel : {"/", "/../libexec/vadeziro/"}) {
        const int len = std::snprintf(path, size, "%s%s%s", exe, rel, kGuardianName);
        if (len < 0 || static_cast<std::size_t>(len) >= size) continue;
        struct stat s {};
        if (::stat(path, &s) != 0 || !S_ISREG(s.st_mode) || (s.st_mode & S_IXUSR) == 0) continue;
        if ((s.st_uid != self.st_uid && s.st_uid != 0) || (s.st_mode & (S_IWGRP | S_IWOTH)))
            continue;
        return true;
    }
    return false;
}

int start_guardian(const char* path, int fd, const GuardMessage& start, pid_t* pid) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    // Copies above the numbers they get in the guardian, so that no move
    // overwrites the other.
    const int tty_copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int sock_copy = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
    ::close(sv[1]);
    int result = -1;
    pid_t child = 0;
    posix_spawn_file_actions_t acts;
    posix_spawnattr_t attr;
    if (tty_copy >= 0 && sock_copy >= 0 && posix_spawn_file_actions_init(&acts) == 0) {
        if (posix_spawnattr_init(&attr) == 0) {
            sigset_t all, dfl;
            sigfillset(&all);
            sigfillset(&dfl);
            sigdelset(&dfl, SIGKILL);
            sigdelset(&dfl, SIGSTOP);
            posix_spawn_file_actions_addopen(&acts, 0, "/dev/null", O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&acts, 0, 1);
            posix_spawn_file_actions_adddup2(&acts, 0, 2);
            posix_spawn_file_actions_adddup2(&acts, tty_copy, kGuardFd);
            posix_spawn_file_actions_adddup2(&acts, sock_copy, kSockFd);
            posix_spawnattr_setpgroup(&attr, 0);
            posix_spawnattr_setsigmask(&attr, &all);
            posix_spawnattr_setsigdefault(&attr, &dfl);
            posix_spawnattr_setflags(
                &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
            char fd_arg[16], sock_arg[16], pid_arg[16];
            std::snprintf(fd_arg, sizeof fd_arg, "%d", kGuardFd);
            std::snprintf(sock_arg, sizeof sock_arg, "%d", kSockFd);
            std::snprintf(pid_arg, sizeof pid_arg, "%d", static_cast<int>(::getpid()));
            char name[sizeof kGuardianName];
            std::memcpy(name, kGuardianName, sizeof name);
            char* args[] = {name, fd_arg, sock_arg, pid_arg, nullptr};
            char* env[] = {nullptr};
            if (posix_spawn(&child, path, &acts, &attr, args, env) == 0) {
                ::setpgid(child, child);  // already so; and before the run goes on
                result = sv[0];
            }
            posix_spawnattr_destroy(&attr);
        }
        posix_spawn_file_actions_destroy(&acts);
    }
    if (tty_copy >= 0) ::close(tty_copy);
    if (sock_copy >= 0) ::close(sock_copy);
    if (result < 0) {
        ::close(sv[0]);
        return -1;
    }
    // Ready once it has checked who started it and on which console.
    pollfd p{result, POLLIN, 0};
    char ready = 0;
    int r = 0;
    if (::send(result, &start, sizeof start, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof start)) {
        do {
            r = ::poll(&p, 1, kReadyMs);
        } while (r < 0 && errno == EINTR);
    }
    if (r <= 0 || ::recv(result, &ready, 1, MSG_DONTWAIT) != 1) {
        // Refused, or silent: it holds nothing yet, and is not left a zombie.
        ::close(result);
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    if (pid != nullptr) *pid = child;
    return result;
}

bool tell_guardian(int sock, const GuardMessage& state) {
    if (sock < 0) return false;
    const int saved_errno = errno;
    GuardMessage m = state;
    m.magic = kGuardMagic;
    m.kind = kGuardState;
    const bool ok =
        ::send(sock, &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof m);
    errno = saved_errno;
    return ok;
}

int sync_guardian(int sock, const GuardMessage& state, int timeout_ms) {
    if (sock < 0) return 0;
    char b = 0;
    while (::recv(sock, &b, 1, MSG_DONTWAIT) > 0) {
    }  // answers to earlier syncs that came too late
    GuardMessage m = state;
    m.magic = kGuardMagic;
    m.kind = kGuardSync;
    if (::send(sock, &m, sizeof m, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof m)) return 0;
    pollfd p{sock, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || ::recv(sock, &b, 1, MSG_DONTWAIT) != 1) return 0;
    return b;
}

}  // namespace vz::vt
