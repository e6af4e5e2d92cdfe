// Test fixtures: a private directory with a sample executable in it, and the
// bytes of files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pty_screen.hpp"
#include "tools/sample.hpp"

namespace vz::test {

std::vector<std::uint8_t> read_bytes(const std::string& path);

// A fresh directory under $TMPDIR, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Leaves the file at path as a run killed in mid-save leaves it: a whole
// journal beside it of a save that changes the area's first and last
// settings bytes (at offset), and the file with the first of them written.
// The file's bytes as the save would have made them.
std::vector<std::uint8_t> interrupt_save(const std::string& path, long offset);

// Waits until the clock that stamps files has passed the last write of the
// file at path, as it has for anyone who comes later than that write's
// clock tick.
void wait_past_write_of(const std::string& path);

// A cell's colour as Cell holds it: a palette index, or kRgb | 0xRRGGBB.
inline constexpr int kRgb = 0x1000000;

// The colours a PC attribute's foreground and background show as on a
// terminal with direct colour, as the test terminal is.
int fg_color(unsigned attr);
int bg_color(unsigned attr);

// The built programs.
const char* program_path();
const char* settings_program_path();
const char* make_sample_path();

// A run of a program with arguments, without a terminal: standard input from
// `input`, standard output and error kept apart.
struct ProgramRun {
    int status = -1;  // exit status, -1 when it did not exit
    std::string out, err;
};
ProgramRun run_program(const std::vector<std::string>& args, const std::string& input = "",
                       const std::string& cwd = ".");

// A launch of the program in dir.
Launch program_in(const TempDir& dir);

}  // namespace vz::test
