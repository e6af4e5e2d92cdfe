#include "settings/toml_bound.hpp"

#include <algorithm>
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
class Grammar {
  public:
    enum class Verdict { toml, not_toml, refused };

    Grammar(std::string_view text, std::vector<Lexeme>* lexemes) : t_(text), lexemes_(lexemes) {}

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

    bool take(char c, const char* expected) {
        if (peek() != c) return fail(expected);
        ++i_;
        return true;
    }

    void note(Lexeme::Kind kind, std::size_t begin) {
        if (lexemes_ != nullptr && !failed()) lexemes_->push_back({kind, begin, i_});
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
        const int c = peek();
        if (c == 'b' || c == 't' || c == 'n' || c == 'f' || c == 'r' || c == '"' || c == '\\') {
            ++i_;
            return true;
        }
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
                ++i_;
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
                ++i_;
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
                i_ += run;
                if (run >= kOpening) break;
            } else if (quote == '"' && c == '\\') {
                ++i_;
                if (peek() >= 0x80) return refuse_after_backslash();
                if (!is_blank(peek()) && peek() != '\n' && peek() != '\r') {
                    --i_;
                    escape();
                    continue;
                }
                ws();
                if (peek() >= 0x80) return refuse_after_backslash();
                if (!newline()) return fail("the line's end after a line-ending backslash");
                for (;;) {
                    if (is_blank(peek()))
                        ++i_;
                    else if (!newline())
                        break;
                }
                if (peek() >= 0x80) return refuse_after_backslash();
            } else if (newline()) {
            } else if (is_plain(c)) {
                ++i_;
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
        if (c == '"' || c == '\'') {
            kind = Lexeme::Kind::string;
            if (starts_with(c == '"' ? "\"\"\"" : "'''"))
                multi_line_string(static_cast<char>(c));
            else if (c == '"')
                basic_string();
            else
                literal_string();
        } else if (starts_with("true")) {
            i_ += 4;
        } else if (starts_with("false")) {
            i_ += 5;
        } else if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
            number_or_date();
        } else {
            fail("a value");
        }
        note(kind, begin);
        return !failed();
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
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const int base = peek(1);
            i_ += 2;
            return digit_run(base == 'x' ? is_hex_digit : base == 'o' ? is_octal : is_binary);
        }
        if (peek() == '+' || peek() == '-') ++i_;
        if (starts_with("inf") || starts_with("nan")) {
            i_ += 3;
            return true;
        }
        if (peek() == '0')
            ++i_;  // no digit may follow a leading zero
        else if (!digit_run(is_digit))
            return false;
        if (peek() == '.') {
            ++i_;
            if (!digit_run(is_digit)) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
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
        bool want_value = true;
        while (!failed()) {
            if (want_value) {
                if (peek() == '[') {
                    ++i_;
                    open.push_back('[');
                    ws_comment_newline();
                    if (peek() == ']') {
                        ++i_;
                        open.pop_back();
                        want_value = false;
                    }
                } else if (peek() == '{') {
                    ++i_;
                    open.push_back('{');
                    ws();
                    if (peek() == '}') {
                        ++i_;
                        open.pop_back();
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
                if (take(']', "',' or ']'")) open.pop_back();
            } else {
                ws();
                if (peek() == ',') {
                    ++i_;
                    ws();
                    want_value = key_and_equals();
                } else if (take('}', "',' or '}'")) {
                    open.pop_back();
                }
            }
        }
    }

    std::string_view t_;
    std::vector<Lexeme>* lexemes_;
    std::size_t i_ = 0, at_ = 0;
    bool in_text_ = false;  // in a string or a comment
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

}  // namespace vz::settings
