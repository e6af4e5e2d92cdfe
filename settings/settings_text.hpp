// A variable area's settings as text: the TOML that `show` writes, and
// reading such text back onto a record with the dialogue's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "area/area_file.hpp"
#include "area/variable_area.hpp"

namespace vz::settings {

// The settings of a loaded area as TOML, in a fixed layout with comments for
// the reader; file_name names the file in the first comment.
std::string show(const LoadedArea& loaded, std::string_view file_name);

// Something wrong in a settings text, at its line (1-based).
struct Problem {
    int line;
    std::string message;
};

// Reads TOML settings text and applies what it holds to `area`, which holds
// the loaded settings on entry. A field given as `show` prints it keeps its
// bytes; the setup count and the "Roll-Your-Own" entries are worked out
// again when an entry or a setup string changes. Returns false, with every
// problem found, and leaves `area` as it was when anything is wrong.
bool apply(std::string_view text, VariableArea& area, std::vector<Problem>& problems);

// A field that differs between two records, in the form `show` prints.
struct Change {
    std::string field;
    std::string before;
    std::string after;
};
std::vector<Change> changes(const VariableArea& before, const VariableArea& after);

}  // namespace vz::settings
