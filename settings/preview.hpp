// `preview`: Vantip's screens drawn schematically in a file's eight colour
// attributes. One pure function lays the picture out as a grid of cells
// (a PC character and its attribute); two renderers draw that grid, on a
// terminal (or plain, for a pipe) and as an SVG picture. Beside them the
// readability of each attribute: the WCAG 2 contrast ratio of its
// foreground and background in the PC palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area/variable_area.hpp"

namespace vz {
struct ColorCaps;
}

namespace vz::settings {

// A cell outside the mock-ups (titles, labels, blanks): drawn in the
// terminal's own colours, in the picture in the PC's light grey on black.
inline constexpr int kPlainCell = -1;

struct PreviewCell {
    std::uint8_t ch = ' ';  // a PC character
    int attr = kPlainCell;  // its attribute (0-255) or kPlainCell
};

// The picture: three mock-ups one under another (help screen, menu, ASCII
// chart), each with its keys called out beside the rows they colour, and
// one line under them that says what they are.
struct Preview {
    static constexpr int kRows = 23;
    static constexpr int kColumns = 80;
    PreviewCell cells[kRows][kColumns];
};

// Lays out the picture of the area's eight attributes.
Preview preview_of(const VariableArea& area);

// The picture for a terminal, UTF-8, each row ending in a line feed and
// its trailing blanks left out. With `caps` (colours that the terminal
// shows), each cell in its attribute through the console's renditions,
// the plain cells in the terminal's own; without, the characters alone.
std::string preview_text(const Preview& p, const ColorCaps* caps);

// The picture as a standalone SVG document: a monospace grid of the same
// cells, backgrounds and text in the PC palette, blinking text (bit 7) over
// the background of bits 4-6, as the console shows it.
std::string preview_svg(const Preview& p);

// WCAG 2: the relative luminance of a 0xRRGGBB colour (sRGB channels
// linearised), and the contrast ratio of two colours, from 1 to 21.
double relative_luminance(std::uint32_t rgb);
double contrast_ratio(std::uint32_t a, std::uint32_t b);

// The contrast of an attribute's foreground (bits 0-3) on its background
// (bits 4-6) in the PC palette. The blink bit does not enter it: the
// console shows bit 7 as blinking text over the background of bits 4-6,
// never as a bright background, and text that blinks reads, while shown,
// as the same text steady.
double attr_contrast(std::uint8_t attr);

// A ratio as told, "8.6:1": cut (not rounded) to one decimal, so that a
// ratio below 3 never reads as 3.0.
std::string ratio_text(double ratio);

// Below this ratio an attribute's text is told to be hard to read, below
// kUnreadableContrast that it cannot be read.
inline constexpr double kReadableContrast = 3.0;
inline constexpr double kUnreadableContrast = 1.5;

// One line for each attribute whose contrast is below kReadableContrast,
// in the attributes' order: "help_screen_attr = 17 (blue on blue):
// contrast 1.0:1, text cannot be read".
std::vector<std::string> contrast_warnings(const VariableArea& area);

}  // namespace vz::settings
