// A terminal's description as $TERM names it, and the colours it shows,
// read from the description and COLORTERM alone, with no query sent: for a
// program that only writes to the terminal and never reads it, and for the
// console's own opening.
#pragma once

#include <cstdint>

#include "console/terminfo/rendition.hpp"

namespace vz {

// How $TERM describes the terminal.
enum class Description : std::uint8_t {
    none,    // TERM unset, empty or "dumb": plain text
    subset,  // a TERM without a description: the subset of ECMA-48 that
             // every xterm-like terminal has
    entry,   // its description, loaded (terminfo.hpp reads it)
};

// Loads $TERM's description for output on fd and reads its colours into
// caps: the description's (direct colour by its RGB or Tc flag, or by
// COLORTERM), or the subset's eight; caps untouched where there is none.
Description describe_terminal(int fd, ColorCaps& caps);

// The same, for a program that only wants the colours: false, with caps
// untouched, when TERM is unset, empty or "dumb".
bool describe_colors(int fd, ColorCaps& caps);

}  // namespace vz
