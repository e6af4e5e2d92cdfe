// The Linux console as a PC keyboard. At the hot-key prompt the console's
// keyboard is switched to key codes (its medium-raw mode) for that one key,
// so every key arrives as itself whatever keymap is loaded, and Alt+Fn does
// not switch consoles; every exit path gives the keyboard its mode back, and
// a guardian (guardian.hpp) gives back the keyboard's mode, the tty's
// line modes and the output mode at a SIGKILL or a SIGSTOP. Key codes are
// used only with a guardian beside the run. Elsewhere keys are read as
// strings, told apart by the loaded keymap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/pc/keyboard.hpp"

namespace vz::vt {

// At the terminal's opening, fd being the controlling terminal: on a Linux
// console whose keyboard this process may switch, starts the guardian;
// where the console refuses, reads its loaded keymap's strings. Does
// nothing elsewhere.
void open_console(int fd);

// Where keys come as the loaded keymap's strings (the console refused key
// codes, or the guardian is gone): those strings, each with its PC key,
// and their number in count; nullptr elsewhere.
const TermKeyString* keymap_strings(std::size_t& count);

// The bytes that switch the console's output to UTF-8 for the run, and those
// that give it its own mode back; nullptr when not on a Linux console, not
// in a UTF-8 locale, or where the console's output mode cannot be read
// (it is then left as it is).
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

// Async-signal-safe: gives the keyboard its mode back (the signal path),
// and tells the guardian that the run holds nothing of the terminal now.
void restore_keyboard();

// At a continue, before the run takes its modes again: waits until the
// guardian (guard.hpp) has given back what it gave back for the stop, so
// that it never undoes what the run takes. True when it gave anything back.
bool resume_console();

// After a SIGCHLD: true once, when the guardian is found gone (ended, or
// stopped and so ended). The console's key codes are then turned off, and
// keys come as the keymap's strings from here on.
bool guardian_lost();

// Where keys come as the keymap's strings: Enter and Tab told apart, by the
// modifiers held as the key arrives, from Ctrl+Enter, Shift+Tab and Ctrl+I,
// which send the same bytes. Other codes, and every code elsewhere, as given.
KeyCode key_as_held(KeyCode code);

}  // namespace vz::vt
