// The start-up query: once at start the terminal is asked which keyboard
// protocol it speaks, whether it shows 24-bit colour, and (where it can be
// given back) its cursor's colour and style. Its answers are taken in by
// answers.hpp wherever they come.
#pragma once

namespace vz::keys {

// Asks the terminal, once at start and in raw mode, which keyboard protocol
// it speaks, (ask_color) whether it shows 24-bit colour and (ask_cursor)
// its cursor's colour. Where the line prompts read this terminal, the
// answers are taken whenever they come, at the reads (the terminal kept raw
// and stops held until the last has come, half a second at most), and the
// first prompt is drawn meanwhile; otherwise they are awaited here, half a
// second at most. A 24-bit colour shown back after this returned repaints
// the screen in the exact palette, and a cursor colour told then is the one
// given back. Keys typed meanwhile are kept for the first prompt. True when
// the terminal showed a 24-bit colour back before this returned.
bool start_up_query(bool ask_color, bool ask_cursor);

// At the end of a run: an answer to that query still owed is awaited, once
// and half a second at most, and taken in, so that it never reaches the
// shell; then raw mode is left. Returns at once when every answer has come.
void settle_replies();

// The suspend key, read at a line prompt: the answers still owed are
// awaited first (until their deadline, as a stop waits for them), the keys
// typed meanwhile kept for the prompts after the continue; then the job
// stops, and this returns once it is continued.
void suspend();

}  // namespace vz::keys
