// The Linux console as a PC keyboard. At the hot-key prompt the console's
// keyboard is switched to key codes (its medium-raw mode) for that one key,
// so every key arrives as itself whatever keymap is loaded, and Alt+Fn does
// not switch consoles; every exit path, and a guardian process for SIGKILL,
// gives the keyboard its mode back. Where the console refuses the mode,
// keys are read as strings, told apart by the loaded keymap.
#pragma once

#include <cstdint>

#include "console/key_decoder.hpp"
#include "console/pc_keyboard.hpp"

namespace vz::vt {

// At the terminal's opening, fd being the controlling terminal: on a Linux
// console whose keyboard this process may switch, starts the guardian;
// where the console refuses, puts the loaded keymap's strings into keys.
// Does nothing elsewhere.
void open_console(int fd, DecoderConfig& keys);

// The bytes that switch the console's output to UTF-8 for the run, and those
// that give it its own mode back; nullptr when not on a Linux console or
// not in a UTF-8 locale.
const char* utf8_output_on(bool utf8_locale);
const char* utf8_output_off(bool utf8_locale);

// Switches the keyboard to key codes for one key read; true when they come.
// False where there is no such console, it refuses, or keys typed earlier
// are still waiting as strings. Safe to repeat.
bool key_codes_on();

// Whether key codes are coming now: a stop gives the keyboard its own mode
// back until resume_keyboard.
bool key_codes_active();

// After a stop and a continue within one key read: key codes again.
void resume_keyboard();

// Gives the keyboard its mode back, the rest of the codes typed for this
// one key (its release) dropped, and its lock keys as they were left.
void key_codes_off();

// One byte read while key codes are on: true, with code set, when it
// completes a keystroke.
bool take_key_byte(std::uint8_t byte, KeyCode& code);

// Async-signal-safe: gives the keyboard its mode back (the signal path).
void restore_keyboard();

}  // namespace vz::vt
