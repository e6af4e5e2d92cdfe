// What a settings text must keep to before the TOML parser reads it, so that
// no text crashes the program or exhausts its stack. The parser builds a
// tree as deep as the text's keys have parts, and it, the tree's teardown
// and its walks recurse on that depth; and its test for Unicode blanks
// fails on some characters from U+00A0 on, wherever it tests one. The
// grammar that finds this out also reads set's VALUE alone, and names a key
// as typed where the parser refuses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_value.hpp"

namespace vz::settings {

// The most dots on a line that may separate a key's parts (see
// key_dots_within_bound); settings keys have one part.
constexpr int kMaxKeyDotsOnALine = 32;

// A key's part, a string or another value that holds no value, at bytes
// [begin, end) of the text, as TOML 1.0's grammar reads it.
struct Lexeme {
    enum class Kind { key, string, value } kind;
    std::size_t begin, end;
};

// How TOML 1.0's grammar reads a text: whether it is TOML, and its keys and
// values up to where it stops being TOML.
struct Reading {
    bool toml = false;
    std::vector<Lexeme> lexemes;
};

// Checks a text before the parser reads it; false with the problem when the
// parser must not read it. With `reading`, how the grammar read it.
bool readable_within_bounds(std::string_view text, std::vector<Problem>& problems,
                            Reading* reading = nullptr);

// Whether TOML 1.0's grammar reads the text as TOML, whatever the bounds.
bool is_toml(std::string_view text);

// Reads `text` as set's VALUE: exactly one TOML value, with blanks before
// it and blanks and a comment after it and nothing else, into `out`, each
// value given `line`. False, with the problem, for any other text.
bool read_toml_value(std::string_view text, int line, Value& out, std::string& problem);

// The key as typed (its dotted parts, blanks and quotes included) at a
// place the parser names (its line and column, in characters) in a text
// that `reading` read: a table header's key where the place is its "[",
// else the key of the key-value pair that the place is in, up to the part
// there. "" where there is none.
std::string typed_key_at(std::string_view text, const Reading& reading, int line, int column);

}  // namespace vz::settings
