// The settings' fields, each named once: its key, where it lies in the
// record, its kind (how its value is shown and read) and the rule a value
// must keep to. show, its JSON, get, set, apply and the report of changes
// all read this table; a new field is a new row (and, for a new kind, that
// kind's case in fields.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "area/variable_area.hpp"
#include "settings/settings_value.hpp"

namespace vz::settings {

enum class Kind : std::uint8_t {
    attribute,     // an integer, the PC attribute byte
    name,          // a DOS file name: 1 to 12 PC characters, then a NUL
    hot_key,       // a key of the key table, by its name
    printer_name,  // 1 to 20 PC characters, filled out with NULs
    menu_entry,    // up to 20 PC characters, filled out with blanks
    setup_string,  // up to 20 codes, in the typed form of the printer menu
    setup_count,   // worked out from the setup strings: shown in a comment, never set
};

struct Field {
    const char* key = nullptr;  // as show writes it
    Kind kind = Kind::attribute;
    std::size_t at = 0;        // where the value (or the first element) lies in VariableArea
    std::size_t size = 0;      // its bytes (an element's, for an array)
    std::size_t elements = 0;  // 0: one value; else an array of that many, as show writes it
    std::size_t reported = 1;  // the values that the report of changes compares
    const char* rule = "";     // what the dialogue stores, as a refusal says it
};

// Every field, in show's order, which the report keeps too.
std::span<const Field> settings_fields();

// The field of that key, or nullptr.
const Field* find_field(std::string_view key);

// A field's name in messages and in the report: "hot_key", "menu_entries[3]".
std::string field_name(const Field& f, std::size_t element);

// A field's value, or one element's, as show writes it: its TOML form after
// the "=", its plain text (a string's characters, a number's digits), and
// the comment beside it ("" for none). `element` counts for an array only,
// up to `reported`.
struct Shown {
    std::string toml, plain, comment;
};
Shown shown(const VariableArea& area, const Field& f, std::size_t element = 0);

// The attribute byte that an attribute field holds.
std::uint8_t attribute_of(const VariableArea& area, const Field& f);

// An attribute's colours in words, as show's comments give them: "white on
// blue", "blinking yellow on red".
std::string colours_in_words(std::uint8_t attr);

// Applies the entries to `area`, which holds the loaded settings on entry,
// with the dialogue's rules. A field given as `show` writes it keeps its
// bytes; any other value must be one the dialogue could store. The setup
// count and the "Roll-Your-Own" entries are worked out again when an entry or
// a setup string changes, and a menu entry named that this would lose is a
// problem. A field given twice, also by an element and its whole array, is
// a problem. Returns false, with every problem found (in the order of their
// lines), and leaves `area` as it was when anything is wrong.
bool apply_entries(const std::vector<Entry>& entries, VariableArea& area,
                   std::vector<Problem>& problems);

// The report of changes: each field (each element) whose bytes differ
// between two records, and only those, in the table's order and in the form
// `show` prints, with the bytes beside it where the two read the same (a hot
// key's code).
struct Change {
    std::string field;
    std::string before;
    std::string after;
};
std::vector<Change> changes(const VariableArea& before, const VariableArea& after);

}  // namespace vz::settings
