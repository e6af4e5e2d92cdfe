#include "tests/support/fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/attr_sgr.hpp"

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

int fg_color(unsigned attr) {
    return kRgb | static_cast<int>(kPcPalette[attr & 15]);
}

int bg_color(unsigned attr) {
    return kRgb | static_cast<int>(kPcPalette[(attr >> 4) & 7]);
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
