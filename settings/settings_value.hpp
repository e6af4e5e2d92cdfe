// A settings text read into values: each key it gives, with its value and
// where it stands. TOML, JSON and set's KEY=VALUE pairs are each read once,
// by a reader of their own grammar, into this table; the dialogue's rules
// read the table, never the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vz::settings {

// Something wrong in a settings text, at its line (1-based; for set, the
// number of the KEY=VALUE pair).
struct Problem {
    int line;
    std::string message;
};

// One value as its reader read it. A table's contents are not kept: no
// setting is a table, so its kind is all that a message needs.
struct Value {
    enum class Type : std::uint8_t {
        string,
        integer,
        floating,
        boolean,
        date_time,
        array,
        table,
        null
    };
    Type type = Type::null;
    std::string text;             // a string's characters, in UTF-8
    std::int64_t integer = 0;     // an integer's value, when `exact`
    bool exact = true;            // false: an integer beyond 64 bits
    std::vector<Value> elements;  // an array's
    int line = 0;                 // where it begins
};

// One key that a settings text gives, and its value.
struct Entry {
    std::string key;                     // as read: the key's characters
    std::string typed;                   // as typed (quotes and escapes included), for messages
    std::optional<std::size_t> element;  // set's KEY.N: that element of an array alone
    Value value;
    int line = 0;  // where the key stands
};

// Arrays and tables nest at most this deep in a value, counted from a key's
// value (settings nest one array deep), in every reader: so deep values never
// reach the recursion of a parser or of a value's teardown.
inline constexpr int kMaxNesting = 7;

// The refusal of a value nested deeper than that.
std::string too_deep();

}  // namespace vz::settings
