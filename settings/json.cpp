#include "settings/json.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "settings/fields.hpp"
#include "settings/settings_text.hpp"

namespace vz::settings {
namespace {

constexpr int kEnd = -1;

// What JSON's grammar lets come next.
enum class Want : std::uint8_t {
    value,        // a value: at the top, after ":" or after "," in an array
    first_value,  // a value or the array's end: just after "["
    first_key,    // a key or the object's end: just after "{"
    key,          // a key: after "," in an object
    colon,        // ":" after a key
    comma,        // "," or the end of the array or object, after a value
};

// A character that JSON's words (numbers, true, false, null) are made of,
// and that a mistyped word holds: a word is taken whole, so that a message
// names all of it.
bool is_word_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.' || c == '_';
}

// JSON's number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(std::string_view t, bool& integer) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t first = i;
    const std::size_t whole = digits();
    if (whole == 0 || (whole > 1 && t[first] == '0')) return false;
    integer = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        integer = false;
        if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        integer = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// A JSON integer's value, not exact beyond 64 bits.
void integer_of(std::string_view t, Value& v) {
    const bool negative = t[0] == '-';
    const std::uint64_t most = (std::uint64_t{1} << 63) - (negative ? 0 : 1);
    std::uint64_t n = 0;
    for (std::size_t k = negative ? 1 : 0; k < t.size(); ++k) {
        const auto digit = static_cast<std::uint64_t>(t[k] - '0');
        if (n > (most - digit) / 10) {
            v.exact = false;
            return;
        }
        n = n * 10 + digit;
    }
    v.integer = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
}

const char* expected(Want want, bool in_object) {
    switch (want) {
        case Want::value: return "a value";
        case Want::first_value: return "a value or ']'";
        case Want::first_key: return "a key in quotes or '}'";
        case Want::key: return "a key in quotes";
        case Want::colon: return "':' after the key";
        case Want::comma: return in_object ? "',' or '}'" : "',' or ']'";
    }
    return "";
}

const char* type_named(Value::Type t) {
    switch (t) {
        case Value::Type::string: return "a string";
        case Value::Type::integer:
        case Value::Type::floating: return "a number";
        case Value::Type::boolean: return "a boolean";
        case Value::Type::array: return "an array";
        case Value::Type::null: return "null";
        default: return "a value";
    }
}

// The reader: one pass over the text, with a stack of the arrays and objects
// open around the place, never recursion.
class Reader {
  public:
    Reader(std::string_view text, std::vector<Entry>& entries) : t_(text), entries_(entries) {}

    bool read(Problem& problem) {
        if (t_.starts_with("\xEF\xBB\xBF")) i_ = 3;  // a byte order mark, which JSON may ignore
        Want want = Want::value;
        bool done = false;
        while (!done && problem_.empty()) {
            ws();
            const int c = peek();
            if (c == kEnd) {
                if (open_.empty())
                    fail("not JSON: the text holds no value");
                else
                    fail(open_.back().object ? "not JSON: the object does not end"
                                             : "not JSON: the array does not end");
                break;
            }
            switch (want) {
                case Want::value:
                case Want::first_value:
                    if (want == Want::first_value && c == ']') {
                        close();
                        done = after_value(want);
                    } else if (c == '{' || c == '[') {
                        open(c == '{');
                        want = c == '{' ? Want::first_key : Want::first_value;
                    } else if (c == '"') {
                        Value v = made(Value::Type::string);
                        if (string(&v.text)) place(std::move(v));
                        done = after_value(want);
                    } else if (is_word_char(c)) {
                        if (word(want)) done = after_value(want);
                    } else {
                        unexpected(want);
                    }
                    break;
                case Want::first_key:
                case Want::key:
                    if (want == Want::first_key && c == '}') {
                        close();
                        done = after_value(want);
                    } else if (c == '"') {
                        key();
                        want = Want::colon;
                    } else {
                        unexpected(want);
                    }
                    break;
                case Want::colon:
                    if (c != ':') {
                        unexpected(want);
                        break;
                    }
                    ++i_;
                    want = Want::value;
                    break;
                case Want::comma:
                    if (c == ',') {
                        ++i_;
                        want = open_.back().object ? Want::key : Want::value;
                    } else if (c == (open_.back().object ? '}' : ']')) {
                        close();
                        done = after_value(want);
                    } else {
                        unexpected(want);
                    }
                    break;
            }
        }
        if (problem_.empty()) {
            ws();
            if (peek() != kEnd) fail("not JSON: text after the value");
        }
        if (problem_.empty() && top_ != Value::Type::table)
            fail(std::string("the text is ") + type_named(top_) + ", not an object of settings",
                 top_line_);
        problem = {problem_line_, problem_};
        return problem_.empty();
    }

  private:
    // An open array or object: where an array's elements go (nullptr where
    // they are not kept).
    struct Open {
        bool object;
        Value* array;
    };

    Value made(Value::Type type) const {
        Value v;
        v.type = type;
        v.line = line_;
        return v;
    }

    int peek() const { return i_ < t_.size() ? static_cast<unsigned char>(t_[i_]) : kEnd; }

    void fail(std::string message, int line = 0) {
        if (!problem_.empty()) return;
        problem_ = std::move(message);
        problem_line_ = line > 0 ? line : line_;
    }

    // JSON's blanks: space, tab, line feed, carriage return.
    void ws() {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) {
            if (c == '\n') ++line_;
            ++i_;
        }
    }

    // The thing at the place, for a message: a word whole, else one
    // character (or one byte that is not UTF-8).
    std::string piece() const {
        std::size_t end = i_ + 1;
        if (is_word_char(peek())) {
            while (end < t_.size() && is_word_char(static_cast<unsigned char>(t_[end]))) ++end;
        } else if (peek() >= 0x80) {
            Utf8Decoder dec;
            for (std::size_t k = i_; k < t_.size(); ++k) {
                const Utf8Decoder::Step step = dec.feed(static_cast<std::uint8_t>(t_[k]));
                if (step == Utf8Decoder::Step::more) continue;
                if (step == Utf8Decoder::Step::done) end = k + 1;
                break;
            }
        }
        return std::string(t_.substr(i_, end - i_));
    }

    void unexpected(Want want) {
        const bool in_object = !open_.empty() && open_.back().object;
        fail(std::string("not JSON: expected ") + expected(want, in_object) + ", saw " +
             echoed(piece(), '\''));
    }

    // Where a new value goes, inside an array or an object: a member of the
    // object at the top, or the end of an array that is kept; nullptr where
    // it is not kept.
    Value* slot() {
        if (open_.size() == 1 && open_.back().object) return &entries_.back().value;
        return open_.back().array;  // nullptr in an object below the top
    }

    void place(Value v) {
        if (open_.empty()) {
            top_ = v.type;
            top_line_ = v.line;
            return;
        }
        Value* s = slot();
        if (s == nullptr) return;
        if (s->type == Value::Type::array && !open_.back().object)
            s->elements.push_back(std::move(v));
        else
            *s = std::move(v);
    }

    void open(bool object) {
        // The top's object holds the settings: a member's value is the first
        // level.
        if (open_.size() > static_cast<std::size_t>(kMaxNesting)) return fail(too_deep());
        Value v = made(object ? Value::Type::table : Value::Type::array);
        Value* where = nullptr;
        if (open_.empty()) {
            // Only an object at the top holds settings: an array's elements
            // there are not kept.
            top_ = v.type;
            top_line_ = v.line;
        } else if (Value* s = slot(); s != nullptr) {
            if (!open_.back().object)
                where = &s->elements.emplace_back(std::move(v));
            else
                *(where = s) = std::move(v);
        }
        open_.push_back({object, object ? nullptr : where});
        ++i_;
    }

    void close() {
        open_.pop_back();
        ++i_;
    }

    // After a whole value: the next is "," or an end, or nothing at all at
    // the top.
    bool after_value(Want& want) {
        want = Want::comma;
        return open_.empty();
    }

    // A word where a value goes: a number, true, false or null.
    bool word(Want want) {
        const std::size_t from = i_;
        while (is_word_char(peek())) ++i_;
        const std::string_view w = t_.substr(from, i_ - from);
        Value v = made(Value::Type::null);
        bool integer = false;
        if (w == "true" || w == "false") {
            v.type = Value::Type::boolean;
        } else if (w == "null") {
            v.type = Value::Type::null;
        } else if (json_number(w, integer)) {
            v.type = integer ? Value::Type::integer : Value::Type::floating;
            if (integer) integer_of(w, v);
        } else {
            i_ = from;
            unexpected(want);
            return false;
        }
        place(std::move(v));
        return true;
    }

    // A member's key; the top object's become entries.
    void key() {
        const std::size_t from = i_;
        const int line = line_;
        std::string key;
        if (!string(&key)) return;
        if (open_.size() == 1 && open_.back().object)
            entries_.push_back({std::move(key), std::string(t_.substr(from, i_ - from)),
                                std::nullopt, Value{}, line});
    }

    // Four hexadecimal digits after "\u".
    bool hex4(std::uint32_t& cp) {
        cp = 0;
        for (int k = 0; k < 4; ++k, ++i_) {
            const int d = peek();
            const bool digit = d >= '0' && d <= '9';
            const bool letter = (d | 0x20) >= 'a' && (d | 0x20) <= 'f';
            if (!digit && !letter) {
                fail("not JSON: \\u takes four hexadecimal digits");
                return false;
            }
            cp = cp * 16 + static_cast<std::uint32_t>(digit ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        return true;
    }

    // An escape, at its backslash, decoded into out.
    bool escape(std::string& out) {
        const std::size_t at = i_;
        ++i_;
        const int c = peek();
        constexpr std::string_view kEscapes = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
        if (const std::size_t k = kEscapes.find(static_cast<char>(c));
            c != kEnd && k != std::string_view::npos) {
            out += kMeant[k];
            ++i_;
            return true;
        }
        if (c != 'u') {
            if (c == kEnd) return false;  // the string does not end
            const std::string p = piece();
            fail("not JSON: \\" + (is_word_char(c) ? p.substr(0, 1) : p) +
                 " is no escape; JSON's are \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\uXXXX");
            return false;
        }
        ++i_;
        std::uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && t_.substr(i_, 2) == "\\u") {
            // A surrogate pair, in UTF-16, for one character past U+FFFF.
            const std::size_t second = i_;
            i_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
                i_ = second;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            fail("not a character: " + std::string(t_.substr(at, 6)) +
                 " is half of a surrogate pair, which names no character alone");
            return false;
        }
        char enc[4];
        out.append(enc, utf8_encode(cp, enc));
        return true;
    }

    // A string, at its quote, decoded into out.
    bool string(std::string* out) {
        ++i_;
        for (;;) {
            const int c = peek();
            if (c == kEnd) break;
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '\\') {
                if (!escape(*out)) {
                    if (problem_.empty()) break;
                    return false;
                }
                continue;
            }
            if (c < 0x20) {
                control(c);
                return false;
            }
            if (c < 0x80) {
                *out += static_cast<char>(c);
                ++i_;
                continue;
            }
            const std::string ch = piece();
            Utf8Decoder dec;
            bool whole = false;
            for (const char b : ch)
                whole = dec.feed(static_cast<std::uint8_t>(b)) == Utf8Decoder::Step::done;
            if (!whole) {
                char code[16];
                std::snprintf(code, sizeof code, "\\%03u", static_cast<unsigned>(c & 0xFF));
                fail(std::string("not JSON: a byte that is not UTF-8 (") + code + ") in a string");
                return false;
            }
            *out += ch;
            i_ += ch.size();
        }
        fail("not JSON: a string that does not end");
        return false;
    }

    // A control character inside a string, which JSON writes as an escape.
    void control(int c) {
        switch (c) {
            case '\t': return fail("not JSON: a TAB inside a string; write \\t");
            case '\n': return fail("not JSON: a line end inside a string; write \\n");
            case '\r': return fail("not JSON: a carriage return inside a string; write \\r");
            case '\b': return fail("not JSON: a backspace inside a string; write \\b");
            case '\f': return fail("not JSON: a form feed inside a string; write \\f");
            default: break;
        }
        char text[80];
        std::snprintf(text, sizeof text,
                      "not JSON: a control character (\\%03d) inside a string; write \\u%04X", c,
                      c);
        fail(text);
    }

    std::string_view t_;
    std::vector<Entry>& entries_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::vector<Open> open_;
    Value::Type top_ = Value::Type::null;
    int top_line_ = 1;
    std::string problem_;
    int problem_line_ = 1;
};

}  // namespace

bool read_json(std::string_view text, std::vector<Entry>& entries, Problem& problem) {
    entries.clear();
    Reader reader(text, entries);
    return reader.read(problem);
}

bool apply_json(std::string_view text, VariableArea& area, std::vector<Problem>& problems) {
    std::vector<Entry> entries;
    Problem problem;
    if (!read_json(text, entries, problem)) {
        problems.push_back(std::move(problem));
        return false;
    }
    return apply_entries(entries, area, problems);
}

}  // namespace vz::settings
