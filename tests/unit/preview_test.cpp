// preview's readability: WCAG 2 contrast in the PC palette, cut to one
// decimal as told, and the lines that tell the attributes below 3:1.
#include "settings/preview.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vz::settings {
namespace {

TEST(PreviewContrast, RatiosOfThePcColoursAsTold) {
    EXPECT_DOUBLE_EQ(relative_luminance(0xFFFFFF), 1.0);
    EXPECT_DOUBLE_EQ(relative_luminance(0x000000), 0.0);
    EXPECT_NEAR(relative_luminance(0xAAAAAA), 0.40198, 1e-5);
    EXPECT_NEAR(relative_luminance(0xAA5500), 0.15043, 1e-5);
    const struct {
        unsigned attr;
        const char* told;
    } cases[] = {
        {0x0F, "21.0:1"},  // white on black: a whole ratio, not cut to 20.9
        {0xF0, "9.0:1"},   // blinking black on light grey: bits 4-6, never a bright white
        {0x07, "9.0:1"},  {0x70, "9.0:1"},                    // the same pair either way round
        {0x1F, "13.2:1"}, {0x9F, "13.2:1"},                   // blinking reads as steady
        {0x11, "1.0:1"},  {0x00, "1.0:1"},  {0x46, "1.4:1"},  // brown on red
        {0x3B, "2.3:1"},  {0x4D, "2.9:1"},  // 2.95: cut, so a ratio below 3 never reads 3.0
        {0x2F, "3.1:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ratio_text(attr_contrast(static_cast<std::uint8_t>(c.attr))), c.told) << c.attr;
    EXPECT_LT(attr_contrast(0x4D), kReadableContrast);
    EXPECT_GT(attr_contrast(0x2F), kReadableContrast);
}

TEST(PreviewContrast, EachAttributeBelowThreeToOneIsToldInItsOrder) {
    VariableArea a{};
    a.help_screen_attr = 17;
    a.help_highlight_attr = 0x1E;
    a.menu_border_attr = 0x3B;
    a.menu_text_attr = 0x30;
    a.menu_highlight_attr = 0xCD;  // blinking light magenta on red
    a.chart_text_attr = 0x07;
    a.chart_chars_attr = 0x0E;
    a.chart_border_attr = 0x00;
    const std::vector<std::string> expected = {
        "help_screen_attr = 17 (blue on blue): contrast 1.0:1, text cannot be read",
        "menu_border_attr = 59 (light cyan on cyan): contrast 2.3:1, text is hard to read",
        "menu_highlight_attr = 205 (blinking light magenta on red): contrast 2.9:1, text is hard "
        "to read",
        "chart_border_attr = 0 (black on black): contrast 1.0:1, text cannot be read",
    };
    EXPECT_EQ(contrast_warnings(a), expected);
}

}  // namespace
}  // namespace vz::settings
