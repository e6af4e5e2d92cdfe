#include "console/terminfo/terminfo.hpp"

#include <term.h>

#include <cstring>

namespace vz::terminfo {
namespace {

constexpr std::size_t kPoolSize = 8192;

// The capabilities with their padding taken out.
struct Pool {
    char bytes[kPoolSize];
    std::size_t used = 0;
};
Pool g_pool;

// The length of a padding mark ("$<5>", "$<2.5*/>") at s, or 0.
std::size_t padding_at(const char* s) {
    if (s[0] != '$' || s[1] != '<') return 0;
    std::size_t i = 2;
    bool digits = false;
    while ((s[i] >= '0' && s[i] <= '9') || s[i] == '.') {
        digits = true;
        ++i;
    }
    while (s[i] == '*' || s[i] == '/') ++i;
    return digits && s[i] == '>' ? i + 1 : 0;
}

bool has_padding(const char* s) {
    for (; *s != '\0'; ++s)
        if (padding_at(s) > 0) return true;
    return false;
}

// Copies s to out without its padding marks: a pseudo-terminal needs no
// delays, and a mark sent as it stands shows as text.
void strip_padding(const char* s, char* out) {
    while (*s != '\0') {
        const std::size_t n = padding_at(s);
        if (n > 0) {
            s += n;
        } else {
            *out++ = *s++;
        }
    }
    *out = '\0';
}

char* without_padding(char* s) {
    if (s != nullptr && has_padding(s)) strip_padding(s, s);
    return s;
}

}  // namespace

bool setup(int fd) {
    int err = 0;
    return setupterm(nullptr, fd, &err) == 0 /* OK */;
}

const char* str(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return nullptr;
    if (!has_padding(s)) return s;
    const std::size_t n = std::strlen(s) + 1;
    if (g_pool.used + n > kPoolSize) return nullptr;  // never sent with its padding
    char* out = g_pool.bytes + g_pool.used;
    strip_padding(s, out);
    g_pool.used += std::strlen(out) + 1;
    return out;
}

int num(const char* name) {
    const int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

const char* param(const char* cap, int arg) {
    return without_padding(tiparm(cap, arg));
}

const char* param_text(const char* cap, const char* arg) {
    return without_padding(tiparm(cap, arg));
}

}  // namespace vz::terminfo
