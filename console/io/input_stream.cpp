#include "console/io/input_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vz::input {
namespace {

constexpr std::size_t kBufferSize = 4096;

struct InputStream {
    std::uint8_t buf[kBufferSize];
    std::size_t pos = 0, len = 0;  // the bytes not taken yet: [pos, len)
    bool ended = false;            // the end of input, which stays
    int error = 0;                 // the read that failed, ending it
    void (*interrupted)() = nullptr;
};
InputStream g_in;

bool refill() {
    if (g_in.ended) return false;
    for (;;) {
        const ssize_t n = ::read(0, g_in.buf, kBufferSize);
        if (n > 0) {
            g_in.pos = 0;
            g_in.len = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) {
            if (g_in.interrupted != nullptr) g_in.interrupted();
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{0, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        g_in.ended = true;  // end of input, or an error that ends it
        if (n < 0) g_in.error = errno;
        return false;
    }
}

}  // namespace

int get() {
    if (g_in.pos == g_in.len && !refill()) return -1;
    return g_in.buf[g_in.pos++];
}

void on_interrupted(void (*hook)()) {
    g_in.interrupted = hook;
}

int error() {
    return g_in.error;
}

bool ready(int wait_ms) {
    if (g_in.pos < g_in.len || g_in.ended) return true;
    pollfd p{0, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        return r != 0;
    }
}

void unget(const std::uint8_t* bytes, std::size_t len) {
    const std::size_t kept = g_in.len - g_in.pos;
    if (len == 0 || len + kept > kBufferSize) return;
    std::memmove(g_in.buf + len, g_in.buf + g_in.pos, kept);
    std::memcpy(g_in.buf, bytes, len);
    g_in.pos = 0;
    g_in.len = len + kept;
}

}  // namespace vz::input
