// Writing every byte: the one write loop of the programs, for standard
// output, the file's writes and the terminal's signal path alike.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace vz::io {

// The write call to use: ::write, or a stand-in (the file's operations).
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t len);

// Writes len bytes to fd until all are out: after a signal (EINTR) it tries
// again, and where the descriptor takes no more for now (EAGAIN) it waits
// in poll until it does, at most wait_ms each time (-1: for as long as it
// takes). Returns how many bytes went out; fewer after an error or a wait
// that timed out, errno then telling it (EIO where a write took no byte,
// EAGAIN after the wait). Async-signal-safe, with ::write.
std::size_t write_all(int fd, const void* bytes, std::size_t len, WriteCall write = ::write,
                      int wait_ms = -1);

}  // namespace vz::io
