// The keyboard: the terminal's bytes read with the escape wait, decoded into
// PC keyboard codes for the hot-key prompt and into characters and edit keys
// for the line prompts. The bytes read and not taken yet are shared by both
// and by the start-up query (start_query.hpp), whose answers come in among
// the keys, so keys typed ahead reach whichever prompt comes next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys/decoder.hpp"
#include "console/pc/keyboard.hpp"

namespace vz::keys {

inline constexpr int kTimedOut = -1, kEnded = -2;

// At the console's opening, after the terminal's: the keyboard's forms as
// its description tells them (its key strings, and whether F11 to F20 are
// Shift+F1 to F10).
void open();

long now_ms();

// One byte from the keyboard within wait_ms (-1: no limit), kTimedOut or
// kEnded. Before a wait without limit, a disturbed terminal has its modes
// put back, and the hooks (hooks.hpp) bring the screen up to date.
int next_byte(int wait_ms);

// The bytes read and not taken yet.
std::uint8_t* pending();
std::size_t pending_length();
void drop_front(std::size_t offset, std::size_t n);
bool append(int b);

// Whether the terminal hung up.
bool keyboard_gone();

// The decoder's view of the keyboard now (with the protocol the terminal
// confirmed, and the Linux console's keymap where its strings are read).
DecoderConfig config_now();

// Bytes typed ahead go back to standard input where the tty's own line input
// reads the next line.
void hand_over_typeahead();

// The keystrokes of a line prompt, for the line editor: characters already
// in PC form, edit keys as PC keyboard codes.
struct Event {
    enum class Kind : std::uint8_t {
        key,            // code: an edit key, Enter, or any other key
        character,      // pc: a character to insert
        bad_character,  // a character with no PC form, or a control byte pasted
        suspend,        // the suspend key (term::suspend_key), typed
        ended,          // the terminal is gone: no more input, ever
    } kind;
    KeyCode code = kKeyUnknown;
    std::uint8_t pc = 0;
};

// Waits for the next keystroke; the terminal is in raw mode. Inside a
// bracketed paste only characters and line ends (as Enter) come; every
// other pasted byte is a bad character.
Event next_line_event();

// The hot key: one keystroke, without echo, as its PC code; Enter at the end
// of input. Where keystrokes do not come from a terminal, one line of
// standard input, its line end included: an empty line is Enter, a line of
// one byte is the key that sends that byte, and any other line is the key
// by_name names (kKeyUnknown when it names none, or by_name is null).
KeyCode read_hot_key(KeyCode (*by_name)(const char* name));

}  // namespace vz::keys
