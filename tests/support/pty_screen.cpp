/*
 * Runs a program on a pseudo-terminal with libvterm as the emulator at the other end, so that a
 * test can send bytes and read back cells, cursor and modes. Bytes from the program come in
 * through pump, which feeds both output_ and the emulator, so nothing on the screen changes unless
 * some wait is pumping. With a job shell, the forked child stays as session leader and takes
 * one-byte commands over a pipe, answering over another. Other waits look into /proc to see which
 * system call a process sleeps in. run_detached needs none of this and uses plain pipes.
 */
#include "tests/support/pty_screen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "console/pc/cp437.hpp"

namespace vz::test {
namespace {

// The steady clock keeps the deadlines right when the system's time is set during a test.
long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Goes on after a partial or interrupted write. Any other error ends it with the rest unsent, and
// that includes EAGAIN from the non-blocking master.
void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Takes the address of the master descriptor, not its value, because the callback is registered
// before forkpty fills it in. After hang_up the -1 found there stops the emulator's answers.
void emulator_output(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<int*>(user);
    if (*self >= 0) write_all(*self, s, len);
}

// Gives -1 for the terminal's default colour, a palette index as it is, or RGB with bit 24 set to
// tell it from an index: 170, 0, 0 becomes 0x1AA0000. The default is tested first because libvterm
// keeps that flag alongside the colour's own kind.
int color_index(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

void write_byte(int fd, char c) {
    while (::write(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

// Whether the job's descriptor fd is a terminal's.
bool is_terminal_fd(pid_t job, unsigned long long fd) {
    char link[64], target[256];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(job), fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    // readlink writes no terminator; the size passed to it left one byte free for this.
    target[n] = '\0';
    return std::strncmp(target, "/dev/pts/", 9) == 0 || std::strcmp(target, "/dev/tty") == 0;
}

// Traces the job until it enters a write to the terminal, then leaves it
// stopped there (still traced); false when it ended first.
bool hold_at_terminal_write(pid_t job) {
    int st = 0;
    for (;;) {
        // Each resume runs the job to its next stop, which is the entry to or the exit from a
        // system call, or a signal.
        if (ptrace(PTRACE_SYSCALL, job, nullptr, nullptr) != 0) return false;
        if (waitpid(job, &st, __WALL) != job || !WIFSTOPPED(st)) return false;
        // PTRACE_O_TRACESYSGOOD, set when the job was seized, adds 0x80 to the signal number at
        // system call stops, which tells them from a real SIGTRAP.
        if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
            // A signal for the job: handed on at the next resume.
            if (WSTOPSIG(st) != SIGTRAP && (st >> 16) == 0) {
                if (ptrace(PTRACE_SYSCALL, job, nullptr, WSTOPSIG(st)) != 0) return false;
                if (waitpid(job, &st, __WALL) != job || !WIFSTOPPED(st)) return false;
                if (WSTOPSIG(st) != (SIGTRAP | 0x80)) continue;
            } else {
                // A stop with bits above 16 set is a ptrace event, such as the one
                // PTRACE_INTERRUPT causes, and has no signal to hand on.
                continue;
            }
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, job, sizeof info, &info) <= 0) return false;
        // Only an entry counts: at that point the kernel has not yet carried out the write, so the
        // caller can still change who owns the terminal.
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write &&
            is_terminal_fd(job, info.entry.args[0]))
            return true;
    }
}

// The longest the shell waits for a line (shell_line).
constexpr int kLineWaitMs = 3000;

// The test's own job-control shell, run in the session leader of the
// terminal: starts the program as a job in its own process group with the
// terminal its, then does what the commands from `in` say and writes the
// job's state to `out` after each, as one byte. Takes the terminal back
// whenever the job stops, as a shell does; ends when the job ends.
[[noreturn]] void run_job_shell(char* const argv[], int in, int out) {
    // As a shell: never stopped by the terminal it hands about.
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        // Ignored signals stay ignored across execv, so without this the program could not be
        // stopped from the terminal.
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_DFL);
        // If the job kept the shell's pipe ends open, the test would see no end of file when the
        // shell exits.
        close(in);
        close(out);
        // The shell's tcsetpgrp below may come later: wait for it.
        while (tcgetpgrp(0) != getpgrp()) usleep(1000);
        execv(argv[0], argv);
        _exit(127);
    }
    // Done here as well as in the child, so the group exists before tcsetpgrp names it, whichever
    // process runs first.
    setpgid(job, job);
    tcsetpgrp(0, job);
    const pid_t pid_bytes[1] = {job};
    // The pid goes first, ahead of any state byte: the PtyScreen constructor reads it before a
    // command can be sent.
    if (::write(out, pid_bytes, sizeof pid_bytes) != sizeof pid_bytes) _exit(126);
    // Waits until the job stops or ends; its state. A stopped job gives
    // the terminal back to the shell.
    auto wait_job = [job]() {
        int st = 0;
        while (waitpid(job, &st, WUNTRACED) < 0 && errno == EINTR) {
        }
        // When the job has ended, the shell ends too, passing on the exit status or 128 for a
        // death by signal. That closes the reply pipe, which job_reply reports as ended, so this
        // lambda returns only for a stopped job.
        if (!WIFSTOPPED(st)) _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128);
        tcsetpgrp(0, getpgrp());
        return static_cast<char>(JobState::stopped);
    };
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(in, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(125);
        switch (static_cast<JobCommand>(c)) {
            case JobCommand::stop:
                // The negative pid sends the signal to the job's whole process group, as Ctrl-Z at
                // a terminal would.
                kill(-job, SIGTSTP);
                write_byte(out, wait_job());
                break;
            case JobCommand::background:
                kill(-job, SIGCONT);
                write_byte(out, static_cast<char>(JobState::running));
                break;
            case JobCommand::foreground:
                // The terminal must be handed over before SIGCONT; a job that woke first would
                // still be in the background and could be stopped again on its first read.
                tcsetpgrp(0, job);
                kill(-job, SIGCONT);
                write_byte(out, static_cast<char>(JobState::running));
                break;
            case JobCommand::wait: write_byte(out, wait_job()); break;
            case JobCommand::sigstop:
                // Unlike SIGTSTP, SIGSTOP cannot be caught, so the program gets no chance to put
                // the terminal in order before it stops.
                kill(-job, SIGSTOP);
                write_byte(out, wait_job());
                break;
            case JobCommand::sigkill: {
                kill(-job, SIGKILL);
                int st = 0;
                // Waits here and not through wait_job, which would end the shell along with the
                // job. The shell lives on and can still answer read_line.
                while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
                }
                tcsetpgrp(0, getpgrp());
                write_byte(out, static_cast<char>(JobState::ended));
                break;
            }
            case JobCommand::read_line: {
                // What the terminal gives, in its modes as they are.
                std::string line;
                const long deadline = now_ms() + kLineWaitMs;
                while (now_ms() < deadline) {
                    pollfd p{0, POLLIN, 0};
                    if (poll(&p, 1, 10) <= 0) continue;
                    char b = 0;
                    if (::read(0, &b, 1) != 1) break;
                    line += b;
                    if (b == '\r' || b == '\n') break;
                }
                const auto len = static_cast<std::uint16_t>(line.size());
                // The length goes ahead as two bytes in the machine's own order, so shell_line
                // knows when it has the whole line, an empty one included.
                write_all(out, reinterpret_cast<const char*>(&len), sizeof len);
                write_all(out, line.data(), line.size());
                break;
            }
            case JobCommand::take_at_write: {
                int st = 0;
                // PTRACE_SEIZE attaches without stopping the job, so PTRACE_INTERRUPT has to
                // follow to bring it to a first stop from which it can be resumed.
                if (ptrace(PTRACE_SEIZE, job, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
                    write_byte(out, static_cast<char>(JobState::untraceable));
                    break;
                }
                if (ptrace(PTRACE_INTERRUPT, job, nullptr, nullptr) != 0 ||
                    waitpid(job, &st, __WALL) != job) {
                    write_byte(out, static_cast<char>(JobState::lost));
                    break;
                }
                // This command answers twice on success: running once the trace holds, then the
                // state after the write was caught. The caller fetches the second with job_reply,
                // and can make the program write in between.
                write_byte(out, static_cast<char>(JobState::running));
                if (!hold_at_terminal_write(job)) {
                    write_byte(out, static_cast<char>(JobState::lost));
                    break;
                }
                // The terminal is taken while the job stands at the entry to its write, so after
                // the detach that write is made from a background group. With TOSTOP set the
                // kernel answers it with SIGTTOU, and wait_job sees the stop.
                tcsetpgrp(0, getpgrp());
                ptrace(PTRACE_DETACH, job, nullptr, nullptr);
                write_byte(out, wait_job());
                break;
            }
        }
    }
}

}  // namespace

PtyScreen::PtyScreen(const Launch& launch)
    : rows_(launch.rows), cols_(launch.cols), answer_queries_(launch.answer_queries) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    if (answer_queries_) vterm_output_set_callback(vt_, emulator_output, &master_);

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int to_shell[2] = {-1, -1}, from_shell[2] = {-1, -1};
    if (launch.job_shell && (pipe(to_shell) != 0 || pipe(from_shell) != 0)) return;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
        if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
        // Starts from an empty environment so that the tester's own settings do not reach the
        // program. The launch's entries come last and so can replace the three set here.
        clearenv();
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("TERM", launch.term.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        // putenv keeps the pointer and makes no copy; the strings belong to launch, which stays
        // alive in this child until execv.
        for (const std::string& e : launch.env) putenv(const_cast<char*>(e.c_str()));
        if (!launch.stdin_path.empty()) {
            const int in = open(launch.stdin_path.c_str(), O_RDONLY);
            if (in < 0) _exit(126);
            dup2(in, 0);
            close(in);
        }
        // The program would inherit signals the test process ignores, as SIGPIPE is once
        // run_detached has been called.
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
        for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (launch.job_shell) {
            close(to_shell[1]);
            close(from_shell[0]);
            run_job_shell(argv.data(), to_shell[0], from_shell[1]);
        }
        execv(launch.program.c_str(), argv.data());
        _exit(127);
    }
    // Keeps a program that has stopped reading from hanging the test in send, and pump from
    // blocking in its read.
    if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (launch.job_shell) {
        // The test must drop its copies of the shell's ends, or a read from from_shell_ would
        // never meet end of file once the shell is gone.
        close(to_shell[0]);
        close(from_shell[1]);
        to_shell_ = to_shell[1];
        from_shell_ = from_shell[0];
        pid_t job = -1;
        if (pid_ > 0 && ::read(from_shell_, &job, sizeof job) == sizeof job) job_pid_ = job;
    }
}

JobState PtyScreen::job(JobCommand command, int timeout_ms) {
    if (to_shell_ < 0) return JobState::lost;
    write_byte(to_shell_, static_cast<char>(command));
    return job_reply(timeout_ms);
}

JobState PtyScreen::job_reply(int timeout_ms) {
    if (from_shell_ < 0) return JobState::lost;
    const long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        pollfd p{from_shell_, POLLIN, 0};
        // Looks at the reply pipe without waiting and spends the time in pump instead, since a job
        // blocked on a full terminal might never reach the state asked for.
        if (poll(&p, 1, 0) > 0) {
            char c = 0;
            if (::read(from_shell_, &c, 1) != 1) return JobState::ended;  // the shell ended with it
            return static_cast<JobState>(c);
        }
        pump(10);
    }
    return JobState::lost;
}

std::string PtyScreen::shell_line(int timeout_ms) {
    if (to_shell_ < 0) return "";
    write_byte(to_shell_, static_cast<char>(JobCommand::read_line));
    std::string reply;
    // The shell itself may take up to kLineWaitMs before it answers, so that comes on top of the
    // caller's time.
    const long deadline = now_ms() + timeout_ms + kLineWaitMs;
    while (now_ms() < deadline) {
        pollfd p{from_shell_, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            char buf[256];
            const ssize_t n = ::read(from_shell_, buf, sizeof buf);
            if (n <= 0) break;
            reply.append(buf, static_cast<std::size_t>(n));
            std::uint16_t len = 0;
            if (reply.size() >= sizeof len) {
                std::memcpy(&len, reply.data(), sizeof len);
                // A read may bring only part of the reply. For a line of two characters nothing is
                // returned until 2 + 2 = 4 bytes are in; an empty line is complete after 2 and
                // gives "", unlike the text for no answer.
                if (reply.size() >= sizeof len + len) return reply.substr(sizeof len, len);
            }
            continue;
        }
        pump(10);
    }
    return "(no answer)";
}

namespace {

// The keyboard modes that the bytes a program sent leave on: kitty's
// pushes not yet popped, xterm's modifyOtherKeys level, bracketed paste.
struct KeyModes {
    int kitty_pushes = 0;
    int modify_other_keys = 0;
    bool paste = false;
};

KeyModes key_modes(const std::string& out) {
    KeyModes m;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos;
         at = out.find("\x1b[", at + 2)) {
        // A sequence runs up to its final byte, 0x40 to 0x7E. One still incomplete at the end of
        // the output is left out.
        std::size_t end = at + 2;
        while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) ++end;
        if (end >= out.size()) break;
        const std::string params = out.substr(at + 2, end - at - 2);
        const char final = out[end];
        // The number starts after the private marker: "<2" gives 2. A bare "<" gives 0, which the
        // pop below raises to 1, the protocol's default.
        const int n = params.size() > 1 ? std::atoi(params.c_str() + 1) : 0;
        if (final == 'u' && !params.empty() && params[0] == '>') ++m.kitty_pushes;
        if (final == 'u' && !params.empty() && params[0] == '<')
            m.kitty_pushes = std::max(0, m.kitty_pushes - std::max(1, n));
        if (final == 'm' && params.rfind(">4", 0) == 0) {
            const std::size_t semi = params.find(';');
            // ">4;2" sets level 2, while ">4" with no value puts the level back to 0.
            m.modify_other_keys = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1);
        }
        if ((final == 'h' || final == 'l') && params == "?2004") m.paste = final == 'h';
    }
    return m;
}

}  // namespace

// Encodes the key as a terminal in the program's current modes would, with kitty's form taking
// precedence. For 'c', code 99, that is ESC [ 99 ; 5 u, or ESC [ 27 ; 5 ; 99 ~, or the plain byte
// 99 & 0x1F = 3. The 5 is 1 plus 4 for Ctrl.
std::string PtyScreen::ctrl_key(char letter) const {
    const KeyModes m = key_modes(output_);
    const int code = static_cast<unsigned char>(letter);
    if (m.kitty_pushes > 0) return "\x1b[" + std::to_string(code) + ";5u";
    if (m.modify_other_keys >= 2) return "\x1b[27;5;" + std::to_string(code) + "~";
    return std::string(1, static_cast<char>(code & 0x1F));
}

std::string PtyScreen::paste(std::string_view text) const {
    if (!key_modes(output_).paste) return std::string(text);
    return "\x1b[200~" + std::string(text) + "\x1b[201~";
}

namespace {

// The system call process pid is blocked in, and its first two arguments
// as /proc shows them; nr is -1 unless it sleeps.
void blocked_call(pid_t pid, long& nr, std::string& arg0, std::string& arg1) {
    nr = -1;
    // Asleep ("S"), not stopped or running: "PID (NAME) STATE ...".
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program's name stands in parentheses and may itself contain one, so the last one in the
    // line marks where the state follows.
    const std::size_t paren = line.rfind(')');
    if (paren == std::string::npos || line.compare(paren, 3, ") S") != 0) return;
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    in >> nr >> arg0 >> arg1;
}

}  // namespace

bool wait_key_wait(pid_t pid, int timeout_ms) {
    const long deadline = now_ms() + timeout_ms;
    int seen = 0;
    while (now_ms() < deadline) {
        long nr = -1;
        std::string fds, nfds;
        blocked_call(pid, nr, fds, nfds);
#ifdef SYS_poll
        const bool polling = nr == SYS_poll || nr == SYS_ppoll;
#else
        const bool polling = nr == SYS_ppoll;
#endif
        // The second argument is the number of descriptors polled, and the key wait has two. It
        // must be seen in two samples running, 20 ms apart, so that a poll merely passed through
        // is unlikely to count.
        seen = polling && nfds == "0x2" ? seen + 1 : 0;
        if (seen == 2) return true;
        usleep(20000);
    }
    return false;
}

bool wait_line_read(pid_t pid, int timeout_ms) {
    const long deadline = now_ms() + timeout_ms;
    int seen = 0;
    while (now_ms() < deadline) {
        long nr = -1;
        std::string fd, count;
        blocked_call(pid, nr, fd, count);
        // Descriptor 0 is standard input; as in wait_key_wait, one sample that differs starts the
        // count again.
        seen = nr == SYS_read && fd == "0x0" ? seen + 1 : 0;
        if (seen == 2) return true;
        usleep(20000);
    }
    return false;
}

bool wait_sleeping(pid_t pid, int timeout_ms) {
    const long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        long nr = -1;
        std::string a0, a1;
        blocked_call(pid, nr, a0, a1);
#ifdef SYS_nanosleep
        if (nr == SYS_nanosleep) return true;
#endif
        // Which of the two calls a sleep ends up in depends on the C library, so either counts,
        // and one sample is enough.
        if (nr == SYS_clock_nanosleep) return true;
        usleep(20000);
    }
    return false;
}

// Does not pump while it waits: reading the master would make room in the terminal and let the
// blocked write go through.
bool PtyScreen::wait_job_blocked_in_write(int timeout_ms) const {
    const long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        // write(2), or ppoll(2) on one descriptor (the key wait polls two:
        // the keyboard and the signals' pipe).
        long nr = -1;
        std::string fds, nfds;
        blocked_call(job_pid_, nr, fds, nfds);
        if (nr == SYS_write || (nr == SYS_ppoll && nfds == "0x1")) return true;
        usleep(5000);
    }
    return false;
}

PtyScreen::~PtyScreen() {
    // The job has a process group of its own and would outlive the shell's SIGKILL, so it is
    // killed separately. Once status_ is set the child has been reaped and its pid may belong to
    // another process, hence the test.
    if (job_pid_ > 0 && status_ == -1) kill(job_pid_, SIGKILL);
    if (to_shell_ >= 0) close(to_shell_);
    if (from_shell_ >= 0) close(from_shell_);
    if (pid_ > 0 && status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
}

void PtyScreen::send(std::string_view bytes) {
    if (master_ >= 0) write_all(master_, bytes.data(), bytes.size());
}

bool PtyScreen::pump(int timeout_ms) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    // Counts a closed terminal as no output too: on Linux the master's read fails with EIO once
    // nobody holds the other side open.
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    // The emulator may answer a query from within this call, through emulator_output, so pumping
    // can also write to the program.
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    return true;
}

bool PtyScreen::ended() const {
    if (status_ != -1) return true;
    siginfo_t info{};
    // WNOWAIT leaves the status to be collected by wait_exit. With WNOHANG the call also succeeds
    // when nothing has ended, and then si_pid is still 0.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

// The program asks whether 24-bit colour shows by setting one and reading it
// back (DECRQSS), and draws its first frame without waiting; libvterm shows
// it back, so the program paints the screen again in 24-bit colour once it
// has taken the answer in. Settled when no question is outstanding, when
// such a colour was sent after it, when the program has ended, or when the
// caller gives up waiting.
bool PtyScreen::colours_settled(bool give_up) {
    static constexpr std::string_view kColourQuestion = "\x1bP$qm";
    if (!answer_queries_) return true;
    const std::size_t asked = output_.find(kColourQuestion, colour_asked_from_);
    if (asked == std::string::npos) return true;
    const std::size_t after = asked + kColourQuestion.size();
    // npos is the largest value, so min picks whichever sequence comes first and is npos only when
    // neither was sent.
    const std::size_t rgb =
        std::min(output_.find("\x1b[38;2;", after), output_.find("\x1b[48;2;", after));
    if (rgb == std::string::npos && !ended() && !give_up) return false;
    // Moves past the question even after giving up, so that later waits do not wait for the same
    // one again.
    colour_asked_from_ = after;
    return true;
}

bool PtyScreen::wait_for(std::string_view text, int timeout_ms) {
    constexpr long kSettleWaitMs = 3000;  // for the repaint, once the text is shown
    const long deadline = now_ms() + timeout_ms;
    long settle_by = -1;
    for (;;) {
        if (screen().find(text) != std::string::npos) {
            // Set only the first time the text is seen, so the extra wait for the repaint does not
            // start over on each pass.
            if (settle_by < 0) settle_by = now_ms() + kSettleWaitMs;
            if (colours_settled(now_ms() >= settle_by)) return true;
        }
        const long left = deadline - now_ms();
        // Out of time, the answer is still true if the text was seen at some point, even though
        // the colours had not settled.
        if (left <= 0) return settle_by >= 0;
        pump(static_cast<int>(left < 50 ? left : 50));
    }
}

void PtyScreen::settle(int quiet_ms) {
    // Every chunk of output starts the quiet period afresh, so this returns only after quiet_ms
    // without any.
    while (pump(quiet_ms)) {
    }
}

int PtyScreen::wait_exit(int timeout_ms) {
    if (status_ != -1) return status_;
    const long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        // Output is taken in while waiting, because a program blocked on a full terminal would
        // never exit.
        pump(20);
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = st;
            // What was written just before the exit is still in the terminal; it is read so that
            // the screen shows the program's last state.
            while (pump(20)) {
            }
            // This is the raw status from waitpid, to be taken apart with WIFEXITED and the like;
            // -1 stands for a timeout.
            return status_;
        }
    }
    return -1;
}

std::string PtyScreen::row(int r) const {
    std::string out;
    for (int c = 0; c < cols_; ++c) {
        const std::string t = cell(r, c).text;
        out += t.empty() ? " " : t;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string PtyScreen::screen() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        if (r > 0) out += '\n';
        out += row(r);
    }
    return out;
}

Cell PtyScreen::cell(int r, int c) const {
    VTermScreenCell vc{};
    Cell out;
    if (vterm_screen_get_cell(screen_, VTermPos{r, c}, &vc) == 0) return out;
    // A cell holds a base character and perhaps combining ones, ended by 0 unless the array is
    // full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
        char enc[4];
        out.text.append(enc, utf8_encode(vc.chars[i], enc));
    }
    out.fg = color_index(vc.fg, true);
    out.bg = color_index(vc.bg, false);
    out.blink = vc.attrs.blink;
    out.bold = vc.attrs.bold;
    out.reverse = vc.attrs.reverse;
    return out;
}

int PtyScreen::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int PtyScreen::cursor_col() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

bool PtyScreen::line_modes(unsigned& lflag, unsigned& iflag) const {
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return false;
    lflag = t.c_lflag;
    iflag = t.c_iflag;
    return true;
}

pid_t PtyScreen::foreground_group() const {
    return master_ >= 0 ? tcgetpgrp(master_) : -1;
}

void PtyScreen::resize(int rows, int cols, bool settle_first) {
    // Output drawn for the old size should reach the emulator before its size changes.
    if (settle_first) settle(50);
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The kernel sends SIGWINCH to the foreground group on this call, so the emulator already has
    // the new size when the redraw arrives.
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyScreen::hang_up() {
    if (master_ >= 0) close(master_);
    // With -1 here, send and resize leave the terminal alone and pump returns false at once.
    master_ = -1;
}

DetachedRun run_detached(const std::string& program, const std::string& cwd,
                         const std::string& input) {
    int in[2], out[2];
    DetachedRun r;
    if (pipe(in) != 0 || pipe(out) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        clearenv();
        setenv("LANG", "C.UTF-8", 1);
        setenv("TERM", "xterm-256color", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // A program that exits without reading all its input then shows up as a failed write and does
    // not kill the test.
    signal(SIGPIPE, SIG_IGN);
    // Otherwise a write larger than the room in the pipe would block here while the program, in
    // turn, waits for its output to be drained.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    // Feed the input and drain the output together, so neither pipe fills.
    std::size_t sent = 0;
    bool out_open = true;
    while (out_open) {
        // poll passes over a negative descriptor and reports nothing for it, so the input drops
        // out once it has all been sent.
        pollfd p[2] = {{out[0], POLLIN, 0}, {sent < input.size() ? in[1] : -1, POLLOUT, 0}};
        if (poll(p, 2, 10000) <= 0) break;
        if (p[1].revents & (POLLOUT | POLLERR)) {
            const ssize_t w = write(in[1], input.data() + sent, input.size() - sent);
            if (w > 0) sent += static_cast<std::size_t>(w);
            // The reader is gone: counting everything as sent closes the input and leaves only the
            // output to drain.
            if (w < 0 && errno != EAGAIN) sent = input.size();
            if (sent == input.size()) close(in[1]);
        }
        if (p[0].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0)
                r.output.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                out_open = false;
        }
    }
    if (sent < input.size()) close(in[1]);
    close(out[0]);
    rusage ru{};
    // wait4 reports the resource use of this one child, where getrusage would mix in the other
    // children; Linux gives ru_maxrss in kilobytes.
    wait4(pid, &r.status, 0, &ru);
    r.peak_rss_kb = ru.ru_maxrss;
    return r;
}

}  // namespace vz::test
