#include "area/variable_area.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "area/file_ops.hpp"
#include "console/console.hpp"

namespace vz {

VariableArea variable_area;
char target_path[kTargetPathSize];
std::int32_t marker_offset;

namespace {

// A PC name in the host's encoding: each PC character takes at most 3 bytes.
constexpr std::size_t kHostPathSize = kTargetPathSize * 3 + 1;

int posix_open_read(const char* path) {
    return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
}
int posix_open_update(const char* path) {
    return ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
}
off_t posix_seek(int fd, off_t offset) {
    return ::lseek(fd, offset, SEEK_SET);
}

// The order of the fields in the file, shared by decoding and encoding.
template <typename Area, typename Visit>
void visit_fields(Area& a, Visit&& visit) {
    visit(&a.help_screen_attr, 1);
    visit(&a.help_highlight_attr, 1);
    visit(&a.menu_border_attr, 1);
    visit(&a.menu_text_attr, 1);
    visit(&a.menu_highlight_attr, 1);
    visit(&a.chart_text_attr, 1);
    visit(&a.chart_chars_attr, 1);
    visit(&a.chart_border_attr, 1);
    visit(a.shell_program, kNameFieldSize);
    visit(a.help_file, kNameFieldSize);
    visit(nullptr, 2);  // hot_key: a number, handled by the caller
    visit(&a.setup_count, 1);
    visit(a.printer_name, kPrinterNameSize);
    for (auto& entry : a.menu_entries) visit(entry, kMenuEntrySize);
    for (auto& s : a.setup_strings) visit(&s, sizeof s);
}

constexpr std::size_t kHotKeyOffset = 42 - 8;  // within the settings bytes

// Every fatal condition: its message in its attribute (the one argument
// fills a "%s"), then the normal attribute, a line end, and status 1.
[[noreturn]] void fatal(std::uint8_t attr, const char* message, const char* arg) {
    set_attr(attr);
    con_printf(message, arg);
    set_attr(ATTR_NORMAL);
    con_printf("\r\n");
    std::exit(1);
}

[[noreturn]] void write_failure_exit(int fd) {
    if (fd >= 0) file_ops->close(fd);
    fatal(ATTR_BRIGHT, "\r\nError - can't write to %s file.\r\n", target_path);
}

// Opens target_path, named in the host's encoding, with one of the table's
// open operations; -1 when it cannot be opened.
int open_target(int (*open)(const char*)) {
    char host_path[kHostPathSize];
    return host_text(target_path, host_path, sizeof host_path) ? open(host_path) : -1;
}

// Reads until len bytes, the end of the file or an error; returns how many
// bytes came.
std::size_t read_up_to(int fd, std::uint8_t* buf, std::size_t len) {
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n = file_ops->read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Writes until done or a failure; returns how many bytes went out.
std::size_t write_fully(int fd, const std::uint8_t* buf, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = file_ops->write(fd, buf + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

const FileOps kPosixFileOps = {
    posix_open_read, posix_open_update, ::read, posix_seek, ::write, ::fsync, ::close,
};

const FileOps* file_ops = &kPosixFileOps;

void decode_settings(const std::uint8_t* bytes, VariableArea& area) {
    std::size_t at = 0;
    visit_fields(area, [&](void* field, std::size_t n) {
        if (field != nullptr) std::memcpy(field, bytes + at, n);
        at += n;
    });
    area.hot_key = static_cast<KeyCode>(bytes[kHotKeyOffset] + 256u * bytes[kHotKeyOffset + 1]);
}

void encode_settings(const VariableArea& area, std::uint8_t* bytes) {
    std::size_t at = 0;
    visit_fields(area, [&](const void* field, std::size_t n) {
        if (field != nullptr) std::memcpy(bytes + at, field, n);
        at += n;
    });
    bytes[kHotKeyOffset] = static_cast<std::uint8_t>(area.hot_key & 0xFF);
    bytes[kHotKeyOffset + 1] = static_cast<std::uint8_t>(area.hot_key >> 8);
}

std::int32_t find_variable_area(const std::uint8_t* data, std::size_t len) {
    if (len > kFileBufferSize) len = kFileBufferSize;
    for (std::size_t i = 0; i + kMarkerSize <= len; ++i) {
        if (std::memcmp(data + i, kMarker, kMarkerSize) != 0) continue;
        // Only the first marker counts; its whole area must be in the data.
        if (i > static_cast<std::size_t>(kMaxMarkerOffset) || i + kAreaSize > len) return -1;
        return static_cast<std::int32_t>(i);
    }
    return -1;
}

void report_unopenable_target() {
    fatal(ATTR_ALERT, "\r\nError 1 - Cannot open %s file.\r\n", target_path);
}

void load_variable_area() {
    const FileOps& ops = *file_ops;
    const int fd = open_target(ops.open_read);
    if (fd < 0) report_unopenable_target();

    set_attr(ATTR_BRIGHT);
    con_printf("  Reading default parameters in %s file ......\r\n", target_path);

    // Only the first 20000 bytes are ever read; a read error ends the read.
    static std::uint8_t buffer[kFileBufferSize];
    const std::size_t len = read_up_to(fd, buffer, kFileBufferSize);
    ops.close(fd);

    const std::int32_t offset = find_variable_area(buffer, len);
    if (offset < 0) fatal(ATTR_ALERT, "Can't find variable area in file.r\n", nullptr);
    marker_offset = offset;

    char version[kVersionSize + 1];
    std::memcpy(version, buffer + offset + kMarkerSize, kVersionSize);
    version[kVersionSize] = '\0';
    if (std::strcmp(version, kSupportedVersion) != 0)
        fatal(ATTR_ALERT, "VADeziro version 1.10 cannot modify Vantip version %s\r\n", version);
    con_printf("  Configuring Vantip version %s\r\n", version);
    decode_settings(buffer + offset + kMarkerSize + kVersionSize, variable_area);
}

void save_variable_area() {
    const FileOps& ops = *file_ops;
    const int fd = open_target(ops.open_update);
    if (fd < 0) fatal(ATTR_BRIGHT, "\r\nError - Cannot open %s file.\r\n", target_path);

    set_attr(ATTR_NORMAL);
    con_printf("\r\n  Modifying %s file ......\r\n", target_path);

    std::uint8_t bytes[kSettingsSize];
    encode_settings(variable_area, bytes);
    const off_t at =
        static_cast<off_t>(marker_offset) + static_cast<off_t>(kMarkerSize + kVersionSize);
    // The bytes about to be replaced, so a write that fails half-way can put
    // them back: the file ends either as it was or wholly saved.
    std::uint8_t before[kSettingsSize];
    if (ops.seek(fd, at) != at || read_up_to(fd, before, kSettingsSize) != kSettingsSize)
        write_failure_exit(fd);
    if (ops.seek(fd, at) != at) write_failure_exit(fd);
    const std::size_t done = write_fully(fd, bytes, kSettingsSize);
    if (done < kSettingsSize) {
        if (done > 0 && ops.seek(fd, at) == at) write_fully(fd, before, done);
        write_failure_exit(fd);
    }
    // Success only once the bytes are on the disk and the file closed cleanly.
    if (ops.sync(fd) != 0) write_failure_exit(fd);
    if (ops.close(fd) != 0) write_failure_exit(-1);
}

}  // namespace vz
