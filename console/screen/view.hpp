// The terminal as a view of the PC screen (console/pc/screen_model.hpp),
// for a terminal that keeps it (term::Terminal::keeps_screen): brought up to
// date by sending what differs from what it was last sent, and painted whole
// from the model after anything that may have disturbed it.
//
// The model's rows are shown at the terminal's width: 80 columns, or on a
// narrower terminal each row (with the rows the PC's wrap joined to it)
// wrapped at that width, the cursor where the model's is. The view keeps a
// block of terminal rows whose contents it knows, with the terminal's cursor
// in it; it moves only within the block (rows up, line feeds down, column
// moves), so it never needs to know where the block stands on the terminal.
// A line feed below the block's last row extends it, and on the terminal's
// last row scrolls, so rows the PC screen scrolls off go on into the
// terminal's scrollback.
//
// Sequences emitted, all from the terminal's description (or the subset's
// bytes filled in where it lacks one, term::Terminal):
//   sgr0 setaf setab blink bold  renditions, only when the attribute changes
//   clear, home                  the model cleared; where the terminal erases
//                                in its own background, blanks over each row
//                                (cr, blanks, cr, ind: never a row that wraps
//                                into the next), then home
//   ind                          down one row; below the block, a new row
//                                (painted as above where needed)
//   cuu1, cuu                    rows up
//   cr, hpa (or cr cuf), cub1    column moves
//   dch1 dch ich1 ich el         an edit within a row (row_edit.hpp)
//   el, ed                       the rest of a row beyond 80 columns, and the
//                                rows below a repaint
//   bel                          bell
#pragma once

#include <cstdint>

#include "console/tty/tty.hpp"

namespace vz::view {

// At the console's opening: what has disturbed the terminal so far is no
// reason to paint it again.
void open();

// Sends what the model holds and the terminal does not show yet, and puts
// the terminal's cursor where the model's is. Before every read, at exit, and
// whenever the model needs it (a row about to scroll off, a bell).
void refresh();

// The model was cleared in attribute attr: the next refresh clears the
// terminal.
void cleared(int attr);

// The terminal's size changed: the next refresh paints it whole from its top,
// with the rows nearest the cursor.
void resized();

// Where the terminal was disturbed since this was last asked (term::
// disturbed(): someone else's meanwhile, a stop and a continue, a return to
// the foreground, output held back): the next refresh paints the current
// prompt, from the row it began on, from the line where the terminal's
// cursor now is. Asked at every refresh, and before each wait for a key.
void note_disturbance();

// The terminal's colours changed (a late answer): every cell is sent again.
void recolored();

// Gives the terminal its own rendition back (at exit).
void reset_rendition();

// Writes the PC character b as its glyph: UTF-8 in a UTF-8 locale, else
// printable ASCII as it is and "?" for the rest.
void put_glyph(const term::Terminal& t, std::uint8_t b);

// The model's hooks: before a row scrolls off, and a bell.
void before_scroll();
void bell();

}  // namespace vz::view
