/* The least a configurator must do for one save: open the file, read its
 * first 20000 bytes, find the marker, write 499 bytes back, flush, close.
 * The benchmark compares a whole scripted VADEZIRO run against it. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static unsigned char buf[20000];
    int fd = open(argc > 1 ? argv[1] : "VV.EXE", O_RDWR);
    if (fd < 0) return 1;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 507) return 1;
    for (ssize_t i = 0; i + 507 <= n && i <= 19900; ++i) {
        if (memcmp(buf + i, "hElP", 4) != 0) continue;
        if (pwrite(fd, buf + i + 8, 499, i + 8) != 499) return 1;
        if (fsync(fd) != 0) return 1;
        return close(fd) != 0;
    }
    return 1;
}
