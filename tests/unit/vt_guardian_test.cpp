// The console's guardian, on a stand-in console (tests/support/
// stand_in_guardian.cpp: a scratch file's bytes are the keyboard's mode, the
// tty's line modes and the output mode), beside a stand-in run in a child
// process that is named vadeziro and holds what the cases say.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/vt/guardian.hpp"

namespace vz::vt {
namespace {

// The stand-in's bytes: keyboard mode, line modes, output mode.
constexpr char kOwnMode = 'U', kRawMode = 'M', kSaved = 'S', kRaw = 'R', kUtf8 = 'G';
constexpr char kRunName[] = "vadeziro";

std::string bytes_of(int fd) {
    char buf[3] = {};
    return ::pread(fd, buf, sizeof buf, 0) == 3 ? std::string(buf, 3) : "";
}
// What the guardian wrote to the terminal.
std::string written_to(int fd) {
    char buf[256];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 3);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}
void set_bytes(int fd, const std::string& b) {
    (void)!::pwrite(fd, b.data(), b.size(), 0);
}

std::string read_text(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return "";
    std::string text;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The state letter of /proc/PID/stat, 0 when it is gone.
char state_of(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool ended(pid_t pid) {
    const char s = state_of(pid);
    return s == 0 || s == 'Z';
}

template <class Pred>
bool within_seconds(int seconds, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// What `pidof NAME`, `pkill NAME` and `pkill -f NAME` find among the
// children of this test and of run: a process whose name, command line or
// executable names NAME.
std::vector<pid_t> named(const char* name, pid_t run) {
    std::vector<pid_t> found;
    DIR* d = ::opendir("/proc");
    if (d == nullptr) return found;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        const std::string stat = read_text(dir + "/stat");
        const std::size_t close = stat.rfind(')');
        int ppid = 0;
        if (close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) != 1 ||
            (ppid != ::getpid() && ppid != run))
            continue;
        std::string cmdline = read_text(dir + "/cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        char exe[4096] = "";
        const ssize_t n = ::readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = '\0';
        const char* base = std::strrchr(exe, '/');
        const bool hit = read_text(dir + "/comm").find(name) != std::string::npos ||
                         cmdline.find(name) != std::string::npos ||
                         (base != nullptr && std::strcmp(base + 1, name) == 0);
        if (hit) found.push_back(pid);
    }
    ::closedir(d);
    return found;
}

// The stand-in run: starts the guardian, takes the output, the line modes
// and the keyboard, and sets the terminal's keyboard modes and looks
// (telling the guardian first, as the program does, with the bytes that end
// them: "k" and "l"), tells the test, then on SIGCONT takes them again once
// the guardian has answered ('G' when it gave them back, 'C' when it kept
// them, 'c' when it did not answer), and on SIGUSR1 gives all back itself
// and ends.
[[noreturn]] void stand_in_run(int console, int report, std::uint8_t held) {
    ::prctl(PR_SET_NAME, kRunName);
    ::setpgid(0, 0);  // a job of its own, as a shell starts it
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    GuardMessage start;
    start.kind = kGuardStart;
    start.own_mode = kOwnMode;
    start.raw_mode = kRawMode;
    start.saved.c_lflag = kSaved;
    pid_t guardian = 0;
    const int sock = start_guardian(VZ_STAND_IN_GUARDIAN, console, start, &guardian);
    GuardMessage state;
    state.held = held;
    state.raw.c_lflag = kRaw;
    const std::string back = std::string(held & kHeldKeyModes ? "k" : "") +
                             std::string(held & kHeldLooks ? "l" : "");
    std::memcpy(state.back, back.data(), back.size());
    state.back_len = static_cast<std::uint8_t>(back.size());
    const auto take = [&] {
        tell_guardian(sock, state);
        std::string b = bytes_of(console);
        if (held & kHeldOutput) b[2] = kUtf8;
        if (held & kHeldLineModes) b[1] = kRaw;
        if (held & kHeldKeyCodes) b[0] = kRawMode;
        set_bytes(console, b);
    };
    take();
    (void)!::write(report, &guardian, sizeof guardian);
    for (;;) {
        int sig = 0;
        sigwait(&set, &sig);
        if (sig == SIGUSR1) {
            set_bytes(console, std::string{kOwnMode, kSaved, 'o'});  // its own ESC % @
            GuardMessage none = state;
            none.held = 0;
            tell_guardian(sock, none);
            ::_exit(0);
        }
        const int answer = sync_guardian(sock, state, 2000);
        take();
        const char b = answer == kGuardGaveBack ? 'G' : answer == kGuardKept ? 'C' : 'c';
        (void)!::write(report, &b, 1);
    }
}

struct StandInRun {
    int console = -1;
    int report = -1;
    pid_t pid = -1;
    pid_t guardian = -1;
};

StandInRun start_run(std::uint8_t held) {
    StandInRun r;
    char path[] = "/tmp/vz-guardian-XXXXXX";
    r.console = ::mkstemp(path);
    ::unlink(path);
    set_bytes(r.console, std::string{kOwnMode, kSaved, 'L'});
    int p[2];
    if (::pipe(p) != 0) return r;
    r.pid = ::fork();
    if (r.pid == 0) {
        ::close(p[0]);
        stand_in_run(r.console, p[1], held);
    }
    ::setpgid(r.pid, r.pid);
    ::close(p[1]);
    r.report = p[0];
    if (::read(r.report, &r.guardian, sizeof r.guardian) != static_cast<ssize_t>(sizeof r.guardian))
        r.guardian = -1;
    return r;
}

void end_run(StandInRun& r) {
    ::kill(r.pid, SIGKILL);
    int status = 0;
    ::waitpid(r.pid, &status, 0);
    within_seconds(5, [&] { return ended(r.guardian); });
    ::waitpid(r.guardian, &status, WNOHANG);
    ::close(r.report);
    ::close(r.console);
}

constexpr std::uint8_t kAll = kHeldKeyCodes | kHeldLineModes | kHeldOutput;
constexpr std::uint8_t kTerminal = kHeldLineModes | kHeldKeyModes | kHeldLooks;

// The run's ends: each with what it held, how it ended, what another program
// set meanwhile, and what the console then shows.
TEST(VtGuardian, GivesBackWhatTheRunHeldWhenItDies) {
    enum class End { by_name, by_group, exited };
    struct Case {
        const char* name;
        std::uint8_t held;
        End end;
        std::string changed;  // set by "another program" before the end; "" none
        std::string after;
        std::string written = "";  // the bytes the guardian wrote
    } const cases[] = {
        {"kill -9 by name at the hot-key prompt", kAll, End::by_name, "", "US@"},
        {"kill -9 of the run's group", kAll, End::by_group, "", "US@"},
        {"kill -9 at a line prompt", kHeldLineModes | kHeldOutput, End::by_name, "", "US@"},
        {"kill -9, nothing switched", 0, End::by_name, "", "USL"},
        {"normal exit: the run gave all back", kAll | kHeldLooks, End::exited, "", "USo"},
        {"another program's modes left alone", kHeldKeyCodes | kHeldLineModes, End::by_name, "XQL",
         "XQL"},
        {"a terminal's keyboard modes and looks at the hot-key prompt", kTerminal, End::by_name,
         "", "USL", "kl"},
        {"the looks and rendition alone", kHeldLooks, End::by_group, "", "USL", "l"},
        // Written, as no terminal tells them; the line modes only as they were.
        {"the keyboard modes, the line modes another's", kTerminal, End::by_name, "XQL", "XQL",
         "kl"},
    };
    for (const Case& c : cases) {
        StandInRun r = start_run(c.held);
        ASSERT_GT(r.guardian, 0) << c.name;
        // The terminal's and job control's signals neither end nor stop it.
        for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM})
            ::kill(r.guardian, sig);
        if (!c.changed.empty()) set_bytes(r.console, c.changed);
        switch (c.end) {
            case End::by_name: {
                const std::vector<pid_t> found = named(kRunName, r.pid);
                ASSERT_EQ(found, std::vector<pid_t>{r.pid}) << c.name;  // not the guardian
                ::kill(found[0], SIGKILL);
                break;
            }
            case End::by_group: ::kill(-::getpgid(r.pid), SIGKILL); break;
            case End::exited: ::kill(r.pid, SIGUSR1); break;
        }
        int status = 0;
        ASSERT_EQ(::waitpid(r.pid, &status, 0), r.pid) << c.name;
        EXPECT_TRUE(within_seconds(5, [&] { return ended(r.guardian); })) << c.name;
        EXPECT_EQ(bytes_of(r.console), c.after) << c.name;
        EXPECT_EQ(written_to(r.console), c.written) << c.name;
        end_run(r);
    }
}

// A stop the run cannot see: the guardian gives all back within its watch,
// the terminal's keyboard modes and looks included; at the continue the run
// hears from it, that it gave them back, before taking them again, and a
// second stop is seen as the first.
TEST(VtGuardian, GivesBackAtAStopAndTheRunTakesThemAgain) {
    StandInRun r = start_run(kAll | kHeldKeyModes | kHeldLooks);
    ASSERT_GT(r.guardian, 0);
    const std::string held{kRawMode, kRaw, kUtf8};
    ASSERT_TRUE(within_seconds(5, [&] { return bytes_of(r.console) == held; }));
    for (int round = 0; round < 2; ++round) {
        ::kill(r.pid, SIGSTOP);
        EXPECT_TRUE(within_seconds(5, [&] { return bytes_of(r.console) == "US@"; })) << round;
        EXPECT_EQ(written_to(r.console), round == 0 ? "kl" : "klkl") << round;
        ::kill(r.pid, SIGCONT);
        char answered = 0;
        ASSERT_EQ(::read(r.report, &answered, 1), 1);
        EXPECT_EQ(answered, 'G') << round;  // the guardian answered, and had given back
        EXPECT_EQ(bytes_of(r.console), held) << round;
        EXPECT_NE(state_of(r.guardian), 'T');
    }
    // Killed while stopped: given back at the stop, nothing more after it.
    ::kill(r.pid, SIGSTOP);
    ASSERT_TRUE(within_seconds(5, [&] { return bytes_of(r.console) == "US@"; }));
    set_bytes(r.console, "XQL");  // the shell's meanwhile
    ::kill(r.pid, SIGKILL);
    EXPECT_TRUE(within_seconds(5, [&] { return ended(r.guardian); }));
    EXPECT_EQ(bytes_of(r.console), "XQL");
    end_run(r);
}

// A stop by a tracer (a debugger's breakpoint) is none of the shell's: the
// tracer keeps the terminal as it finds it and lets the run go on without a
// SIGCONT, after which the run would never take again what was given back.
// Nothing is given back, however long it holds the run.
TEST(VtGuardian, LeavesARunHeldByATracerAlone) {
    StandInRun r = start_run(kAll | kHeldKeyModes | kHeldLooks);
    ASSERT_GT(r.guardian, 0);
    const std::string held{kRawMode, kRaw, kUtf8};
    ASSERT_TRUE(within_seconds(5, [&] { return bytes_of(r.console) == held; }));
    if (::ptrace(PTRACE_SEIZE, r.pid, nullptr, nullptr) != 0) {
        end_run(r);
        GTEST_SKIP() << "ptrace is not allowed here";
    }
    ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, r.pid, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(r.pid, &status, 0), r.pid);
    ASSERT_EQ(state_of(r.pid), 't');
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // thirty of the guardian's looks
    EXPECT_EQ(bytes_of(r.console), held);
    EXPECT_EQ(written_to(r.console), "");
    ::ptrace(PTRACE_DETACH, r.pid, nullptr, nullptr);
    end_run(r);
}

// Started by hand, or for another process, it does nothing.
TEST(VtGuardian, ActsOnlyForTheProcessThatStartedIt) {
    const std::string parent = std::to_string(::getppid());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"3", "4", parent}, {"0", "1", "x"}}) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> argv{const_cast<char*>(kGuardianName)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VZ_STAND_IN_GUARDIAN, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.size();
    }
}

}  // namespace
}  // namespace vz::vt
