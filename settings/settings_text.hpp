// A variable area's settings as text: the TOML that `show` writes, and
// reading such text back onto a record with the dialogue's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "area/area_file.hpp"
#include "area/variable_area.hpp"
#include "console/console.hpp"

namespace vz::settings {

// The settings of a loaded area as TOML, in a fixed layout with comments for
// the reader. The text depends on the area alone, never on the file's name,
// so that two files with the same settings show the same. With `colors`,
// each attribute's comment is drawn in that attribute's PC colours.
std::string show(const LoadedArea& loaded, const ColorCaps* colors = nullptr);

// Each key as `show` prints it, in show's order: the value's TOML form
// after the "=" and its plain text (the string's contents, the number's
// digits); an array's elements one by one.
struct FieldValue {
    std::string toml, plain;
};
struct Field {
    const char* key;
    bool array;
    std::vector<FieldValue> values;
};
std::vector<Field> fields(const VariableArea& area);

// The same keys and values as `show`, as one JSON object (the attributes
// as numbers, all else as strings in their plain text).
std::string show_json(const LoadedArea& loaded);

// Something wrong in a settings text, at its line (1-based).
struct Problem {
    int line;
    std::string message;
};

// Reads TOML settings text and applies what it holds to `area`, which holds
// the loaded settings on entry. A field given as `show` prints it keeps its
// bytes; any other value must be one the dialogue could store. The setup
// count and the "Roll-Your-Own" entries are worked out again when an entry
// or a setup string changes, and a new entry name that this would lose is a
// problem. Returns false, with every problem found, and leaves `area` as it
// was when anything is wrong. Never crashes on any text.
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

// A field whose bytes differ between two records, in the form `show` prints
// (with the bytes beside it where the two read the same): every field whose
// bytes differ, and only those.
struct Change {
    std::string field;
    std::string before;
    std::string after;
};
std::vector<Change> changes(const VariableArea& before, const VariableArea& after);

}  // namespace vz::settings
