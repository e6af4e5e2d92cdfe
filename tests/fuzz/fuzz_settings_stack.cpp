// Fuzzes the bounds that keep a settings text's tree shallow: strings,
// comments, dotted keys and nested values, read on a 256 KiB stack. A text
// the bounds let through and the parser then recurses on deeply overflows
// that stack at once; any text must be refused with a problem or applied.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "settings/settings_text.hpp"
#include "tests/fuzz/small_stack.hpp"
#include "tools/sample.hpp"

using namespace vz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const VariableArea loaded = sample::default_settings();
    auto read = [&] {
        VariableArea area = loaded;
        std::vector<settings::Problem> problems;
        if (!settings::apply(text, area, problems) && problems.empty()) std::abort();
    };
    fuzz::on_small_stack(read);
    return 0;
}
