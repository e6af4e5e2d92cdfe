// The run's side of its guardian (guardian.hpp): the one guardian of the
// run, started for the Linux console at the opening or for another terminal
// at the first wait for a key; what the run holds of the terminal, as it
// tells it; and the guardian's end, watched.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace vz::vt {

// Starts the guardian on fd, the controlling terminal, once: for the Linux
// console (own_mode its keyboard's mode, raw_mode the one the run sets for
// key codes) or for another terminal; saved is the tty's line modes as
// found. What the run holds already is told with it. True when one watches.
bool start_guard(int fd, bool linux_console, int own_mode, int raw_mode, const termios& saved);

// Whether a guardian watches.
bool guarded();

// The run holds `what` (one of the kHeld bits) now, or no longer: told to
// the guardian. False where no guardian heard it.
bool guard_hold(std::uint8_t what, bool on);

// The tty's line modes: raw the run's, or nullptr once given back.
void guard_line_modes(const termios* raw);

// The bytes that end what the run set on the terminal: its keyboard modes
// (held while there are any) and its looks and rendition (likewise).
void guard_back(const char* key_modes, std::size_t n, const char* looks, std::size_t m);

// At the end: the run holds nothing of the terminal any more.
void guard_release();

// Async-signal-safe: the run holds only `held` now, the signal path having
// given the rest back itself.
void guard_tell_now(std::uint8_t held);

// At a continue: tells the guardian what the run takes again (what it holds,
// and `extra`), and waits at most timeout_ms until it has given back what it
// meant to give back for the stop. True when it gave anything back.
bool guard_sync(std::uint8_t extra, int timeout_ms);

// After a SIGCHLD: whether the guardian has ended, or has been stopped (it
// is then ended), from here on unwatched. True once, when it is found gone.
bool guard_lost();

}  // namespace vz::vt
