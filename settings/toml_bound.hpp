// What a settings text must keep to before the TOML parser reads it, so that
// no text crashes the program or exhausts its stack. The parser builds a
// tree as deep as the text's keys have parts, and it, the tree's teardown
// and its walks recurse on that depth; and its test for Unicode blanks
// fails on some characters from U+00A0 on, wherever it tests one.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "settings/settings_text.hpp"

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

}  // namespace vz::settings
