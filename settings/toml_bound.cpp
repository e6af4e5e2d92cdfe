#include "settings/toml_bound.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.hpp"

namespace vz::settings {
namespace {

bool is_blank(int c) {
    return c == ' ' || c == '\t';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_bare_key_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_';
}

// An ASCII character that TOML takes as it is in a comment or string (in a
// string other than the quote and the backslash).
bool is_plain(int c) {
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
}

// The parts of a key, and the parts that a table header adds, stand on one
// line, and the dot between two parts has a key's part on each side, past
// blanks: a key's character or a quote, never another dot. So the dots of a
// line that have no dot beside them, past blanks, bound every key's parts on
// that line, whatever its strings and comments hold, and no reading of the
// line can disagree with that count. A run of dots, as in "...", counts none.
bool key_dots_within_bound(std::string_view text, std::vector<Problem>& problems) {
    int line = 1, dots = 0;
    char before = '\n';  // the last character other than a blank on the line
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            dots = 0;
        } else if (c == '.' && before != '.') {
            std::size_t next = i + 1;
            while (next < text.size() && is_blank(text[next])) ++next;
            if ((next == text.size() || text[next] != '.') && ++dots > kMaxKeyDotsOnALine) {
                problems.push_back(
                    {line, "more than " + std::to_string(kMaxKeyDotsOnALine) +
                               " dots on one line (a run of dots counts none): settings keys "
                               "have one part"});
                return false;
            }
        }
        if (!is_blank(c)) before = c;
    }
    return true;
}

// TOML 1.0's grammar, read byte by byte as its ABNF has it and without
// recursion: expressions, keys (bare, quoted and dotted, with blanks around
// the dots), values of every type, arrays across lines, inline tables,
// headers of tables and of arrays of tables, comments, and the four kinds of
// string. What matters is where a string or a comment begins and ends, so
// that the characters other than ASCII that the parser tests for blanks are
// found: in TOML they stand only in strings and comments, and the parser
// tests each one it reads elsewhere. Ranges of dates and the meaning of keys
// are left to the parser; a text that breaks one of those is refused there.
//
// The same reading takes set's VALUE alone (read_value): one value, built as
// it is read, its strings' characters decoded, so that it never goes to
// another reader.
class Grammar {
  public:
    enum class Verdict { toml, not_toml, refused };

    Grammar(std::string_view text, std::vector<Lexeme>* lexemes) : t_(text), lexemes_(lexemes) {}

    // One value alone, with blanks before it and only blanks, line ends and
    // comments after it, into `out`; each value is given `line`.
    Verdict read_value(Value& out, int line) {
        lone_ = true;
        out_ = &out;
        line_ = line;
        ws();
        value();
        if (!failed()) {
            ws_comment_newline();
            if (!failed() && peek() != kEnd) fail("a comment or the end after the value");
        }
        return verdict_;
    }

    Verdict read() {
        if (t_.starts_with("\xEF\xBB\xBF")) i_ = 3;  // a byte order mark
        while (!failed() && i_ < t_.size()) {
            ws();
            if (peek() == '[')
                header();
            else if (peek() != '#' && peek() != '\n' && peek() != '\r' && peek() != kEnd)
                keyval();
            if (failed()) break;
            ws();
            if (peek() == '#') comment();
            if (!failed() && i_ < t_.size() && !newline()) fail("a comment or the line's end");
        }
        return verdict_;
    }

    // Where the text stops being TOML or is refused, and why.
    std::size_t at() const { return at_; }
    const std::string& why() const { return why_; }

  private:
    static constexpr int kEnd = -1;

    int peek(std::size_t ahead = 0) const {
        return i_ + ahead < t_.size() ? static_cast<unsigned char>(t_[i_ + ahead]) : kEnd;
    }
    bool failed() const { return verdict_ != Verdict::toml; }

    // The text is not TOML at the current byte, which is not one of
    // `expected`; a character other than ASCII there, outside strings and
    // comments, is one the parser tests for a blank.
    bool fail(const char* expected) {
        if (failed()) return false;
        at_ = i_;
        if (!in_text_ && peek() >= 0x80) {
            verdict_ = Verdict::refused;
            why_ =
                "a character other than ASCII outside strings and comments, which TOML does not "
                "allow";
        } else {
            verdict_ = Verdict::not_toml;
            why_ = std::string("expected ") + expected;
        }
        return false;
    }

    // TOML, but the parser tests this character for a blank.
    bool refuse_after_backslash() {
        at_ = i_;
        verdict_ = Verdict::refused;
        why_ =
            "a character other than ASCII right after a backslash in a multi-line string, or after "
            "the blanks and line ends that a line-ending backslash skips: the TOML reader cannot "
            "take it there";
        return false;
    }

    // Nested deeper than any reader here takes.
    bool refuse_depth() {
        at_ = i_;
        verdict_ = Verdict::refused;
        why_ = too_deep();
        return false;
    }

    bool take(char c, const char* expected) {
        if (peek() != c) return fail(expected);
        ++i_;
        return true;
    }

    void note(Lexeme::Kind kind, std::size_t begin) {
        if (lexemes_ != nullptr && !failed()) lexemes_->push_back({kind, begin, i_});
    }

    // A string's characters as they are read, while a value is built.
    void keep(std::string_view s) {
        if (text_ != nullptr) text_->append(s);
    }

    // Whether values are built here: in a lone value, outside inline tables
    // (whose contents no setting needs).
    bool building() const { return out_ != nullptr && (into_.empty() || into_.back() != nullptr); }

    // A new value, put where it belongs (the value itself, or the end of the
    // array it is in); nullptr where none is built.
    Value* place(Value::Type type) {
        if (!building()) return nullptr;
        Value* v = into_.empty() ? out_ : &into_.back()->elements.emplace_back();
        v->type = type;
        v->line = line_;
        return v;
    }

    void ws() {
        while (is_blank(peek())) ++i_;
    }

    bool newline() {
        if (peek() == '\n') {
            ++i_;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            i_ += 2;
            return true;
        }
        return false;
    }

    // One UTF-8 character other than ASCII, in a string or a comment.
    bool non_ascii() {
        Utf8Decoder dec;
        for (std::size_t start = i_; i_ < t_.size(); ++i_) {
            const Utf8Decoder::Step step = dec.feed(static_cast<std::uint8_t>(t_[i_]));
            if (step == Utf8Decoder::Step::done) {
                ++i_;
                keep(t_.substr(start, i_ - start));
                return true;
            }
            if (step != Utf8Decoder::Step::more) {
                i_ = start;
                return fail("UTF-8");
            }
        }
        return fail("UTF-8");
    }

    // A comment runs to the line's end; of the controls it holds tabs only.
    void comment() {
        in_text_ = true;
        for (++i_; !failed() && peek() != '\n' && peek() != '\r' && peek() != kEnd;) {
            if (is_plain(peek()))
                ++i_;
            else if (peek() >= 0x80)
                non_ascii();
            else
                fail("a character of a comment");
        }
        in_text_ = false;
    }

    // *( wschar / [ comment ] newline ), as between an array's values.
    void ws_comment_newline() {
        for (;;) {
            ws();
            if (peek() == '#') {
                comment();
                if (failed()) return;
                if (peek() != kEnd && !newline()) fail("the line's end");
                if (failed() || peek() == kEnd) return;
            } else if (!newline()) {
                return;
            }
        }
    }

    bool digits(std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++i_)
            if (!is_digit(peek())) return fail("a digit");
        return true;
    }

    // An escape in a basic string, at its backslash.
    bool escape() {
        ++i_;
        constexpr std::string_view kEscapes = "btnfr\"\\", kMeant = "\b\t\n\f\r\"\\";
        if (const std::size_t k = kEscapes.find(static_cast<char>(peek()));
            peek() != kEnd && k != std::string_view::npos) {
            keep(kMeant.substr(k, 1));
            ++i_;
            return true;
        }
        const int c = peek();
        if (c != 'u' && c != 'U') return fail("an escape");
        const std::size_t hex = c == 'u' ? 4 : 8;
        ++i_;
        std::uint32_t cp = 0;
        for (std::size_t k = 0; k < hex; ++k, ++i_) {
            if (!is_hex_digit(peek())) return fail("a hexadecimal digit");
            const int d = peek();
            cp =
                cp * 16 + static_cast<std::uint32_t>(is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            i_ -= hex;
            return fail("a Unicode scalar value");
        }
        char enc[4];
        keep(std::string_view(enc, utf8_encode(cp, enc)));
        return true;
    }

    // A string of one line, at its quote.
    bool basic_string() {
        in_text_ = true;
        for (++i_; !failed();) {
            const int c = peek();
            if (c == '"') {
                ++i_;
                break;
            }
            if (c == '\\')
                escape();
            else if (is_plain(c))
                keep(t_.substr(i_++, 1));
            else if (c >= 0x80)
                non_ascii();
            else
                fail("the string's closing quote");
        }
        in_text_ = false;
        return !failed();
    }

    bool literal_string() {
        in_text_ = true;
        for (++i_; !failed();) {
            const int c = peek();
            if (c == '\'') {
                ++i_;
                break;
            }
            if (is_plain(c))
                keep(t_.substr(i_++, 1));
            else if (c >= 0x80)
                non_ascii();
            else
                fail("the string's closing apostrophe");
        }
        in_text_ = false;
        return !failed();
    }

    // A multi-line string, at its three quotes. It ends at the first run of
    // three or more of its quotes: of a run of three to five, the last three
    // close it; of a longer run, the sixth is after the string. A backslash
    // before a blank or a line end is a line-ending backslash, which skips
    // the blanks and line ends that follow; the parser tests the character
    // after a backslash, and the one after those it skips, for a blank.
    bool multi_line_string(char quote) {
        constexpr std::size_t kOpening = 3, kLongestClosing = 5;
        in_text_ = true;
        i_ += kOpening;
        newline();  // one right after the quotes is not part of it
        while (!failed()) {
            const int c = peek();
            if (c == quote) {
                std::size_t run = 0;
                while (run < kLongestClosing && peek(run) == quote) ++run;
                keep(t_.substr(i_, run >= kOpening ? run - kOpening : run));
                i_ += run;
                if (run >= kOpening) break;
            } else if (quote == '"' && c == '\\') {
                ++i_;
                // A lone value goes to no other reader: what TOML allows
                // after a backslash is read as TOML has it.
                if (peek() >= 0x80 && !lone_) return refuse_after_backslash();
                if (!is_blank(peek()) && peek() != '\n' && peek() != '\r') {
                    --i_;
                    escape();
                    continue;
                }
                ws();
                if (peek() >= 0x80 && !lone_) return refuse_after_backslash();
                if (!newline()) return fail("the line's end after a line-ending backslash");
                for (;;) {
                    if (is_blank(peek()))
                        ++i_;
                    else if (!newline())
                        break;
                }
                if (peek() >= 0x80 && !lone_) return refuse_after_backslash();
            } else if (newline()) {
                keep("\n");
            } else if (is_plain(c)) {
                keep(t_.substr(i_++, 1));
            } else if (c >= 0x80) {
                non_ascii();
            } else {
                fail("the string's closing quotes");
            }
        }
        in_text_ = false;
        return !failed();
    }

    bool starts_with(std::string_view s) const { return t_.substr(i_).starts_with(s); }

    // A simple key: bare, or a string of one line.
    bool simple_key() {
        const std::size_t begin = i_;
        if (is_bare_key_char(peek()))
            while (is_bare_key_char(peek())) ++i_;
        else if (peek() == '"')
            basic_string();
        else if (peek() == '\'')
            literal_string();
        else
            return fail("a key");
        note(Lexeme::Kind::key, begin);
        return !failed();
    }

    // A key of one or more parts, and the blanks after it.
    bool key() {
        if (!simple_key()) return false;
        for (ws(); peek() == '.'; ws()) {
            ++i_;
            ws();
            if (!simple_key()) return false;
        }
        return true;
    }

    // [ key ] or [[ key ]], its brackets together.
    void header() {
        ++i_;
        const bool array = peek() == '[';
        if (array) ++i_;
        ws();
        if (key() && take(']', "']'") && array) take(']', "']'");
    }

    // The key and the '=' of a key-value pair, with the blanks after it.
    bool key_and_equals() {
        if (!key() || !take('=', "'='")) return false;
        ws();
        return true;
    }

    void keyval() {
        if (key_and_equals()) value();
    }

    // A value that holds no value (not an array or an inline table).
    bool scalar() {
        const std::size_t begin = i_;
        const int c = peek();
        Lexeme::Kind kind = Lexeme::Kind::value;
        Value::Type type = Value::Type::boolean;
        std::string text;
        if (c == '"' || c == '\'') {
            kind = Lexeme::Kind::string;
            type = Value::Type::string;
            if (building()) text_ = &text;
            if (starts_with(c == '"' ? "\"\"\"" : "'''"))
                multi_line_string(static_cast<char>(c));
            else if (c == '"')
                basic_string();
            else
                literal_string();
            text_ = nullptr;
        } else if (starts_with("true")) {
            i_ += 4;
        } else if (starts_with("false")) {
            i_ += 5;
        } else if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
            number_or_date();
            type = number_;
        } else {
            fail("a value");
        }
        note(kind, begin);
        if (Value* v = failed() ? nullptr : place(type); v != nullptr) {
            v->text = std::move(text);
            if (type == Value::Type::integer) integer_of(t_.substr(begin, i_ - begin), *v);
        }
        return !failed();
    }

    // An integer as TOML writes it (a sign, or a base's prefix, and digits
    // with "_" between them) as its value, which is not exact beyond 64 bits.
    static void integer_of(std::string_view t, Value& v) {
        std::size_t k = 0;
        const bool negative = t[k] == '-';
        if (t[k] == '+' || t[k] == '-') ++k;
        std::uint64_t base = 10;
        if (t.size() > k + 1 && t[k] == '0' && std::string_view("xob").find(t[k + 1]) != t.npos) {
            base = t[k + 1] == 'x' ? 16 : t[k + 1] == 'o' ? 8 : 2;
            k += 2;
        }
        const std::uint64_t most = (std::uint64_t{1} << 63) - (negative ? 0 : 1);
        std::uint64_t n = 0;
        for (; k < t.size(); ++k) {
            const int d = t[k];
            if (d == '_') continue;
            const auto digit =
                static_cast<std::uint64_t>(is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
            if (n > (most - digit) / base) {
                v.exact = false;
                return;
            }
            n = n * base + digit;
        }
        v.integer = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
    }

    // DIGIT *( DIGIT / "_" DIGIT ), in the given base's digits.
    bool digit_run(bool (*is)(int)) {
        if (!is(peek())) return fail("a digit");
        while (is(peek()) || (peek() == '_' && is(peek(1)))) ++i_;
        return true;
    }

    static bool is_octal(int c) { return c >= '0' && c <= '7'; }
    static bool is_binary(int c) { return c == '0' || c == '1'; }

    // hh:mm:ss with an optional fraction of a second.
    bool partial_time() {
        if (!digits(2) || !take(':', "':'") || !digits(2) || !take(':', "':'") || !digits(2))
            return false;
        if (peek() == '.') {
            ++i_;
            if (!is_digit(peek())) return fail("a digit");
            while (is_digit(peek())) ++i_;
        }
        return true;
    }

    bool number_or_date() {
        const auto shaped = [&](std::size_t n, char c) {
            for (std::size_t k = 0; k < n; ++k)
                if (!is_digit(peek(k))) return false;
            return peek(n) == c;
        };
        number_ = Value::Type::date_time;
        if (shaped(4, '-')) {  // a date, perhaps with a time and an offset
            if (!digits(4) || !take('-', "'-'") || !digits(2) || !take('-', "'-'") || !digits(2))
                return false;
            const bool time = peek() == 'T' || peek() == 't';
            if (!time) {
                if (peek() != ' ') return true;
                ++i_;
                if (!shaped(2, ':')) {
                    --i_;  // a date alone, then a blank
                    return true;
                }
            } else {
                ++i_;
            }
            if (!partial_time()) return false;
            if (peek() == 'Z' || peek() == 'z') {
                ++i_;
            } else if (peek() == '+' || peek() == '-') {
                ++i_;
                return digits(2) && take(':', "':'") && digits(2);
            }
            return true;
        }
        if (shaped(2, ':')) return partial_time();
        number_ = Value::Type::integer;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const int base = peek(1);
            i_ += 2;
            return digit_run(base == 'x' ? is_hex_digit : base == 'o' ? is_octal : is_binary);
        }
        if (peek() == '+' || peek() == '-') ++i_;
        if (starts_with("inf") || starts_with("nan")) {
            number_ = Value::Type::floating;
            i_ += 3;
            return true;
        }
        if (peek() == '0')
            ++i_;  // no digit may follow a leading zero
        else if (!digit_run(is_digit))
            return false;
        if (peek() == '.') {
            number_ = Value::Type::floating;
            ++i_;
            if (!digit_run(is_digit)) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            number_ = Value::Type::floating;
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!digit_run(is_digit)) return false;
        }
        return true;
    }

    // A key's value, arrays and inline tables in it read with a stack of
    // their own instead of recursion.
    void value() {
        std::vector<char> open;  // '[' or '{' of each array or inline table around
        const auto opened = [&](char bracket) {
            ++i_;
            open.push_back(bracket);
            Value* v = place(bracket == '[' ? Value::Type::array : Value::Type::table);
            if (out_ != nullptr) into_.push_back(bracket == '[' ? v : nullptr);
        };
        const auto closed = [&] {
            ++i_;
            open.pop_back();
            if (out_ != nullptr) into_.pop_back();
        };
        bool want_value = true;
        while (!failed()) {
            if (want_value) {
                if ((peek() == '[' || peek() == '{') && lone_ &&
                    open.size() >= static_cast<std::size_t>(kMaxNesting))
                    return (void)refuse_depth();
                if (peek() == '[') {
                    opened('[');
                    ws_comment_newline();
                    if (peek() == ']') {
                        closed();
                        want_value = false;
                    }
                } else if (peek() == '{') {
                    opened('{');
                    ws();
                    if (peek() == '}') {
                        closed();
                        want_value = false;
                    } else {
                        key_and_equals();
                    }
                } else {
                    scalar();
                    want_value = false;
                }
                continue;
            }
            if (open.empty()) return;
            if (open.back() == '[') {
                ws_comment_newline();
                if (peek() == ',') {
                    ++i_;
                    ws_comment_newline();
                    if (peek() != ']') {
                        want_value = true;
                        continue;
                    }
                }
                if (peek() == ']')
                    closed();
                else
                    fail("',' or ']'");
            } else {
                ws();
                if (peek() == ',') {
                    ++i_;
                    ws();
                    want_value = key_and_equals();
                } else if (peek() == '}') {
                    closed();
                } else {
                    fail("',' or '}'");
                }
            }
        }
    }

    std::string_view t_;
    std::vector<Lexeme>* lexemes_;
    std::size_t i_ = 0, at_ = 0;
    bool in_text_ = false;  // in a string or a comment
    // A lone value: what is built, the arrays open around the place (nullptr
    // for an inline table), the string being read, and the line it is given.
    bool lone_ = false;
    Value* out_ = nullptr;
    std::vector<Value*> into_;
    std::string* text_ = nullptr;
    int line_ = 0;
    Value::Type number_ = Value::Type::integer;  // what number_or_date read

    Verdict verdict_ = Verdict::toml;
    std::string why_;
};

// The line (1-based) and column (in characters, 1-based) of a byte.
std::pair<int, std::size_t> line_and_column(std::string_view text, std::size_t at) {
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < at; ++k)
        if (text[k] == '\n') ++line, line_start = k + 1;
    std::size_t column = 1;
    for (std::size_t k = line_start; k < at; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
    return {line, column};
}

}  // namespace

bool readable_within_bounds(std::string_view text, std::vector<Problem>& problems,
                            Reading* reading) {
    if (!key_dots_within_bound(text, problems)) return false;
    Grammar grammar(text, reading != nullptr ? &reading->lexemes : nullptr);
    const Grammar::Verdict verdict = grammar.read();
    if (reading != nullptr) reading->toml = verdict == Grammar::Verdict::toml;
    if (verdict == Grammar::Verdict::toml) return true;
    const auto [line, column] = line_and_column(text, grammar.at());
    if (verdict == Grammar::Verdict::refused) {
        problems.push_back({line, grammar.why()});
        return false;
    }
    // Not TOML: the parser, which reads the text as the grammar does up to
    // there, refuses it in its own words, unless a character other than ASCII
    // follows, which it might test for a blank on the way.
    const std::string_view rest = text.substr(grammar.at());
    if (std::all_of(rest.begin(), rest.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    problems.push_back(
        {line, "not TOML at column " + std::to_string(column) + ": " + grammar.why()});
    return false;
}

bool is_toml(std::string_view text) {
    return Grammar(text, nullptr).read() == Grammar::Verdict::toml;
}

bool read_toml_value(std::string_view text, int line, Value& out, std::string& problem) {
    out = {};
    Grammar grammar(text, nullptr);
    const Grammar::Verdict verdict = grammar.read_value(out, line);
    if (verdict == Grammar::Verdict::toml) return true;
    out = {};
    if (grammar.why() == too_deep()) {
        problem = grammar.why();
        return false;
    }
    const auto [at_line, column] = line_and_column(text, grammar.at());
    problem = "not one TOML value: at " +
              (at_line > 1 ? "line " + std::to_string(at_line) + ", " : std::string()) + "column " +
              std::to_string(column) + ", " + grammar.why();
    return false;
}

std::string typed_key_at(std::string_view text, const Reading& reading, int line, int column) {
    // The byte at that line and character.
    std::size_t at = 0;
    for (int l = 1; l < line && at < text.size(); ++at)
        if (text[at] == '\n') ++l;
    for (int c = 1; c < column && at < text.size();) {
        ++at;
        if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++c;
    }
    // A key's parts: a part right after another, with only blanks and one
    // dot between them, belongs to the same key.
    const std::vector<Lexeme>& l = reading.lexemes;
    const auto continues = [&](std::size_t k) {
        if (k == 0 || l[k].kind != Lexeme::Kind::key || l[k - 1].kind != Lexeme::Kind::key)
            return false;
        const std::string_view between = text.substr(l[k - 1].end, l[k].begin - l[k - 1].end);
        return std::count(between.begin(), between.end(), '.') == 1 &&
               between.find_first_not_of(" \t.") == std::string_view::npos;
    };
    std::size_t from = l.size(), to = l.size();  // the key's first part, and its last one named
    if (at < text.size() && text[at] == '[') {
        // A table's header: the key after the bracket, whole.
        for (std::size_t k = 0; k < l.size() && from == l.size(); ++k)
            if (l[k].kind == Lexeme::Kind::key && l[k].begin > at) from = to = k;
        while (to + 1 < l.size() && continues(to + 1)) ++to;
    } else {
        // A key-value pair's key, before the value there, up to the part at
        // that place.
        for (std::size_t k = 0; k < l.size() && l[k].begin <= at; ++k) {
            if (l[k].kind != Lexeme::Kind::key) continue;
            if (!continues(k)) from = k;
            to = k;
        }
    }
    if (from == l.size()) return "";
    return std::string(text.substr(l[from].begin, l[to].end - l[from].begin));
}

}  // namespace vz::settings
