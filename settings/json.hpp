// JSON settings, read by a reader of JSON's own grammar (RFC 8259) into the
// same entries as TOML gives, never into another text.
#pragma once

#include <string_view>
#include <vector>

#include "area/variable_area.hpp"
#include "settings/settings_value.hpp"

namespace vz::settings {

// Reads a JSON text as RFC 8259 has it: any value at the top, strings of
// UTF-8 with their escapes decoded (a surrogate pair as the one character it
// stands for), no raw control character in them, numbers in JSON's form, and
// nothing but blanks around the value. Into `entries` go the members of the
// object at the top, each with its key as read and as typed, the key's line
// and its value's (and each element's) line. Arrays and objects nest at
// most kMaxNesting deep in a member's value; the contents of an object below
// the top are not kept. False, with the problem: text that is not JSON in
// JSON's words ("not JSON: ..."), a lone surrogate, which names no character,
// and JSON that holds no object of settings in the settings' words.
bool read_json(std::string_view text, std::vector<Entry>& entries, Problem& problem);

// Reads a JSON text and applies its members to `area` by apply_entries'
// rules (fields.hpp), as apply does with TOML.
bool apply_json(std::string_view text, VariableArea& area, std::vector<Problem>& problems);

}  // namespace vz::settings
