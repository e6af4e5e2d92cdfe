/*
 * Turns one typed key at a time into a field of the settings table, and an executable's bytes into
 * a checked area. Reading and writing share one key lookup, so both accept the same spellings;
 * reading then formats the field from the area. Writing only builds entries and collects problems,
 * and touches no area.
 */
#include "settings/settings_keys.hpp"

#include <cstring>
#include <optional>

#include "settings/fields.hpp"
#include "settings/settings_text.hpp"
#include "settings/toml_bound.hpp"

namespace vz::settings {
namespace {

// A key of get's and set's: a field, and the element it names (nullopt:
// the whole field).
struct KeyRef {
    const Field* field;
    std::optional<std::size_t> element;
};

// Splits at the first dot: "menu_entries.3" gives that field and element 3, while a key with no
// dot gives the whole field.
std::optional<KeyRef> find_key(std::string_view key) {
    const std::size_t dot = key.find('.');
    const Field* f = find_field(key.substr(0, dot));
    if (f == nullptr) return std::nullopt;
    if (dot == std::string_view::npos) return KeyRef{f, std::nullopt};
    const std::string_view n = key.substr(dot + 1);
    // The length test comes before n[0] is read, so "KEY." with nothing after the dot is refused,
    // as are "KEY.03" and a number on a field that has no elements.
    if (f->elements == 0 || n.size() != 1 || n[0] < '0' || n[0] > '9' ||
        static_cast<std::size_t>(n[0] - '0') >= f->elements)
        return std::nullopt;
    return KeyRef{f, static_cast<std::size_t>(n[0] - '0')};
}

std::string unknown_key(std::string_view key) {
    return "unknown key " + echoed(key) +
           ": a key that show prints, or an array's element as KEY.0 to KEY.9";
}

}  // namespace

bool get_value(const VariableArea& area, std::string_view key, bool raw, std::string& out,
               std::string& problem) {
    const std::optional<KeyRef> k = find_key(key);
    // The lookup does find setup_count, so it is turned away here; set_entries lets it through.
    if (!k || k->field->kind == Kind::setup_count) {
        problem = unknown_key(key);
        return false;
    }
    const Field& f = *k->field;
    const auto one = [&](std::size_t i) {
        const Shown s = shown(area, f, i);
        return raw ? s.plain : s.toml;
    };
    if (k->element || f.elements == 0) {
        out = one(k->element.value_or(0)) + "\n";
        return true;
    }
    std::string values;
    for (std::size_t i = 0; i < f.elements; ++i) {
        if (raw)
            values += one(i) + "\n";
        else
            values += (i > 0 ? ", " : "") + one(i);
    }
    // Raw values already end in a line feed each, so they take no brackets.
    out = raw ? values : "[" + values + "]\n";
    return true;
}

bool set_entries(const std::vector<std::string>& pairs, std::vector<Entry>& entries,
                 std::vector<Problem>& problems) {
    // The caller's list may already hold problems; only those added here make the result false.
    const std::size_t known = problems.size();
    entries.clear();
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const int line = static_cast<int>(n + 1);
        // The first "=" splits the pair, so a value may hold others.
        const std::size_t eq = pairs[n].find('=');
        const std::string key = pairs[n].substr(0, eq);
        const std::string_view text = std::string_view(pairs[n]).substr(eq + 1);
        const std::optional<KeyRef> k = find_key(key);
        if (!k) {
            problems.push_back({line, unknown_key(key)});
            continue;
        }
        Value value;
        std::string why;
        if (!read_toml_value(text, line, value, why)) {
            problems.push_back({line, why});
            continue;
        }
        // The entry's key is the field's own name, without ".N"; the number travels in the
        // element, and the typed form is kept for messages.
        entries.push_back({k->field->key, key, k->element, std::move(value), line});
    }
    return problems.size() == known;
}

// With no area found, `out` stays untouched; otherwise the bytes are copied first, because
// decoding works on `out`.
AreaStatus loaded_from_bytes(const std::uint8_t* data, std::size_t len, LoadedArea& out) {
    const std::int32_t at = find_variable_area(data, len);
    if (at < 0) return AreaStatus::no_area;
    std::memcpy(out.bytes, data + at, kAreaSize);
    return decode_area(out, at);
}

}  // namespace vz::settings
