// A variable area's settings as text: the TOML that `show` writes, and
// reading such text back onto a record with the dialogue's rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "area/area_file.hpp"
#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "settings/fields.hpp"
#include "settings/settings_value.hpp"

namespace vz::settings {

// The settings of a loaded area as TOML, in a fixed layout with comments for
// the reader. The text depends on the area alone, never on the file's name,
// so that two files with the same settings show the same. With `colors`,
// each attribute's comment is drawn in that attribute's PC colours.
std::string show(const LoadedArea& loaded, const ColorCaps* colors = nullptr);

// The same keys and values as `show`, as one JSON object (the attributes
// as numbers, all else as strings in their plain text), its keys in
// alphabetical order.
std::string show_json(const LoadedArea& loaded);

// Reads TOML settings text and applies what it holds to `area` by
// apply_entries' rules (fields.hpp). Returns false, with every problem
// found, and leaves `area` as it was when anything is wrong. Never crashes
// on any text.
bool apply(std::string_view text, VariableArea& area, std::vector<Problem>& problems);

// Text from outside (a file name, a key, a value, a message that holds
// them) as it may reach a terminal: control characters (C0, DEL and C1),
// the characters that break a line or reorder it, and bytes that are not
// UTF-8, each byte in the setup strings' \ddd form; all else as it is. The
// result is one line of printable text, and printable of it is itself.
std::string printable(std::string_view text);

// A value echoed in a message: in `quote`s, with the quote and the
// backslash escaped by a backslash, printable, and cut after kEchoShown
// characters with a mark that gives its length.
constexpr std::size_t kEchoShown = 40;
std::string echoed(std::string_view value, char quote = '"');

// A key as typed (a quoted key with its quotes and escapes), in a message:
// printable and cut as an echoed value is.
std::string typed_shown(std::string_view typed);

// PC text, up to its NUL or `max` bytes, in UTF-8.
std::string utf8_of(const char* pc, std::size_t max);

// UTF-8 text as PC characters; false with the reason when a character has
// no PC form or is a NUL.
bool pc_of(std::string_view utf8, std::string& out, std::string& why);

}  // namespace vz::settings
