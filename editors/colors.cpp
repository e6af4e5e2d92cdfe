// Colour attribute editor.
#include <cstdio>

#include "area/variable_area.hpp"
#include "editors/decimal.hpp"
#include "editors/editors.hpp"

namespace vz {
namespace {

constexpr std::size_t kColorLineSize = 50;  // 49 characters and the NUL
constexpr std::size_t kValueTextSize = 6;
constexpr int kChartAttrs = 128;

}  // namespace

void edit_colors() {
    clear_screen();
    con_printf("\r\nAttribute chart/guide. [0..127]\r\n\n");
    // 16 cells of 5 columns fill each 80-column line: one background a line.
    for (int a = 0; a < kChartAttrs; ++a) {
        set_attr(static_cast<unsigned>(a));
        con_printf("[%3i]", a);
    }
    set_attr(ATTR_NORMAL);
    con_printf("\r\n\nSelect Attributes from the chart above.\r\n\n");
    set_attr(ATTR_BRIGHT);

    for (const ColorField& f : kColorFields) {
        std::uint8_t& value = variable_area.*f.field;
        con_printf("%s", f.prompt);
        char text[kValueTextSize];
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
        set_attr(value);  // the current value drawn in the colours it names
        con_printf("[%s]", text);
        set_attr(ATTR_BRIGHT);
        con_printf(" : ");
        char line[kColorLineSize];
        // End of input keeps the field, as Enter does; an over-long line
        // counts by its first 49 characters.
        if (read_line(line, sizeof line) == LineStatus::end || line[0] == '\0') continue;
        value = static_cast<std::uint8_t>(read_decimal(line) & 0xFF);
    }
    set_attr(ATTR_NORMAL);
    con_printf("\r\n");
    clear_screen();
}

}  // namespace vz
