// The terminal's answers to the start-up query (start_query.hpp), taken in
// wherever they come among the keys, and what each one changes: the
// keyboard protocols the terminal confirmed, its direct colour, its
// cursor's colour and style.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys/decoder.hpp"

namespace vz::keys {

// The query was sent: whether it asked about direct colour, and until when
// (now_ms() time) the reads hold the terminal raw and the stops for the
// answers, or -1 when they do not.
void answers_asked(bool asked_color, long hold_until);

// Takes in one of its answers (a reply the decoder found).
void take_answer(const DecodeResult& r);
// The length of an OSC answer (ESC ] ... BEL or ST) at the start of data: 0
// when data holds none, -1 when it is not complete yet. The cursor colour's
// is taken in.
int take_osc_answer(const std::uint8_t* data, std::size_t len);

// Whether an answer is still owed.
bool answers_owed();
// No answer is awaited any more: what the terminal has not told by now it
// will not tell.
void answers_given_up();
// When the reads stop holding the terminal for the answers (now_ms()
// time), or -1 when they do not.
long answers_deadline();
// The answers are in, or no longer awaited: the terminal's modes and stops
// go back to what the reads want.
void answers_settled();

// What the answers told: the keyboard protocols the terminal confirmed,
// whether it showed a 24-bit colour back, and its cursor's colour (an X
// colour such as "rgb:0000/0000/0000", or nullptr).
bool kitty_protocol();
bool modify_other_keys_level2();
bool direct_color();
const char* cursor_color();

}  // namespace vz::keys
