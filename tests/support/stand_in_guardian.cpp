// The console's guardian on a stand-in console: a scratch file whose byte 0
// is the keyboard's mode, byte 1 the tty's line modes (their c_lflag) and
// byte 2 the output mode ('@' once given back), and the bytes written to the
// terminal follow, so that the guardian's process can be watched without a
// console.
#include <sys/stat.h>
#include <unistd.h>

#include "console/vt/guardian.hpp"

namespace {

char byte_at(int fd, off_t at) {
    char c = 0;
    return ::pread(fd, &c, 1, at) == 1 ? c : 0;
}
void set_byte(int fd, off_t at, char c) {
    (void)!::pwrite(fd, &c, 1, at);
}

bool is_stand_in(int fd, pid_t, bool) {
    struct stat s {};
    return ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
}
int get_mode(int fd) {
    const char c = byte_at(fd, 0);
    return c != 0 ? c : -1;
}
bool set_mode(int fd, int mode) {
    set_byte(fd, 0, static_cast<char>(mode));
    return true;
}
bool get_line(int fd, termios& modes) {
    modes = termios{};
    modes.c_lflag = static_cast<tcflag_t>(byte_at(fd, 1));
    return true;
}
void set_line(int fd, const termios& modes) {
    set_byte(fd, 1, static_cast<char>(modes.c_lflag));
}
void output_back(int fd) {
    set_byte(fd, 2, '@');
}
// The bytes written to the terminal go after those three, in order.
void write_bytes(int fd, const char* bytes, std::size_t n) {
    struct stat s {};
    if (::fstat(fd, &s) != 0) return;
    (void)!::pwrite(fd, bytes, n, s.st_size > 3 ? s.st_size : 3);
}

constexpr vz::vt::ConsoleOps kStandIn = {is_stand_in, get_mode,    set_mode,   get_line,
                                         set_line,    output_back, write_bytes};

}  // namespace

int main(int argc, char** argv) {
    return vz::vt::guardian_main(argc, argv, kStandIn);
}
