// Line input from standard input, as PC characters: edited in place by the
// line editor (line_editor.hpp) when its keys come from the screen's own
// terminal, read as the bytes of a pipe or a file otherwise.
#pragma once

#include <cstddef>

#include "console/prompts/line_status.hpp"

namespace vz::prompts {

// Reads the next line of standard input into buf (size bytes, NUL
// included), without its line end, as PC characters; see console.hpp.
// report, when given, gets the line's length and its first character with
// no PC form.
LineStatus read_line(char* buf, std::size_t size, LineReport* report = nullptr);

}  // namespace vz::prompts
