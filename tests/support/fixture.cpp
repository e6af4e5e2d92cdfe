#include "tests/support/fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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

// The PC's colour order (blue, green, cyan, red, ...) in the terminal's.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int fg_index(unsigned attr) {
    return kPcToAnsi[attr & 7] + ((attr & 8) ? 8 : 0);
}

int bg_index(unsigned attr) {
    return kPcToAnsi[(attr >> 4) & 7];
}

const char* program_path() {
    return VZ_PROGRAM;
}

Launch program_in(const TempDir& dir) {
    Launch l;
    l.program = program_path();
    l.cwd = dir.path();
    return l;
}

}  // namespace vz::test
