// The settings one key at a time, for `get` and `set`; an executable's
// bytes read from elsewhere than a file; and JSON as the TOML that `apply`
// reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "area/area_file.hpp"
#include "area/variable_area.hpp"
#include "settings/settings_text.hpp"

namespace vz::settings {

// The keys are those of `show`, and one element of an array by its number:
// KEY.N, N from 0 to 9 (`menu_entries.3`, `setup_strings.0`).

// The value of `key` as `get` prints it, with its line end: in the form
// `show` prints after the "=" (a whole array on one line), or its plain
// text with `raw` (an array's elements one a line). False, with the
// problem, for a key that is none of these.
bool get_value(const VariableArea& area, std::string_view key, bool raw, std::string& out,
               std::string& problem);

// The settings text that applies KEY=VALUE `pairs` (VALUE in TOML's form)
// at once: a line for each whole key, and for an array that the pairs name
// by element, the whole array with the area's own elements and the named
// ones changed, each element on its own line. `line_keys[n - 1]` is the key
// as typed that line n comes from ("" for the array's other lines). False,
// with the problem, for a key that is none of get's (but setup_count, which
// apply refuses in its own words), a value with a line end, or an element
// named twice.
struct SetText {
    std::string text;
    std::vector<std::string> line_keys;
};
bool set_text(const VariableArea& area, const std::vector<std::string>& pairs, SetText& out,
              std::string& problem);

// Where the load reads an executable from standard input: up to the end of
// an area whose marker stands at the last offset a load searches.
inline constexpr std::size_t kExecutableWindow = kMaxMarkerOffset + kAreaSize;

// The area in an executable's first bytes, found and checked as a load
// from a file finds it: ok, no_area or other_version (out.version then
// holds the version).
AreaStatus loaded_from_bytes(const std::uint8_t* data, std::size_t len, LoadedArea& out);

// A JSON object, as `show --format=json` writes it, as TOML text with the
// same keys and values: the object's members as key/value lines, its
// arrays as they are. `lines[n - 1]` is the JSON line that TOML line n
// comes from. False, with the problem and its JSON line, for text outside
// JSON's strings that JSON does not allow, or no object. The TOML reader
// then checks the rest (and refuses `null`, which TOML lacks).
bool json_as_toml(std::string_view json, std::string& toml, std::vector<int>& lines,
                  Problem& problem);

}  // namespace vz::settings
