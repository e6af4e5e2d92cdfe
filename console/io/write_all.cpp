#include "console/io/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vz::io {

std::size_t write_all(int fd, const void* bytes, std::size_t len, WriteCall write, int wait_ms) {
    const auto* p = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = write(fd, p + done, len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            const int r = ::poll(&pf, 1, wait_ms);
            if (r < 0 && errno != EINTR) break;
            if (r == 0) {
                errno = EAGAIN;
                break;
            }
        } else {
            if (n == 0) errno = EIO;
            break;
        }
    }
    return done;
}

}  // namespace vz::io
