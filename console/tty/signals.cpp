// Signals and job control: the handlers, which only restore the terminal
// or raise a flag and wake the waiting read; the one function that undoes
// every mode on the signal path; the self-pipe; and the foreground, outside
// of which the terminal is never touched.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include "console/tty/signal_state.hpp"
#include "console/tty/tty.hpp"
#include "console/vt/keyboard.hpp"

namespace vz::term {

SignalState g_signal;

namespace {

constexpr char kNewLine[] = "\r\n";

// Async-signal-safe: wakes a read waiting in poll.
void wake() {
    if (g_signal.wake[1] < 0) return;
    const int saved_errno = errno;
    const char b = 0;
    (void)!::write(g_signal.wake[1], &b, 1);
    errno = saved_errno;
}

// The signals that stop the program: SIGTSTP, SIGTTIN, and SIGTTOU unless
// but_ttou.
sigset_t stop_signals(bool but_ttou) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigaddset(&stops, SIGTTIN);
    if (!but_ttou) sigaddset(&stops, SIGTTOU);
    return stops;
}

}  // namespace

unsigned disturbed() {
    return static_cast<unsigned>(g_signal.disturbed);
}

void hold_stop_signals(sigset_t& old, bool but_ttou) {
    const sigset_t stops = stop_signals(but_ttou);
    sigprocmask(SIG_BLOCK, &stops, &old);
}

void hold_stops(bool hold) {
    const sigset_t stops = stop_signals(false);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

// Outside the terminal's foreground the terminal is another job's: nothing
// is written to it and none of its modes is changed.
bool in_foreground() {
    if (g_signal.tty_fd < 0) return true;
    const pid_t fg = ::tcgetpgrp(g_signal.tty_fd);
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
    while (in_foreground() && ::tcsetattr(g_signal.tty_fd, TCSANOW, &modes) != 0 &&
           errno == EINTR) {
        // A stop was taken instead: asked again.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        hold_stop_signals(old, true);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

namespace {

// Appends s (n bytes) to buf, where it fits.
void append(char* buf, std::size_t cap, std::size_t& len, const char* s, std::size_t n) {
    if (len + n > cap) return;
    std::memcpy(buf + len, s, n);
    len += n;
}

}  // namespace

void give_back_bytes(GiveBack& out) {
    out.keys_len = 0;
    out.looks_len = 0;
    if (g_signal.paste)
        append(out.keys, sizeof out.keys, out.keys_len, kPasteOff, sizeof kPasteOff - 1);
    if (g_signal.kitty)
        append(out.keys, sizeof out.keys, out.keys_len, kKittyPop, sizeof kKittyPop - 1);
    if (g_signal.modkeys)
        append(out.keys, sizeof out.keys, out.keys_len, kModifyOtherKeysOff,
               sizeof kModifyOtherKeysOff - 1);
    if (g_signal.looks_set)
        append(out.looks, sizeof out.looks, out.looks_len, g_signal.looks_off,
               g_signal.looks_off_len);
    if (g_signal.attr_sent)
        append(out.looks, sizeof out.looks, out.looks_len, g_signal.sgr0, g_signal.sgr0_len);
}

// Puts the terminal back as it was found. Only from the foreground: in the
// background the terminal is another job's, and was given back at the stop
// that put the program there. The stops are held from the question through
// the writes.
bool restore_terminal() {
    if (g_signal.tty_fd < 0) return false;
    vt::restore_keyboard();  // only ever on in the foreground
    sigset_t old;
    hold_stop_signals(old);
    if (!in_foreground()) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return false;
    }
    GiveBack back;
    give_back_bytes(back);
    raw_write(back.keys, back.keys_len);
    if (g_signal.kitty) g_signal.kitty_popped = 1;
    raw_write(back.looks, back.looks_len);
    if (g_signal.mid_line) raw_write(kNewLine, sizeof kNewLine - 1);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (g_signal.raw && g_signal.have_saved_modes) set_modes(g_signal.saved_modes);
    return true;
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
// orphaned process group) the run simply goes on, the terminal disturbed
// all the same where it was given back.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    const bool given_back = restore_terminal();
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
    if (given_back) note_disturbed();
    wake();
    errno = saved_errno;
}

// SIGCONT, after a stop this program saw or not (SIGSTOP): the terminal may
// have been changed meanwhile, so the waiting read sets it up again.
void on_continue(int) {
    note_disturbed();
    wake();
}

// A new size: only noted here; the waiting read takes it.
void on_resize(int) {
    g_signal.resized = 1;
    wake();
}

// A child, the guardian, ended or stopped: only noted here; the waiting
// read asks after it (watch_guardian).
void on_child(int) {
    g_signal.child = 1;
    wake();
}

}  // namespace

void install_signal_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_leaving_signal;
    // SIGPIPE is not among them: vadeziro ignores it, so that a write to a
    // closed pipe fails, and is told, as any other.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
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
    sa.sa_handler = on_child;
    ::sigaction(SIGCHLD, &sa, nullptr);
}

bool open_wake_pipe() {
    if (::pipe2(g_signal.wake, O_NONBLOCK | O_CLOEXEC) == 0) return true;
    g_signal.wake[0] = g_signal.wake[1] = -1;
    return false;
}

int wake_fd() {
    return g_signal.wake[0];
}

void drain_wake() {
    char buf[64];
    while (g_signal.wake[0] >= 0 && ::read(g_signal.wake[0], buf, sizeof buf) > 0) {
    }
}

void stop_job() {
    ::kill(0, SIGTSTP);
}

void wait_for_foreground() {
    if (g_signal.tty_fd < 0) return;
    while (!in_foreground()) {
        // Stop the process group, as the kernel does for a background read.
        // Where stops are ignored, or the group is orphaned and cannot be
        // stopped, go on: reads will fail and end the run.
        struct sigaction ttin {};
        ::sigaction(SIGTTIN, nullptr, &ttin);
        if (ttin.sa_handler == SIG_IGN) break;
        const unsigned before = disturbed();
        ::kill(0, SIGTTIN);
        if (disturbed() == before) break;  // not stopped
    }
    check_size();
}

}  // namespace vz::term
