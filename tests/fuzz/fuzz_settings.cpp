// Fuzzes reading settings text, on a 256 KiB stack: any text is either
// refused with problems, leaving the record as it was, or applied; a text
// applied twice gives what once gives, and what is applied shows and reads
// back without a change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "settings/settings_text.hpp"
#include "tests/fuzz/small_stack.hpp"
#include "tools/sample.hpp"

using namespace vz;

namespace {

void check(std::string_view text) {
    static const VariableArea loaded = sample::default_settings();
    VariableArea area = loaded;
    std::vector<settings::Problem> problems;
    if (!settings::apply(text, area, problems)) {
        if (problems.empty() || std::memcmp(&area, &loaded, sizeof area) != 0) std::abort();
        return;
    }
    VariableArea twice = area;
    if (!settings::apply(text, twice, problems)) std::abort();
    if (std::memcmp(&twice, &area, sizeof area) != 0) std::abort();
    LoadedArea shown{};
    shown.settings = area;
    std::memcpy(shown.version, "1.10", 5);
    VariableArea again = area;
    problems.clear();
    if (!settings::apply(settings::show(shown), again, problems)) std::abort();
    if (std::memcmp(&again, &area, sizeof area) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto run = [&] { check(text); };
    fuzz::on_small_stack(run);
    return 0;
}
