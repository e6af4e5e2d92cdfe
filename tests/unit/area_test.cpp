// The variable area: finding the marker, decoding and encoding the record,
// and loading and saving through the file operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "area/file_ops.hpp"
#include "area/variable_area.hpp"
#include "tests/support/fixture.hpp"

namespace vz {
namespace {

using test::read_bytes;
using test::TempDir;

std::vector<std::uint8_t> with_marker_at(std::size_t len, std::initializer_list<std::size_t> at,
                                         const char* marker = kMarker) {
    std::vector<std::uint8_t> v(len, 'x');
    for (std::size_t o : at) std::memcpy(v.data() + o, marker, 4);
    return v;
}

struct FindCase {
    const char* name;
    std::vector<std::uint8_t> data;
    std::int32_t expected;
};

TEST(FindVariableArea, FirstWholeMarkerUpTo19900) {
    const FindCase cases[] = {
        {"at offset 0", with_marker_at(507, {0}), 0},
        {"area ends with the 20000th byte", with_marker_at(20000, {20000 - 507}), 20000 - 507},
        {"at 19900 the area runs past the 20000 bytes read", with_marker_at(20407, {19900}), -1},
        {"the last offset whose area fits", with_marker_at(20407, {19493}), 19493},
        {"first marker beyond 19900", with_marker_at(20500, {19901}), -1},
        {"upper-case HELP is no marker", with_marker_at(1000, {10}, "HELP"), -1},
        {"lower-case help is no marker", with_marker_at(1000, {10}, "help"), -1},
        {"two markers: the first counts", with_marker_at(3000, {100, 2000}), 100},
        {"empty file", {}, -1},
        {"area runs past the data", with_marker_at(600, {200}), -1},
        {"marker cut at the end", with_marker_at(3, {}), -1},
        {"beyond 20000 bytes is never searched", with_marker_at(30000, {20001}), -1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(find_variable_area(c.data.data(), c.data.size()), c.expected) << c.name;
}

std::vector<std::uint8_t> pattern_settings() {
    std::vector<std::uint8_t> b(kSettingsSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST(Settings, DecodeFollowsTheLayoutAndEncodeGivesTheSameBytes) {
    std::vector<std::uint8_t> bytes = pattern_settings();
    bytes[34] = 0x9C;  // hot key low byte over 127
    bytes[35] = 0x23;
    VariableArea a{};
    decode_settings(bytes.data(), a);
    EXPECT_EQ(a.help_screen_attr, bytes[0]);
    EXPECT_EQ(a.chart_border_attr, bytes[7]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.shell_program[0]), bytes[8]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.help_file[12]), bytes[33]);
    EXPECT_EQ(a.hot_key, 0x239C);
    EXPECT_EQ(a.setup_count, bytes[36]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.printer_name[0]), bytes[37]);
    EXPECT_EQ(static_cast<std::uint8_t>(a.menu_entries[10][0]), bytes[276 - 8]);
    EXPECT_EQ(a.setup_strings[0].count, bytes[297 - 8]);
    EXPECT_EQ(a.setup_strings[9].codes[19], bytes[498]);

    std::vector<std::uint8_t> again(kSettingsSize);
    encode_settings(a, again.data());
    EXPECT_EQ(again, bytes);
}

// Load and save against real files.
class AreaFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::memset(&variable_area, 0, sizeof variable_area);
        file_ops = &kPosixFileOps;
    }
    void TearDown() override { file_ops = &kPosixFileOps; }

    std::string write_sample(const sample::Spec& spec) {
        const std::string path = dir.file("VV.EXE");
        EXPECT_TRUE(sample::write_file(path, sample::build(spec)));
        std::snprintf(target_path, sizeof target_path, "%s", path.c_str());
        return path;
    }

    TempDir dir;
};

TEST_F(AreaFileTest, LoadThenSaveLeavesTheFileByteForByte) {
    sample::Spec spec = sample::default_spec();
    spec.settings.hot_key = 0x23C8;  // low byte over 127
    const std::string path = write_sample(spec);
    const std::vector<std::uint8_t> before = read_bytes(path);

    load_variable_area();
    EXPECT_EQ(marker_offset, spec.offset);
    EXPECT_EQ(variable_area.hot_key, 0x23C8);
    EXPECT_STREQ(variable_area.printer_name, "Epson FX-80");
    save_variable_area();
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(AreaFileTest, OnlyTheFirst20000BytesAreRead) {
    sample::Spec spec = sample::default_spec();
    spec.length = 1 << 20;
    const std::string path = write_sample(spec);
    static std::size_t total;
    total = 0;
    static FileOps counting;
    counting = kPosixFileOps;
    counting.read = [](int fd, void* buf, std::size_t len) {
        const ssize_t n = ::read(fd, buf, len);
        if (n > 0) total += static_cast<std::size_t>(n);
        return n;
    };
    file_ops = &counting;
    load_variable_area();
    EXPECT_EQ(total, kFileBufferSize);
}

// Each failure while saving ends the run with status 1 and the write message,
// and leaves the file as it was (no byte reached it).
struct SaveFault {
    const char* name;
    FileOps ops;
    const char* message;
};

FileOps failing(int which) {
    FileOps ops = kPosixFileOps;
    switch (which) {
        case 0: ops.open_update = [](const char*) { errno = EACCES; return -1; }; break;
        case 1: ops.seek = [](int, off_t) -> off_t { errno = EINVAL; return -1; }; break;
        case 2: ops.write = [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; }; break;
        case 3: ops.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }; break;
        case 4: ops.sync = [](int) { errno = EIO; return -1; }; break;
        case 5: ops.close = [](int fd) { ::close(fd); errno = EIO; return -1; }; break;
    }
    return ops;
}

TEST_F(AreaFileTest, EverySaveFailureExitsWithStatus1AndItsMessage) {
    const SaveFault faults[] = {
        {"open for update", failing(0), "\r\nError - Cannot open "},
        {"seek", failing(1), "\r\nError - can't write to "},
        {"write", failing(2), "\r\nError - can't write to "},
        {"write of no bytes", failing(3), "\r\nError - can't write to "},
        {"flush to disk", failing(4), "\r\nError - can't write to "},
        {"close", failing(5), "\r\nError - can't write to "},
    };
    const std::string path = write_sample(sample::default_spec());
    load_variable_area();
    variable_area.help_screen_attr ^= 0xFF;  // a change that must not land half-way
    const std::string log = dir.file("out.log");
    for (const SaveFault& f : faults) {
        const std::vector<std::uint8_t> before = read_bytes(path);
        EXPECT_EXIT(
            {
                const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(fd, 1);
                file_ops = &f.ops;
                save_variable_area();
            },
            testing::ExitedWithCode(1), "")
            << f.name;
        const std::vector<std::uint8_t> out = read_bytes(log);
        const std::string text(out.begin(), out.end());
        EXPECT_NE(text.find(f.message), std::string::npos) << f.name << ": " << text;
        EXPECT_EQ(text.find("completed"), std::string::npos) << f.name;
        if (std::strcmp(f.name, "flush to disk") != 0 && std::strcmp(f.name, "close") != 0) {
            EXPECT_EQ(read_bytes(path), before) << f.name;
        }
    }
}

}  // namespace
}  // namespace vz
