// The colours a terminal shows, read from its description and COLORTERM
// alone, with no query sent: for a program that only writes to the terminal
// and never reads it, and for the console's own start.
#pragma once

#include "console/terminfo/rendition.hpp"

namespace vz {

// The colour capabilities of the loaded terminal description.
void read_color_caps(ColorCaps& caps);

// The colours of the ECMA-48 subset that every colour terminal has: eight,
// for a TERM without a description.
void subset_color_caps(ColorCaps& caps);

// Whether COLORTERM says the terminal takes 24-bit colour.
bool colorterm_says_direct();

// The colours of $TERM for output on fd, without asking the terminal: its
// description's colours (direct colour by the RGB or Tc flag or COLORTERM),
// or the subset's when TERM has no description. False, with caps untouched,
// when TERM is unset, empty or "dumb".
bool describe_colors(int fd, ColorCaps& caps);

}  // namespace vz
