// A console keymap read from a file in loadkeys' text form, as the console
// would give it through its ioctls: the subset that decides which keys send
// strings ("keymaps", "keycode N = ...", with or without modifier words,
// "string NAME = ...", "strings as usual"). Keysyms other than function
// keys load as keys that send no string.
#pragma once

#include <string>

#include "console/vt/keymap.hpp"

namespace vz::test {

// False, with error set to "LINE: message", when the file cannot be read or
// a line is not understood.
bool load_keymap_text(const std::string& path, vt::Keymap& km, std::string& error);

}  // namespace vz::test
