// Fuzzes the ways into apply other than a TOML text, on a 256 KiB stack:
// JSON read as TOML, and set's KEY=VALUE pairs. The first byte chooses.
// JSON: the TOML made from it has a JSON line for every line, and any text
// is refused or applied as apply does; JSON that show writes reads back to
// the same bytes onto the record it was applied to. Pairs (split at NUL bytes): refused, leaving the record
// as it was, or applied, and then each pair's key reads back with get.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_keys.hpp"
#include "settings/settings_text.hpp"
#include "tests/fuzz/small_stack.hpp"
#include "tools/sample.hpp"

using namespace vz;

namespace {

LoadedArea loaded_with(const VariableArea& a) {
    LoadedArea l{};
    l.settings = a;
    std::memcpy(l.version, "1.10", 5);
    return l;
}

void check_json(std::string_view json) {
    static const VariableArea loaded = sample::default_settings();
    std::string toml;
    std::vector<int> lines;
    settings::Problem problem;
    if (!settings::json_as_toml(json, toml, lines, problem)) {
        if (problem.line < 1 || problem.message.empty()) std::abort();
        return;
    }
    const auto toml_lines = static_cast<std::size_t>(std::count(toml.begin(), toml.end(), '\n'));
    if (lines.size() != toml_lines + 1) std::abort();
    VariableArea area = loaded;
    std::vector<settings::Problem> problems;
    if (!settings::apply(toml, area, problems)) {
        if (problems.empty() || std::memcmp(&area, &loaded, sizeof area) != 0) std::abort();
        for (const settings::Problem& p : problems)
            if (p.line < 1 || static_cast<std::size_t>(p.line) > lines.size()) std::abort();
        return;
    }
    // What was applied, written as JSON and applied to the sample again.
    std::string again;
    if (!settings::json_as_toml(settings::show_json(loaded_with(area)), again, lines, problem))
        std::abort();
    VariableArea back = loaded;
    problems.clear();
    if (!settings::apply(again, back, problems) || std::memcmp(&back, &area, sizeof area) != 0)
        std::abort();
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
    settings::SetText set;
    std::string problem;
    if (!settings::set_text(loaded, pairs, set, problem)) {
        if (problem.empty()) std::abort();
        return;
    }
    const auto set_lines =
        static_cast<std::size_t>(std::count(set.text.begin(), set.text.end(), '\n'));
    if (set.line_keys.size() != set_lines) std::abort();
    VariableArea area = loaded;
    std::vector<settings::Problem> problems;
    if (!settings::apply(set.text, area, problems)) {
        if (problems.empty() || std::memcmp(&area, &loaded, sizeof area) != 0) std::abort();
        for (const settings::Problem& p : problems)
            if (p.line < 1 || static_cast<std::size_t>(p.line) > set.line_keys.size()) std::abort();
        return;
    }
    std::string value;
    for (const std::string& pair : pairs)
        if (pair.rfind("setup_count=", 0) != 0 &&
            !settings::get_value(area, pair.substr(0, pair.find('=')), false, value, problem))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool json = (data[0] & 1) == 0;
    auto run = [&] { json ? check_json(text) : check_pairs(text); };
    fuzz::on_small_stack(run);
    return 0;
}
