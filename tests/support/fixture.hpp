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

// The palette index a PC attribute's foreground and background show as on
// a 256-colour terminal.
int fg_index(unsigned attr);
int bg_index(unsigned attr);

// The built program.
const char* program_path();

// A launch of the program in dir.
Launch program_in(const TempDir& dir);

}  // namespace vz::test
