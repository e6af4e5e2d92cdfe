// Fuzzes the ways into apply other than a TOML text, on a 256 KiB stack:
// JSON, set's KEY=VALUE pairs, and the settings of any file. The first byte
// chooses, modulo 3.
// JSON: any text is refused, leaving the record as it was and naming a line
// of the text, or applied; JSON that show writes of what was applied reads
// back to the same bytes.
// Pairs (split at NUL bytes): refused, leaving the record as it was, or
// applied, and then each pair's key reads back with get. Each VALUE is also
// held against the TOML parser, given `x = VALUE`: what the parser reads as
// that one key, the value reader reads alone to the same value; what the
// value reader takes, the parser takes too, but for what only the parser
// checks (a date's range, an inline table's keys, a number it cannot
// hold); and what holds more than the one key is refused.
// Any file: its 499 settings bytes, however odd, shown as TOML and as JSON
// and applied back to it, change nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "settings/json.hpp"
#include "settings/settings_keys.hpp"
#include "settings/settings_text.hpp"
#include "settings/toml.hpp"
#include "settings/toml_bound.hpp"
#include "tests/fuzz/small_stack.hpp"
#include "tools/sample.hpp"

using namespace vz;
using settings::Value;

namespace {

LoadedArea loaded_with(const VariableArea& a) {
    LoadedArea l{};
    l.settings = a;
    std::memcpy(l.version, "1.10", 5);
    return l;
}

int lines_in(std::string_view text) {
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

void check_json(std::string_view json) {
    static const VariableArea loaded = sample::default_settings();
    VariableArea area = loaded;
    std::vector<settings::Problem> problems;
    if (!settings::apply_json(json, area, problems)) {
        if (problems.empty() || std::memcmp(&area, &loaded, sizeof area) != 0) std::abort();
        for (const settings::Problem& p : problems)
            if (p.line < 1 || p.line > lines_in(json) || p.message.empty()) std::abort();
        return;
    }
    // What was applied, written as JSON and applied to the sample again.
    VariableArea back = loaded;
    problems.clear();
    if (!settings::apply_json(settings::show_json(loaded_with(area)), back, problems) ||
        std::memcmp(&back, &area, sizeof area) != 0)
        std::abort();
}

// Whether a value holds what only the parser checks: no setting is a date,
// a table or a floating-point number, and an integer beyond 64 bits is out
// of every setting's range.
bool only_the_parser_checks(const Value& v) {
    if (v.type == Value::Type::date_time || v.type == Value::Type::table ||
        v.type == Value::Type::floating || !v.exact)
        return true;
    return std::any_of(v.elements.begin(), v.elements.end(), only_the_parser_checks);
}

bool same_value(const Value& v, const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string:
            return v.type == Value::Type::string && v.text == n.as_string()->get();
        case toml::node_type::integer:
            return v.type == Value::Type::integer && v.exact && v.integer == n.as_integer()->get();
        case toml::node_type::floating_point: return v.type == Value::Type::floating;
        case toml::node_type::boolean: return v.type == Value::Type::boolean;
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return v.type == Value::Type::date_time;
        case toml::node_type::table: return v.type == Value::Type::table;
        case toml::node_type::array: {
            const toml::array& a = *n.as_array();
            if (v.type != Value::Type::array || v.elements.size() != a.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_value(v.elements[i], a[i])) return false;
            return true;
        }
        case toml::node_type::none: break;
    }
    return false;
}

// The value reader against the parser, on one VALUE.
void check_value(std::string_view value) {
    Value v;
    std::string problem;
    const bool read = settings::read_toml_value(value, 1, v, problem);
    if (!read && problem.empty()) std::abort();
    const std::string text = "x = " + std::string(value);
    std::vector<settings::Problem> problems;
    if (!settings::readable_within_bounds(text, problems)) return;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error&) {
        if (read && !only_the_parser_checks(v)) std::abort();
        return;
    }
    const toml::node* x = root.get("x");
    if (root.size() != 1 || x == nullptr) {
        if (read) std::abort();  // more than the one value
        return;
    }
    if (!read) {
        // Refused alone, though the parser reads one value: only past the
        // nesting limit, which the parser counts with the value inside the
        // deepest array, so that it takes one level more where that is empty.
        if (problem.find("values nested more than") == std::string::npos) std::abort();
        return;
    }
    if (!same_value(v, *x)) std::abort();
}

void check_pairs(std::string_view text) {
    static const VariableArea loaded = sample::default_settings();
    std::vector<std::string> pairs;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string pair(text.substr(start, end - start));
        if (pair.find('=') != std::string::npos) pairs.push_back(pair);
        start = end + 1;
    }
    for (const std::string& pair : pairs)
        check_value(std::string_view(pair).substr(pair.find('=') + 1));
    std::vector<settings::Entry> entries;
    std::vector<settings::Problem> problems;
    VariableArea area = loaded;
    if (!settings::set_entries(pairs, entries, problems) ||
        !settings::apply_entries(entries, area, problems)) {
        if (problems.empty() || std::memcmp(&area, &loaded, sizeof area) != 0) std::abort();
        for (const settings::Problem& p : problems)
            if (p.line < 1 || static_cast<std::size_t>(p.line) > pairs.size()) std::abort();
        return;
    }
    std::string value, problem;
    for (const std::string& pair : pairs)
        if (pair.rfind("setup_count=", 0) != 0 &&
            !settings::get_value(area, pair.substr(0, pair.find('=')), false, value, problem))
            std::abort();
}

void check_file(std::string_view bytes) {
    std::uint8_t settings[kSettingsSize] = {};
    std::memcpy(settings, bytes.data(), std::min(bytes.size(), sizeof settings));
    VariableArea area;
    decode_settings(settings, area);
    const LoadedArea loaded = loaded_with(area);
    for (const bool json : {false, true}) {
        VariableArea back = area;
        std::vector<settings::Problem> problems;
        const bool applied = json
                                 ? settings::apply_json(settings::show_json(loaded), back, problems)
                                 : settings::apply(settings::show(loaded), back, problems);
        if (!applied || std::memcmp(&back, &area, sizeof area) != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto run = [&] {
        switch (data[0] % 3) {
            case 0: return check_json(text);
            case 1: return check_pairs(text);
            default: return check_file(text);
        }
    };
    fuzz::on_small_stack(run);
    return 0;
}
