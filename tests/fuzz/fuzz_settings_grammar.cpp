// Fuzzes the grammar in front of the TOML parser against the parser itself,
// on a 256 KiB stack: for every text the parser takes, each key's part and
// each value that holds no value stands where the grammar read it, with the
// same begin and end, and every string is one for both; a text the grammar
// calls not TOML, the parser refuses. So no text reads one way to the bound
// and another to the parser.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "settings/toml.hpp"
#include "settings/toml_bound.hpp"
#include "tests/fuzz/small_stack.hpp"

using namespace vz;

namespace {

// A region as the parser counts it: lines from 1, columns in characters
// from 1, after a byte order mark.
using Place = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

struct Places {
    std::vector<Place> keys, strings, values;
};

Place place_of(std::string_view text, std::size_t begin, std::size_t end) {
    std::uint32_t line = 1, column = 1, bl = 0, bc = 0;
    std::size_t k = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;; ++k) {
        if (k == begin) bl = line, bc = column;
        if (k == end) return {bl, bc, line, column};
        if (text[k] == '\n')
            ++line, column = 1;
        else if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80)
            ++column;
    }
}

Place place_of(const toml::source_region& r) {
    return {r.begin.line, r.begin.column, r.end.line, r.end.column};
}

void walk(const toml::node& node, Places& p);

void walk_table(const toml::table& t, Places& p) {
    for (auto&& [key, node] : t) {
        p.keys.push_back(place_of(key.source()));
        walk(node, p);
    }
}

void walk(const toml::node& node, Places& p) {
    if (const toml::table* t = node.as_table()) return walk_table(*t, p);
    if (const toml::array* a = node.as_array()) {
        for (const toml::node& n : *a) walk(n, p);
        return;
    }
    (node.is_string() ? p.strings : p.values).push_back(place_of(node.source()));
}

[[noreturn]] void differ(std::string_view what) {
    std::fprintf(stderr, "the grammar and the parser differ: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

void check(std::string_view text) {
    std::vector<settings::Problem> problems;
    settings::Reading reading;
    if (!settings::readable_within_bounds(text, problems, &reading)) return;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error&) {
        return;
    }
    // The parser took the text: the grammar must have read it whole.
    if (!reading.toml) differ("the grammar called a text that the parser took not TOML");
    Places grammar, parser;
    for (const settings::Lexeme& l : reading.lexemes) {
        const Place at = place_of(text, l.begin, l.end);
        (l.kind == settings::Lexeme::Kind::key      ? grammar.keys
         : l.kind == settings::Lexeme::Kind::string ? grammar.strings
                                                    : grammar.values)
            .push_back(at);
    }
    walk_table(root, parser);
    for (auto* v : {&grammar.keys, &grammar.strings, &grammar.values, &parser.keys, &parser.strings,
                    &parser.values})
        std::sort(v->begin(), v->end());
    // Each value is one node; a key's part names one node where it first
    // makes it, so the parser's keys are some of the grammar's.
    if (grammar.strings != parser.strings) differ("strings");
    if (grammar.values != parser.values) differ("values");
    if (!std::includes(grammar.keys.begin(), grammar.keys.end(), parser.keys.begin(),
                       parser.keys.end()))
        differ("keys");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto run = [&] { check(text); };
    fuzz::on_small_stack(run);
    return 0;
}
