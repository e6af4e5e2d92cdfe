// The keyboard mode's guardian, on a stand-in for the console: the mode is
// a byte of a scratch file (and the tty's line reset a second byte),
// so the guardian's process can be watched without a console.
#include "console/vt_guardian.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace vz::vt {
namespace {

constexpr char kOwnMode = 'U', kRawMode = 'M', kOtherMode = 'R', kReset = 'L';

int stand_in_get(int fd) {
    char c = 0;
    return ::pread(fd, &c, 1, 0) == 1 ? c : -1;
}
bool stand_in_set(int fd, int mode) {
    const char c = static_cast<char>(mode);
    return ::pwrite(fd, &c, 1, 0) == 1;
}
void stand_in_reset(int fd, const termios&) {
    (void)!::pwrite(fd, &kReset, 1, 1);
}
constexpr ModeOps kStandIn = {stand_in_get, stand_in_set, stand_in_reset};

std::string file_bytes(int fd) {
    char buf[4] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Whether pid is gone, or dead and not yet reaped.
bool ended(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return true;
    int p = 0;
    char comm[64] = "", state = 0;
    const int n = std::fscanf(f, "%d %63s %c", &p, comm, &state);
    std::fclose(f);
    return n == 3 && state == 'Z';
}

char state_of(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    int p = 0;
    char comm[64] = "", state = 0;
    (void)!std::fscanf(f, "%d %63s %c", &p, comm, &state);
    std::fclose(f);
    return state;
}

std::string comm_of(pid_t pid) {
    char path[64], name[32] = "";
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return "";
    if (std::fgets(name, sizeof name, f) == nullptr) name[0] = '\0';
    std::fclose(f);
    return name;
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

// The program's ends, from its stand-in in a child: with the raw mode on,
// killed; having given the mode back, ended normally; ended while another
// program set a raw mode of its own.
TEST(VtGuardian, GivesTheModeBackOnlyWhenTheProgramLeftItRaw) {
    enum class End { killed, exited };
    struct Case {
        const char* name;
        char mode_at_end;
        End end;
        std::string after;
    } const cases[] = {
        {"kill -9 with key codes on", kRawMode, End::killed, std::string{kOwnMode, kReset}},
        {"normal exit, mode given back", kOwnMode, End::exited, std::string{kOwnMode}},
        {"another raw mode left alone", kOtherMode, End::killed, std::string{kOtherMode}},
    };
    for (const Case& c : cases) {
        char path[] = "/tmp/vz-guardian-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::unlink(path);
        ASSERT_TRUE(stand_in_set(fd, kOwnMode));
        int report[2], out[2];
        ASSERT_EQ(::pipe(report), 0);
        ASSERT_EQ(::pipe(out), 0);
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            // The program: its standard output is a pipe the test reads to
            // its end, which the guardian must not hold open.
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::close(report[0]);
            pid_t guardian = 0;
            const int guard_fd =
                start_guardian(fd, kOwnMode, kRawMode, termios{}, kStandIn, &guardian);
            stand_in_set(fd, c.mode_at_end);
            (void)!::write(report[1], &guardian, sizeof guardian);
            if (guard_fd < 0) ::_exit(2);
            if (c.end == End::exited) ::_exit(0);
            for (;;) ::pause();
        }
        ::close(report[1]);
        ::close(out[1]);
        pid_t guardian = 0;
        ASSERT_EQ(::read(report[0], &guardian, sizeof guardian),
                  static_cast<ssize_t>(sizeof guardian));
        ::close(report[0]);
        ASSERT_GT(guardian, 0) << c.name;

        if (c.end == End::killed) {
            // The signals of a terminal and of job control reach the guardian
            // and neither end nor stop it.
            for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM})
                ::kill(guardian, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(state_of(guardian), 'S') << c.name;
            EXPECT_NE(::getpgid(guardian), ::getpgid(program)) << c.name;
            EXPECT_EQ(comm_of(guardian), "vz-kbd-guard\n") << c.name;  // not the program's name
            EXPECT_EQ(file_bytes(fd), std::string{c.mode_at_end}) << c.name;
            ::kill(program, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        char b = 0;
        EXPECT_EQ(::read(out[0], &b, 1), 0) << c.name;  // the program's output ended
        ::close(out[0]);
        EXPECT_TRUE(within_seconds(5, [&] { return ended(guardian); })) << c.name;
        EXPECT_EQ(file_bytes(fd), c.after) << c.name;
        ::close(fd);
    }
}

}  // namespace
}  // namespace vz::vt
