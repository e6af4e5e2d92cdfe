#include "console/io/input_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vz::input {
namespace {

constexpr std::size_t kBufferSize = 4096;
std::uint8_t g_buf[kBufferSize];
std::size_t g_pos = 0, g_len = 0;
bool g_ended = false;

bool refill() {
    if (g_ended) return false;
    for (;;) {
        const ssize_t n = ::read(0, g_buf, kBufferSize);
        if (n > 0) {
            g_pos = 0;
            g_len = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{0, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        g_ended = true;  // end of input, or an error that ends it
        return false;
    }
}

}  // namespace

int get() {
    if (g_pos == g_len && !refill()) return -1;
    return g_buf[g_pos++];
}

bool ready(int wait_ms) {
    if (g_pos < g_len || g_ended) return true;
    pollfd p{0, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        return r != 0;
    }
}

void unget(const std::uint8_t* bytes, std::size_t len) {
    const std::size_t kept = g_len - g_pos;
    if (len == 0 || len + kept > kBufferSize) return;
    std::memmove(g_buf + len, g_buf + g_pos, kept);
    std::memcpy(g_buf, bytes, len);
    g_pos = 0;
    g_len = len + kept;
}

}  // namespace vz::input
