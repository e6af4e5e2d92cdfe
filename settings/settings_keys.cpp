#include "settings/settings_keys.hpp"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>

namespace vz::settings {
namespace {

// A key of get's and set's: a field of show's, and the element it names
// (nullopt: the whole field).
struct KeyRef {
    Field field;
    std::optional<std::size_t> element;
};

std::optional<KeyRef> find_key(const VariableArea& area, std::string_view key) {
    const std::size_t dot = key.find('.');
    const std::string_view name = key.substr(0, dot);
    for (Field& f : fields(area)) {
        if (name != f.key) continue;
        if (dot == std::string_view::npos) return KeyRef{std::move(f), std::nullopt};
        const std::string_view n = key.substr(dot + 1);
        if (!f.array || n.size() != 1 || n[0] < '0' || n[0] > '9') return std::nullopt;
        return KeyRef{std::move(f), static_cast<std::size_t>(n[0] - '0')};
    }
    return std::nullopt;
}

std::string unknown_key(std::string_view key) {
    return "unknown key " + echoed(key) +
           ": a key that show prints, or an array's element as KEY.0 to KEY.9";
}

// JSON's number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? (which TOML
// reads as the same number).
bool json_number(std::string_view t) {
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
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

}  // namespace

bool get_value(const VariableArea& area, std::string_view key, bool raw, std::string& out,
               std::string& problem) {
    const std::optional<KeyRef> k = find_key(area, key);
    if (!k) {
        problem = unknown_key(key);
        return false;
    }
    const std::vector<FieldValue>& values = k->field.values;
    if (k->element) {
        const FieldValue& v = values[*k->element];
        out = (raw ? v.plain : v.toml) + "\n";
    } else if (!k->field.array) {
        out = (raw ? values[0].plain : values[0].toml) + "\n";
    } else if (raw) {
        out.clear();
        for (const FieldValue& v : values) out += v.plain + "\n";
    } else {
        out = "[";
        for (const FieldValue& v : values) out += (out.size() > 1 ? ", " : "") + v.toml;
        out += "]\n";
    }
    return true;
}

bool set_text(const VariableArea& area, const std::vector<std::string>& pairs, SetText& out,
              std::string& problem) {
    out = {};
    // The arrays named by element, in the order first named: each element's
    // value and the key it was given by ("" where it is the area's own).
    struct Named {
        Field field;
        std::vector<std::string> given_by;
    };
    std::vector<Named> arrays;
    for (const std::string& pair : pairs) {
        const std::size_t eq = pair.find('=');
        const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        if (value.find_first_of("\r\n") != std::string::npos) {
            problem = key + ": a value is one line";
            return false;
        }
        std::optional<KeyRef> k = find_key(area, key);
        if (!k && key != "setup_count") {
            problem = unknown_key(key);
            return false;
        }
        if (!k || !k->element) {
            out.text += (k ? std::string(k->field.key) : key) + " = " + value + "\n";
            out.line_keys.push_back(key);
            continue;
        }
        Named* named = nullptr;
        for (Named& a : arrays)
            if (std::strcmp(a.field.key, k->field.key) == 0) named = &a;
        if (named == nullptr) {
            arrays.push_back({std::move(k->field), {}});
            named = &arrays.back();
            named->given_by.assign(named->field.values.size(), "");
        }
        if (!named->given_by[*k->element].empty()) {
            problem = key + " is given twice";
            return false;
        }
        named->field.values[*k->element].toml = value;
        named->given_by[*k->element] = key;
    }
    for (const Named& a : arrays) {
        out.text += std::string(a.field.key) + " = [\n";
        out.line_keys.push_back("");
        for (std::size_t i = 0; i < a.field.values.size(); ++i) {
            out.text += "    " + a.field.values[i].toml + ",\n";
            out.line_keys.push_back(a.given_by[i]);
        }
        out.text += "]\n";
        out.line_keys.push_back("");
    }
    return true;
}

AreaStatus loaded_from_bytes(const std::uint8_t* data, std::size_t len, LoadedArea& out) {
    const std::int32_t at = find_variable_area(data, len);
    if (at < 0) return AreaStatus::no_area;
    out.marker_offset = at;
    std::memcpy(out.bytes, data + at, kAreaSize);
    std::memcpy(out.version, out.bytes + kMarkerSize, kVersionSize);
    out.version[kVersionSize] = '\0';
    if (std::strcmp(out.version, kSupportedVersion) != 0) return AreaStatus::other_version;
    decode_settings(out.bytes + kSettingsAt, out.settings);
    return AreaStatus::ok;
}

namespace {

// What JSON's grammar lets come next inside an object or an array.
enum class JsonNext : char {
    first_key,    // a key, or the object's end: just after "{"
    key,          // a key: after ","
    colon,        // ":" after a key
    value,        // after ":" in an object, or after "," in an array
    first_value,  // a value, or the array's end: just after "["
    comma,        // "," or the end, after a value
};

// What the next thing must be, said for a message.
const char* json_expected(JsonNext next, char bracket) {
    switch (next) {
        case JsonNext::first_key: return "a key in quotes or '}'";
        case JsonNext::key: return "a key in quotes";
        case JsonNext::colon: return "':' after the key";
        case JsonNext::value: return "a value";
        case JsonNext::first_value: return "a value or ']'";
        case JsonNext::comma: return bracket == '{' ? "',' or '}'" : "',' or ']'";
    }
    return "";
}

// A key that TOML takes bare: written so, so that the parser's messages
// name it as the JSON does.
bool bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

bool json_as_toml(std::string_view json, std::string& toml, std::vector<int>& lines,
                  Problem& problem) {
    toml.clear();
    lines.assign(1, 1);
    int line = 1;
    // Outside strings: the brackets open around the place (the first is
    // the object itself), what each lets come next, and whether the text
    // is past the object's end.
    std::string open;
    std::vector<JsonNext> next;
    bool ended = false, just_closed_string = false;
    bool in_member = false;  // from a member's key to the "," or "}" after its value
    const auto refuse = [&](std::string message) {
        problem = {line, std::move(message)};
        return false;
    };
    const auto new_line = [&] {
        toml += '\n';
        lines.push_back(line);
    };
    // The thing at c must be what the grammar lets come here.
    const auto allowed = [&](char c, std::initializer_list<JsonNext> ok) {
        for (const JsonNext n : ok)
            if (next.back() == n) return true;
        const char shown = c >= 0x20 && c < 0x7F ? c : '?';
        problem = {line, std::string("not JSON: expected ") +
                             json_expected(next.back(), open.back()) + ", saw '" + shown + "'"};
        return false;
    };
    const auto value_done = [&] {
        if (!next.empty()) next.back() = JsonNext::comma;
    };
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '\n') {
            ++line;
            // A key, its "=" and the start of its value stand on one line in
            // TOML, and an inline table is one line: a line end there is a
            // blank (arrays may take line ends between their values).
            if ((in_member && open.size() == 1) || open.find('{', 1) != std::string::npos) {
                toml += ' ';
            } else {
                new_line();
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            toml += c == '\r' ? ' ' : c;
            continue;
        }
        if (ended) return refuse("not JSON: text after the object");
        if (open.empty()) {
            if (c != '{') return refuse("not JSON: the text is no object");
            open += c;
            next.push_back(JsonNext::first_key);
            toml += ' ';
            continue;
        }
        if (c == '"') {
            // A string, with JSON's escapes; "\/" is "/" in TOML.
            if (just_closed_string) return refuse("not JSON: two strings in a row");
            const bool key = next.back() == JsonNext::first_key || next.back() == JsonNext::key;
            if (!key && !allowed(c, {JsonNext::value, JsonNext::first_value})) return false;
            if (open.size() == 1) in_member = true;
            std::string text;
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\' && i + 1 < json.size()) {
                    ++i;
                    if (json[i] != '/') text += '\\';
                }
                if (json[i] == '\n') return refuse("not JSON: a line end inside a string");
                text += json[i];
            }
            if (i == json.size()) return refuse("not JSON: a string that does not end");
            toml += key && bare_key(text) ? text : '"' + text + '"';
            just_closed_string = true;
            if (key)
                next.back() = JsonNext::colon;
            else
                value_done();
            continue;
        }
        just_closed_string = false;
        const bool in_object = open.back() == '{';
        if (c == '{' || c == '[') {
            if (!allowed(c, {JsonNext::value, JsonNext::first_value})) return false;
            open += c;
            next.push_back(c == '{' ? JsonNext::first_key : JsonNext::first_value);
            toml += c;
        } else if (c == '}' || c == ']') {
            if (open.back() != (c == '}' ? '{' : '['))
                return refuse("not JSON: a bracket that does not match");
            if (!allowed(c,
                         {JsonNext::comma, c == '}' ? JsonNext::first_key : JsonNext::first_value}))
                return false;
            open.pop_back();
            next.pop_back();
            value_done();
            ended = open.empty();
            if (!ended) toml += c;
        } else if (c == ':' && in_object) {
            if (!allowed(c, {JsonNext::colon})) return false;
            next.back() = JsonNext::value;
            toml += " =";
        } else if (c == ',') {
            if (!allowed(c, {JsonNext::comma})) return false;
            next.back() = in_object ? JsonNext::key : JsonNext::value;
            if (open.size() == 1) {
                new_line();  // the object's members are key/value lines
                in_member = false;
            } else {
                toml += c;
            }
        } else if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            // A number or a word: JSON's own, and nothing TOML would read
            // otherwise (a dot or a letter outside a string is no key here).
            std::size_t end = i;
            while (end < json.size() && (std::isalnum(static_cast<unsigned char>(json[end])) ||
                                         std::strchr("+-.", json[end]) != nullptr))
                ++end;
            const std::string_view token = json.substr(i, end - i);
            if (token == "null") return refuse("null: TOML has no such value; leave the key out");
            if (!json_number(token) && token != "true" && token != "false")
                return refuse("not JSON: " + echoed(token) + " outside a string");
            if (!allowed(c, {JsonNext::value, JsonNext::first_value})) return false;
            value_done();
            toml += token;
            i = end - 1;
        } else {
            return refuse(std::string("not JSON: '") + (c >= 0x20 && c < 0x7F ? c : '?') +
                          "' outside a string");
        }
    }
    if (!ended) return refuse("not JSON: the object does not end");
    return true;
}

}  // namespace vz::settings
