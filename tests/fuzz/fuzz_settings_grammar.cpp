// Fuzzes the grammar in front of the TOML parser against the parser itself,
// on a 256 KiB stack: for every text the parser takes, each key's part and
// each value that holds no value stands where the grammar read it, with the
// same begin and end, and every string is one for both; a text the grammar
// calls not TOML, the parser refuses. So no text reads one way to the bound
// and another to the parser. Each input is read as a text, and as choices
// that make a TOML text, so that most runs give the parser one it takes.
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

// A TOML 1.0 text made from the input's bytes, each a choice: keys of every
// spelling (bare, quoted, dotted with blanks around the dots), values of
// every type, arrays across lines with comments, inline tables, headers of
// tables and of arrays of tables, and the four kinds of string with their
// escapes, quote runs and line-ending backslashes. Each key's first part is
// new, so that the parser takes the text as the grammar does. Now and then a
// stray piece stands right after a key's part or a value (a string, a
// comment, a digit), where a reader that ends a key or a value too late or
// too soon reads a string other than the parser's: then the text is not
// TOML, and the parser must refuse it without testing a character other
// than ASCII that the bound let through.
class Maker {
  public:
    Maker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::string document() {
        std::string text = pick(4) == 0 ? "\xEF\xBB\xBF" : "";
        while (at_ < size_) {
            text += blanks();
            switch (pick(6)) {
                case 0: text += "[" + blanks() + key() + blanks() + "]"; break;
                case 1: text += "[[" + blanks() + key() + blanks() + "]]"; break;
                case 2: break;
                default: text += key() + blanks() + "=" + stray() + blanks() + value(0); break;
            }
            text += stray() + blanks() + (pick(3) == 0 ? comment() : "") + line_end();
        }
        return text;
    }

    // Whether every piece was made as TOML has it.
    bool toml() const { return !stray_; }

  private:
    int pick(int n) { return at_ < size_ ? data_[at_++] % n : 0; }

    std::string stray() {
        static const char* const kStray[] = {"\"\xc3\xa9\"",
                                             "'\xc3\xa9'",
                                             "\"\"\"\xc3\xa9\"\"\"",
                                             "'''\xc3\xa9'''",
                                             "#\xc3\xa9",
                                             "\xc3\xa9",
                                             "1",
                                             ".",
                                             "=",
                                             "-",
                                             "\"",
                                             "'"};
        if (pick(16) != 0) return "";
        stray_ = true;
        return one_of(kStray);
    }

    template <std::size_t N>
    const char* one_of(const char* const (&choices)[N]) {
        return choices[pick(static_cast<int>(N))];
    }

    std::string blanks() {
        static const char* const kBlanks[] = {"", "", " ", "\t", " \t "};
        return one_of(kBlanks);
    }

    std::string line_end() { return pick(4) == 0 ? "\r\n" : "\n"; }

    // Text of a comment or a string, with what could end or open one.
    std::string inner(bool basic, bool multi_line) {
        static const char* const kPieces[] = {"a",
                                              " ",
                                              "#",
                                              ".",
                                              "=",
                                              "[",
                                              "]",
                                              "{",
                                              "}",
                                              ",",
                                              "\t",
                                              "1",
                                              "-",
                                              "\xc3\xa9",
                                              "\xe3\x80\x80",
                                              "\xef\xbb\xbf",
                                              "\xf0\x9f\x98\x80",
                                              "\\"};
        std::string out;
        for (int n = pick(6); n > 0; --n) {
            const int kind = pick(8);
            if (kind == 0 && basic) {
                static const char* const kEscapes[] = {"\\\"",        "\\\\",   "\\n", "\\t",
                                                       "\\b",         "\\f",    "\\r", "\\u00e9",
                                                       "\\U0001F600", "\\u0022"};
                out += one_of(kEscapes);
            } else if (kind == 1 && multi_line) {  // a quote or two, never three
                out += std::string(1 + pick(2), basic ? '"' : '\'') + "a";
            } else if (kind == 2 && multi_line) {
                out += basic && pick(2) == 0 ? "\\" + blanks() + line_end() + blanks() : line_end();
            } else if (kind == 3) {
                out += basic ? "'" : "\"";
            } else {
                std::string p = one_of(kPieces);
                if (p == "\\") p = basic ? "\\\\" : "\\";
                out += p;
            }
        }
        return out;
    }

    std::string comment() { return "# " + inner(false, false) + "\"\"\" '''"; }

    std::string string_value() {
        switch (pick(4)) {
            case 0: return "\"" + inner(true, false) + "\"";
            case 1: {
                std::string s = inner(false, false);
                std::erase(s, '\'');
                return "'" + s + "'";
            }
            case 2: {
                const char* const closing[] = {"\"\"\"", "\"\"\"\"", "\"\"\"\"\""};
                return "\"\"\"" + std::string(pick(2) == 0 ? "\n" : "") + inner(true, true) + "a" +
                       closing[pick(3)];
            }
            default: {
                std::string s = inner(false, true);
                const char* const closing[] = {"'''", "''''", "'''''"};
                return "'''" + std::string(pick(2) == 0 ? "\n" : "") + s + "a" + closing[pick(3)];
            }
        }
    }

    std::string simple_key(bool first) {
        const std::string serial = first ? std::to_string(serial_++) : "";
        switch (pick(3)) {
            case 0: {
                static const char* const kBare[] = {"a", "1",    "k-",  "a1",         "1-2",
                                                    "_", "true", "inf", "1979-05-27", "0x1"};
                return one_of(kBare) + serial;
            }
            case 1: return "\"" + inner(true, false) + serial + "\"";
            default: {
                std::string s = inner(false, false);
                std::erase(s, '\'');
                return "'" + s + serial + "'";
            }
        }
    }

    std::string key() {
        std::string k = simple_key(true) + stray();
        for (int n = pick(4) - 1; n > 0; --n)
            k += blanks() + "." + blanks() + simple_key(false) + stray();
        return k;
    }

    std::string value(int depth) {
        static const char* const kScalars[] = {"0",
                                               "-17",
                                               "+99",
                                               "1_000",
                                               "0xDEAD_beef",
                                               "0o755",
                                               "0b1101",
                                               "3.14",
                                               "-0.01",
                                               "5e+22",
                                               "1E6",
                                               "-2E-2",
                                               "6.626e-34",
                                               "9_224_617.445_991",
                                               "inf",
                                               "+inf",
                                               "-nan",
                                               "true",
                                               "false",
                                               "1979-05-27T07:32:00Z",
                                               "1979-05-27 07:32:00-07:00",
                                               "1979-05-27t07:32:00.999999z",
                                               "1979-05-27T07:32:00",
                                               "1979-05-27",
                                               "07:32:00",
                                               "00:32:00.999999"};
        const int kind = pick(depth < 3 ? 5 : 3);
        if (kind == 0) return one_of(kScalars);
        if (kind <= 2) return string_value();
        if (kind == 3) {  // an array, across lines
            std::string a = "[";
            for (int n = pick(4); n > 0; --n) {
                a += between() + value(depth + 1) + stray() + between();
                if (n > 1 || pick(2) == 0) a += ",";
            }
            return a + between() + "]";
        }
        std::string t = "{" + blanks();
        for (int n = pick(3); n > 0; --n)
            t += key() + blanks() + "=" + blanks() + value(depth + 1) + stray() + blanks() +
                 (n > 1 ? "," : "");
        return t + blanks() + "}";
    }

    // What may stand between an array's values: blanks, comments, line ends.
    std::string between() {
        std::string s = blanks();
        if (pick(3) == 0) s += (pick(2) == 0 ? comment() : "") + line_end() + blanks();
        return s;
    }

    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
    int serial_ = 0;
    bool stray_ = false;
};

[[noreturn]] void differ(std::string_view what) {
    std::fprintf(stderr, "the grammar and the parser differ: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

// A text made as TOML is TOML to the grammar, unless the bound refuses it
// for its dots or for a character after a line-ending backslash.
bool refused_as_made(const std::vector<settings::Problem>& problems) {
    return !problems.empty() && (problems[0].message.starts_with("more than") ||
                                 problems[0].message.starts_with("a character other than ASCII "
                                                                 "right after a backslash"));
}

void check(std::string_view text, bool made) {
    std::vector<settings::Problem> problems;
    settings::Reading reading;
    const bool readable = settings::readable_within_bounds(text, problems, &reading);
    if (made && !reading.toml && !refused_as_made(problems))
        differ("the grammar called a text made as TOML not TOML");
    if (!readable) return;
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
    auto run = [&] {
        check(text, false);
        Maker maker(data, size);
        const std::string made = maker.document();
        check(made, maker.toml());
    };
    fuzz::on_small_stack(run);
    return 0;
}
