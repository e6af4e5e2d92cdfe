// Sample help-program executables for the demo and the tests: an MZ header,
// code-like filler, the variable area, and more filler after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "area/variable_area.hpp"

namespace vz::sample {

struct Options {
    std::size_t length = 12288;    // file length in bytes
    long offset = 6720;            // marker offset; negative: no area at all
    std::string version = "1.10";  // the 4 version bytes (shorter: NUL-padded)
    VariableArea settings{};       // the 499 settings bytes
};

// Plausible settings: readable colours, V.EXE and VVHELP.TXT, Alt+V as the
// hot key, an Epson-style printer with four setups in use.
VariableArea default_settings();

Options default_options();

// The file's bytes. An area that would run past `length` is cut at the end.
std::vector<std::uint8_t> build(const Options& opts);

// Writes bytes to path (created or replaced); false on any failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vz::sample
