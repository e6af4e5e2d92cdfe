// Signals and job control: the handlers, which only restore the terminal
// or raise a flag and wake the waiting read; the one function that undoes
// every mode on the signal path; the self-pipe; and the foreground, outside
// of which the terminal is never touched.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "console/tty/tty.hpp"
#include "console/tty/signal_state.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::term {

volatile sig_atomic_t g_attr_lost = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continues = 0;

namespace {

constexpr char kNewLine[] = "\r\n";

volatile sig_atomic_t g_continued = 0;
// The self-pipe that wakes a waiting read after a stop or a resize.
int g_wake[2] = {-1, -1};

// Async-signal-safe: wakes a read waiting in poll.
void wake() {
    if (g_wake[1] < 0) return;
    const int saved_errno = errno;
    const char b = 0;
    (void)!::write(g_wake[1], &b, 1);
    errno = saved_errno;
}

}  // namespace

void hold_stop_signals(sigset_t& old, bool but_ttou) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigaddset(&stops, SIGTTIN);
    if (!but_ttou) sigaddset(&stops, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stops, &old);
}

// Async-signal-safe: whether the program's process group is the terminal's
// foreground group. Outside it the terminal is another job's: nothing is
// written to it and none of its modes is changed.
bool foreground_now() {
    if (g_tty_fd < 0) return true;
    const pid_t fg = ::tcgetpgrp(g_tty_fd);
    return fg < 0 || fg == ::getpgrp();
}

// Sets the terminal's modes from a signal handler or the main path alike,
// never from the background. The foreground is asked before every try,
// with SIGTSTP and SIGTTIN held from the question through the change; and
// SIGTTOU is left to the kernel, which refuses a change from the background
// by raising it (the stop handler then stops the program, and the next try
// asks again), so not even a SIGSTOP between the question and the change
// lets one through.
void set_modes(const termios& modes) {
    sigset_t old;
    hold_stop_signals(old, true);
    while (foreground_now() && ::tcsetattr(g_tty_fd, TCSANOW, &modes) != 0 && errno == EINTR) {
        // A stop was taken instead: asked again.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        hold_stop_signals(old, true);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Async-signal-safe: puts the terminal back as it was found. Only from the
// foreground: in the background the terminal is another job's, and was
// given back at the stop that put the program there. The stops are held
// from the question through the writes.
void restore_terminal() {
    if (g_tty_fd < 0) return;
    vt::restore_keyboard();  // only ever on in the foreground
    sigset_t old;
    hold_stop_signals(old);
    if (!foreground_now()) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    if (g_paste) raw_write(kPasteOff, sizeof kPasteOff - 1);
    if (g_kitty) raw_write(kKittyPop, sizeof kKittyPop - 1);
    if (g_modkeys) raw_write(kModifyOtherKeysOff, sizeof kModifyOtherKeysOff - 1);
    if (g_looks_set) raw_write(g_looks_off, g_looks_off_len);
    if (g_attr_sent) raw_write(g_sgr0, g_sgr0_len);
    if (g_mid_line) raw_write(kNewLine, sizeof kNewLine - 1);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (g_raw && g_have_saved_modes) set_modes(g_saved_modes);
}

namespace {

// A signal that ends the program: restore the terminal, then let the
// signal's default action happen.
void on_leaving_signal(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved_errno;
}

// A stop (Ctrl+Z at a line prompt, SIGTSTP from outside, or SIGTTIN and
// SIGTTOU for a read or a mode change from the background): restore the
// terminal, stop here, and on continuing tell the waiting read, which puts
// the modes back and redraws the prompt. Where the stop is not allowed (an
// orphaned process group) the run simply goes on.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    struct sigaction dfl {
    }, mine{};
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    std::raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // the stop happens here
    ::sigaction(sig, &mine, nullptr);
    g_continued = 1;
    g_attr_lost = 1;
    wake();
    errno = saved_errno;
}

// SIGCONT after a stop this program did not see (SIGSTOP): the terminal may
// have been changed meanwhile, so the waiting read sets it up again.
void on_continue(int) {
    g_continued = 1;
    g_attr_lost = 1;
    g_continues = g_continues + 1;
    wake();
}

// A new size: only noted here; the waiting read takes it.
void on_resize(int) {
    g_resized = 1;
    wake();
}

}  // namespace

void install_signal_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_leaving_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // keep what the parent asked for
        ::sigaction(sig, &sa, nullptr);
    }
    // A crash, too, leaves the terminal sane (unless a tool such as a
    // sanitizer has its own handler there).
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
            ::sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = on_stop_signal;
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN) ::sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = on_continue;
    ::sigaction(SIGCONT, &sa, nullptr);
    sa.sa_handler = on_resize;
    ::sigaction(SIGWINCH, &sa, nullptr);
}

void open_wake_pipe() {
    if (::pipe(g_wake) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return;
    }
    for (int fd : g_wake) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

bool take_continued() {
    if (!g_continued) return false;
    g_continued = 0;
    return true;
}

int wake_fd() {
    return g_wake[0];
}

void drain_wake() {
    char buf[64];
    while (g_wake[0] >= 0 && ::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

bool in_foreground() {
    return foreground_now();
}

void wait_for_foreground() {
    if (g_tty_fd < 0) return;
    while (!in_foreground()) {
        // Stop the process group, as the kernel does for a background read.
        // Where stops are ignored, or the group is orphaned and cannot be
        // stopped, go on: reads will fail and end the run.
        struct sigaction ttin {};
        ::sigaction(SIGTTIN, nullptr, &ttin);
        if (ttin.sa_handler == SIG_IGN) break;
        const sig_atomic_t before = g_continues;
        ::kill(0, SIGTTIN);
        if (g_continues == before) break;  // not stopped
    }
    check_size();
}

void hold_stops(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vz::term
