// The keyboard's bytes as the console's two readers of the terminal share
// them: the key readers (keyboard.cpp) and the start-up query
// (start_query.cpp), whose answers come in among the keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys/decoder.hpp"
#include "console/tty/tty.hpp"

namespace vz::keys {

inline constexpr int kTimedOut = -1, kEnded = -2;

long now_ms();

// One byte from the keyboard within wait_ms (-1: no limit), kTimedOut or
// kEnded.
int next_byte(const term::Terminal& t, int wait_ms);

// The bytes read and not taken yet.
std::uint8_t* pending();
std::size_t pending_length();
void drop_front(std::size_t offset, std::size_t n);
bool append(int b);

// The decoder's view of the keyboard now (with the protocol the terminal
// confirmed).
DecoderConfig config_now(const term::Terminal& t);

// Bytes typed ahead go back to standard input where the tty's own line input
// reads the next line.
void hand_over_typeahead(const term::Terminal& t);

// --- from the start-up query (start_query.cpp) ---

// Takes in one of its answers (a reply the decoder found).
void take_answer(const DecodeResult& r);
// The length of an OSC answer at the start of data: 0 when data holds none,
// -1 when it is not complete yet.
int take_osc_answer(const std::uint8_t* data, std::size_t len);
// Whether the terminal hung up (keyboard.cpp).
bool keyboard_gone();

// Whether an answer is still owed.
bool answers_owed();
// When the reads stop holding the terminal for the answers (now_ms()
// time), or -1 when they do not.
long answers_deadline();
// The answers are in, or no longer awaited.
void answers_settled();
// The keyboard protocols the terminal confirmed.
bool kitty_protocol();
bool modify_other_keys_level2();

}  // namespace vz::keys
