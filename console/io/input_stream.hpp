// Standard input as one buffered byte stream, shared by line reading and, when
// no terminal is open, by key reading, so neither steals the other's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz::input {

// Next byte, or -1 at the end of input (which then stays ended), or after
// a read that failed (error() tells it).
int get();

// 0, or the error number of the read that ended the input (EISDIR for a
// directory, EIO, ...): such an input ended by no wish of the user's.
int error();

// Whether a byte can be had within wait_ms milliseconds (0: only if buffered
// or immediately readable). True at the end of input too: get() then says -1.
bool ready(int wait_ms);

// Called when a read is cut short by a signal, before it is tried again
// (the terminal's modes put back after a stop); none at first.
void on_interrupted(void (*hook)());

// Puts bytes back in front of the stream.
void unget(const std::uint8_t* bytes, std::size_t len);

}  // namespace vz::input
