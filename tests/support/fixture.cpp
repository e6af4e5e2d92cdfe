/*
 * Supplies what the tests share: bytes of files, throwaway directories, a file left in mid-save,
 * PC colours and runs of the built programs. interrupt_save puts a journal beside a file and then
 * changes one byte of the file, and returns the bytes a finished save would hold. run_program
 * passes input and output through files in its own TempDir, which goes away when the call returns,
 * so the results are copied into the ProgramRun first.
 */
#include "tests/support/fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "area/journal.hpp"
#include "console/terminfo/rendition.hpp"

namespace vz::test {

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/vz-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> interrupt_save(const std::string& path, long offset) {
    std::vector<std::uint8_t> bytes = read_bytes(path);
    const auto at = static_cast<std::size_t>(offset);
    struct stat st {};
    ::stat(path.c_str(), &st);
    JournalRecord r{};
    r.device = static_cast<std::uint32_t>(st.st_dev);
    r.inode = static_cast<std::uint64_t>(st.st_ino);
    r.area_offset = static_cast<std::int32_t>(offset);
    // Both copies come from the bytes as first read, so this must stay ahead of the patch to
    // `bytes` at the end. The settings start 8 bytes into the area.
    std::memcpy(r.old_area, bytes.data() + at, kAreaSize);
    std::memcpy(r.new_settings, bytes.data() + at + 8, kSettingsSize);
    // XOR with a nonzero mask changes a byte whatever it held, so old and new settings differ at
    // both ends.
    r.new_settings[0] ^= 0x55;
    r.new_settings[kSettingsSize - 1] ^= 0x55;
    std::uint8_t journal[kJournalSize];
    encode_journal(r, journal);
    sample::write_file(path + kJournalSuffix, {journal, journal + kJournalSize});

    const int fd = ::open(path.c_str(), O_WRONLY);
    (void)!::pwrite(fd, r.new_settings, 1, static_cast<off_t>(at + 8));
    ::close(fd);
    std::memcpy(bytes.data() + at + 8, r.new_settings, kSettingsSize);
    return bytes;
}

void wait_past_write_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    for (struct timespec now{};;) {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // An equal time is not enough: a write made now could still get the same stamp, so the
        // clock must be strictly later.
        if (now.tv_sec > st.st_mtim.tv_sec ||
            (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec > st.st_mtim.tv_nsec))
            return;
        ::usleep(1000);
    }
}

int fg_color(unsigned attr) {
    return kRgb | static_cast<int>(kPcPalette[attr & 15]);
}

int bg_color(unsigned attr) {
    // Only three bits make the background, so bit 7 has no effect here: 0x9E gives background 1,
    // while fg_color takes 14 from it.
    return kRgb | static_cast<int>(kPcPalette[(attr >> 4) & 7]);
}

const char* program_path() {
    return VZ_PROGRAM;
}

const char* settings_program_path() {
    return VZ_SETTINGS_PROGRAM;
}

const char* make_sample_path() {
    return VZ_MAKE_SAMPLE;
}

ProgramRun run_program(const std::vector<std::string>& args, const std::string& input,
                       const std::string& cwd) {
    TempDir io;
    const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
    std::ofstream(in, std::ios::binary) << input;
    ProgramRun r;
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the program cannot reach the tester's
        // through /dev/tty.
        setsid();
        const int fds[3] = {open(in.c_str(), O_RDONLY),
                            open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i) dup2(fds[i], i);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    // Nothing has to be drained meanwhile: the output goes to files, which do not fill up as a
    // pipe does.
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const std::vector<std::uint8_t> o = read_bytes(out), e = read_bytes(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
}

Launch program_in(const TempDir& dir) {
    Launch l;
    l.program = program_path();
    l.cwd = dir.path();
    return l;
}

}  // namespace vz::test
