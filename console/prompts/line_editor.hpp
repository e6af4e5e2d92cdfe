// The line editor of the line prompts, used when their keys come from the
// screen's own terminal.
#pragma once

#include <cstddef>

#include "console/prompts/line_status.hpp"

namespace vz::prompts {

// Reads one line at the cursor into buf (size bytes, NUL included) in raw
// mode, with cursor keys, deletion, bracketed paste and redraw after a stop.
// Returns line, or end for Ctrl+D on an empty line or a terminal gone.
LineStatus edit_line(char* buf, std::size_t size);

}  // namespace vz::prompts
