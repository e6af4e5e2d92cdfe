// The settings one key at a time, for `get` and `set`, and an executable's
// bytes read from elsewhere than a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "area/area_file.hpp"
#include "area/variable_area.hpp"
#include "settings/settings_value.hpp"

namespace vz::settings {

// The keys are those of `show`, and one element of an array by its number:
// KEY.N, N from 0 to 9 (`menu_entries.3`, `setup_strings.0`).

// The value of `key` as `get` prints it, with its line end: in the form
// `show` prints after the "=" (a whole array on one line), or its plain
// text with `raw` (an array's elements one a line). False, with the
// problem, for a key that is none of these.
bool get_value(const VariableArea& area, std::string_view key, bool raw, std::string& out,
               std::string& problem);

// set's KEY=VALUE pairs as the entries of a settings text: KEY one of get's
// (or setup_count, which apply_entries refuses in its own words), and VALUE
// read alone as one TOML value (read_toml_value), never put into another
// text. Pair n (1-based) is line n, and its KEY as typed names it. False,
// with a problem for each pair that is neither.
bool set_entries(const std::vector<std::string>& pairs, std::vector<Entry>& entries,
                 std::vector<Problem>& problems);

// Where the load reads an executable from standard input: up to the end of
// an area whose marker stands at the last offset a load searches.
inline constexpr std::size_t kExecutableWindow = kMaxMarkerOffset + kAreaSize;

// The area in an executable's first bytes, found and checked as a load
// from a file finds it: ok, no_area or other_version (out.version then
// holds the version).
AreaStatus loaded_from_bytes(const std::uint8_t* data, std::size_t len, LoadedArea& out);

}  // namespace vz::settings
