/*
 * Wraps the curses terminfo lookups, folding absent and wrong-type capabilities into one result.
 */
#include "console/terminfo.hpp"

#include <term.h>

namespace vz::terminfo {

bool setup(int fd) {
    // Given err, setupterm returns on failure instead of exiting the program.
    int err = 0;
    return setupterm(nullptr, fd, &err) == 0 /* OK */;
}

const char* str(const char* name) {
    const char* s = tigetstr(name);
    return (s == nullptr || s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
}

int num(const char* name) {
    const int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

const char* param(const char* cap, int arg) {
    // The text lies in tiparm's own buffer, overwritten by the next call.
    return tiparm(cap, arg);
}

const char* param_text(const char* cap, const char* arg) {
    return tiparm(cap, arg);
}

}  // namespace vz::terminfo
