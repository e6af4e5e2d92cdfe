// The keystrokes of a line prompt, for the line editor: characters already
// in PC form, edit keys as PC keyboard codes. Shares the keyboard's pending
// bytes with read_key, so keys typed ahead reach whichever prompt comes next.
#pragma once

#include <cstdint>

#include "console/pc/keyboard.hpp"

namespace vz::keys {

struct Event {
    enum class Kind : std::uint8_t {
        key,            // code: an edit key, Enter, or any other key
        character,      // pc: a character to insert
        bad_character,  // a character with no PC form, or a control byte pasted
        ended,          // the terminal is gone: no more input, ever
    } kind;
    KeyCode code = kKeyUnknown;
    std::uint8_t pc = 0;
};

// Waits for the next keystroke; the terminal is in raw mode. Inside a
// bracketed paste only characters and line ends (as Enter) come; every
// other pasted byte is a bad character.
Event next_line_event();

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

// The cursor's colour as the terminal told it (an X colour such as
// "rgb:0000/0000/0000"), or nullptr.
const char* cursor_color();

// At the end of a run: an answer to that query still owed is awaited, once
// and half a second at most, and taken in, so that it never reaches the
// shell; then raw mode is left. Returns at once when every answer has come.
void settle_replies();

}  // namespace vz::keys
