#include "settings/preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "console/console.hpp"
#include "editors/rules.hpp"
#include "settings/settings_text.hpp"

namespace vz::settings {

// A plain cell is drawn in the terminal's own rendition.
static_assert(kPlainCell == kTerminalDefault);

namespace {

using AttrField = std::uint8_t VariableArea::*;

// The layout, in cells. Each block is a title row and a mock-up of
// kMockRows rows under it, kMockWidth wide from the left edge; each key's
// call-out stands right of its mock-up, an arrow at a row that the key
// colours and the key's colours in words on the row under it.
constexpr int kMockWidth = 24;
constexpr int kMockRows = 6;
constexpr int kCalloutColumn = kMockWidth + 1;
constexpr int kKeyWidth = 19;  // help_highlight_attr, menu_highlight_attr
constexpr int kHelpTitle = 0;
constexpr int kMenuTitle = kHelpTitle + 1 + kMockRows;
constexpr int kChartTitle = kMenuTitle + 1 + kMockRows;
constexpr int kNoteRow = kChartTitle + 1 + kMockRows + 1;
static_assert(kNoteRow + 1 == Preview::kRows);

constexpr char kNote[] =
    "A schematic of what each attribute colours, not a copy of Vantip's screens.";

// Writes UTF-8 text as PC characters from (row, col), in `attr`, and within
// "{...}" in `marked`; a character that the PC set lacks is written as "?".
// Cells beyond the grid are left out.
void put(Preview& p, int row, int col, std::string_view text, int attr, int marked = kPlainCell) {
    int in = attr;
    Utf8Decoder d;
    for (const char c : text) {
        if (d.feed(static_cast<std::uint8_t>(c)) == Utf8Decoder::Step::more) continue;
        int ch = cp437_from_unicode(d.cp);
        if (ch == '{' || ch == '}') {
            in = ch == '{' ? marked : attr;
            continue;
        }
        if (ch < 0) ch = '?';
        if (row >= 0 && row < Preview::kRows && col >= 0 && col < Preview::kColumns)
            p.cells[row][col] = {static_cast<std::uint8_t>(ch), in};
        ++col;
    }
}

// Blanks in attr.
void fill(Preview& p, int row, int col, int width, int attr) {
    for (int i = 0; i < width; ++i) put(p, row, col + i, " ", attr);
}

// A box of the PC's line characters, its inside left as it is.
void box(Preview& p, int row, int col, int width, int height, int attr, bool doubled) {
    const char* const corners[4] = {doubled ? "╔" : "┌", doubled ? "╗" : "┐", doubled ? "╚" : "└",
                                    doubled ? "╝" : "┘"};
    const char* across = doubled ? "═" : "─";
    const char* down = doubled ? "║" : "│";
    put(p, row, col, corners[0], attr);
    put(p, row, col + width - 1, corners[1], attr);
    put(p, row + height - 1, col, corners[2], attr);
    put(p, row + height - 1, col + width - 1, corners[3], attr);
    for (int c = col + 1; c < col + width - 1; ++c) {
        put(p, row, c, across, attr);
        put(p, row + height - 1, c, across, attr);
    }
    for (int r = row + 1; r < row + height - 1; ++r) {
        put(p, r, col, down, attr);
        put(p, r, col + width - 1, down, attr);
    }
}

const char* key_of(AttrField field) {
    for (const ColorField& f : kColorFields)
        if (f.field == field) return f.name;
    return "";
}

// A key's call-out at `row`: the arrow, the key, its number drawn in its
// attribute as the colour editor's chart draws it, and the contrast; its
// colours in words on the row under it.
void callout(Preview& p, int row, const VariableArea& area, AttrField field) {
    const std::uint8_t attr = area.*field;
    std::string key = key_of(field);
    key.resize(kKeyWidth, ' ');
    char number[8];
    std::snprintf(number, sizeof number, "[%3u]", static_cast<unsigned>(attr));
    put(p, row, kCalloutColumn, "◄ " + key + " ", kPlainCell);
    put(p, row, kCalloutColumn + 3 + kKeyWidth, number, attr);
    put(p, row, kCalloutColumn + 3 + kKeyWidth + 5, "  contrast " + ratio_text(attr_contrast(attr)),
        kPlainCell);
    put(p, row + 1, kCalloutColumn + 2, colours_in_words(attr), kPlainCell);
}

// A page of help text with two highlighted words.
void help_screen(Preview& p, const VariableArea& a) {
    const int text = a.help_screen_attr, marked = a.help_highlight_attr;
    const char* const lines[kMockRows] = {
        "",
        " Copying files",
        " To copy a file, type",
        " {COPY} and its name; see",
        " also {XCOPY}.",
        "",
    };
    put(p, kHelpTitle, 0, "Help screen", kPlainCell);
    for (int i = 0; i < kMockRows; ++i) {
        fill(p, kHelpTitle + 1 + i, 0, kMockWidth, text);
        put(p, kHelpTitle + 1 + i, 0, lines[i], text, marked);
    }
    callout(p, kHelpTitle + 2, a, &VariableArea::help_screen_attr);
    callout(p, kHelpTitle + 4, a, &VariableArea::help_highlight_attr);
}

// A pop-up menu of printer setups, its second line highlighted.
void menu(Preview& p, const VariableArea& a) {
    const int top = kMenuTitle + 1;
    const char* const entries[kMockRows - 2] = {"Pica 10 cpi", "Elite 12 cpi", "Condensed 17 cpi",
                                                "Letter quality"};
    constexpr int kHighlighted = 1;
    put(p, kMenuTitle, 0, "Menu", kPlainCell);
    box(p, top, 0, kMockWidth, kMockRows, a.menu_border_attr, true);
    for (int i = 0; i < kMockRows - 2; ++i) {
        const int attr = i == kHighlighted ? a.menu_highlight_attr : a.menu_text_attr;
        fill(p, top + 1 + i, 1, kMockWidth - 2, attr);
        put(p, top + 1 + i, 2, entries[i], attr);
    }
    callout(p, top, a, &VariableArea::menu_border_attr);
    callout(p, top + 1 + kHighlighted, a, &VariableArea::menu_highlight_attr);
    callout(p, top + 4, a, &VariableArea::menu_text_attr);
}

// Four lines of the ASCII chart: each code in decimal and hexadecimal (the
// chart's text) and its character.
void chart(Preview& p, const VariableArea& a) {
    const int top = kChartTitle + 1;
    const char* const lines[kMockRows - 2] = {
        "  65 41 {A}    97 61 {a}",
        " 176 B0 {░}   219 DB {█}",
        " 177 B1 {▒}   220 DC {▄}",
        " 178 B2 {▓}   221 DD {▌}",
    };
    put(p, kChartTitle, 0, "ASCII chart", kPlainCell);
    box(p, top, 0, kMockWidth, kMockRows, a.chart_border_attr, false);
    for (int i = 0; i < kMockRows - 2; ++i) {
        fill(p, top + 1 + i, 1, kMockWidth - 2, a.chart_text_attr);
        put(p, top + 1 + i, 1, lines[i], a.chart_text_attr, a.chart_chars_attr);
    }
    callout(p, top, a, &VariableArea::chart_border_attr);
    callout(p, top + 2, a, &VariableArea::chart_text_attr);
    callout(p, top + 4, a, &VariableArea::chart_chars_attr);
}

// The cells of a row up to its last that shows: that is not a blank, or,
// where colours are shown, not a plain blank.
int row_length(const Preview& p, int row, bool colours) {
    int n = Preview::kColumns;
    while (n > 0 && p.cells[row][n - 1].ch == ' ' &&
           (!colours || p.cells[row][n - 1].attr == kPlainCell))
        --n;
    return n;
}

void append_glyph(std::string& out, std::uint8_t ch) {
    char enc[4];
    out.append(enc, utf8_encode(cp437_glyph(ch), enc));
}

// The SVG's cell, in pixels: the VGA text mode's 9 by 16, and a font whose
// glyphs fill it.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kFontSize = 15;
constexpr int kBaseline = 12;  // from a cell's top
constexpr int kMargin = 8;
constexpr std::uint8_t kPlainAttr = 0x07;  // how the picture draws plain cells: light grey on black

std::string hex_colour(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

std::uint8_t shown_attr(const PreviewCell& c) {
    return c.attr == kPlainCell ? kPlainAttr : static_cast<std::uint8_t>(c.attr);
}

std::uint32_t background(const PreviewCell& c) {
    return kPcPalette[(shown_attr(c) >> 4) & 0x07];
}

// A glyph as XML text: the three characters that markup takes escaped.
void append_xml_glyph(std::string& out, std::uint8_t ch) {
    switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: append_glyph(out, ch);
    }
}

}  // namespace

Preview preview_of(const VariableArea& area) {
    Preview p;
    help_screen(p, area);
    menu(p, area);
    chart(p, area);
    put(p, kNoteRow, 0, kNote, kPlainCell);
    return p;
}

std::string preview_text(const Preview& p, const ColorCaps* caps) {
    const bool colours = caps != nullptr && caps->colors > 0 && caps->sgr0 != nullptr;
    std::string out;
    for (int r = 0; r < Preview::kRows; ++r) {
        int current = kTerminalDefault;
        const int n = row_length(p, r, colours);
        for (int c = 0; c < n; ++c) {
            const PreviewCell& cell = p.cells[r][c];
            if (colours && cell.attr != current) {
                if (cell.attr == kPlainCell) {
                    out += caps->sgr0;
                } else {
                    char change[128];
                    out.append(change, attr_change(current, static_cast<std::uint8_t>(cell.attr),
                                                   *caps, change, sizeof change));
                }
                current = cell.attr;
            }
            append_glyph(out, cell.ch);
        }
        // Each row ends in the terminal's own rendition, so that no colour
        // runs on past it into the line feed.
        if (current != kTerminalDefault) out += caps->sgr0;
        out += '\n';
    }
    return out;
}

std::string preview_svg(const Preview& p) {
    int columns = 0;
    for (int r = 0; r < Preview::kRows; ++r) columns = std::max(columns, row_length(p, r, true));
    const int width = 2 * kMargin + columns * kCellWidth;
    const int height = 2 * kMargin + Preview::kRows * kCellHeight;
    const auto x_of = [](int c) { return kMargin + c * kCellWidth; };
    const auto y_of = [](int r) { return kMargin + r * kCellHeight; };

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
           " " + std::to_string(height) + "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, " +
           "monospace\" font-size=\"" + std::to_string(kFontSize) + "\">\n";
    out += "<title>Vantip's screens in the eight colour attributes, a schematic</title>\n";
    // Blinking text is shown half of each second, as the console blinks it.
    out +=
        "<style>.k{animation:k 1s step-end infinite}@keyframes k{50%{visibility:hidden}}"
        "</style>\n";
    out += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" fill=\"" + hex_colour(kPcPalette[0]) + "\"/>\n";

    // Backgrounds: one rectangle for each run of cells of one colour, but
    // black, which the page is.
    out += "<g shape-rendering=\"crispEdges\">\n";
    for (int r = 0; r < Preview::kRows; ++r) {
        for (int c = 0; c < columns;) {
            const std::uint32_t bg = background(p.cells[r][c]);
            int end = c + 1;
            while (end < columns && background(p.cells[r][end]) == bg) ++end;
            if (bg != kPcPalette[0])
                out += "<rect x=\"" + std::to_string(x_of(c)) + "\" y=\"" +
                       std::to_string(y_of(r)) + "\" width=\"" +
                       std::to_string((end - c) * kCellWidth) + "\" height=\"" +
                       std::to_string(kCellHeight) + "\" fill=\"" + hex_colour(bg) + "\"/>\n";
            c = end;
        }
    }
    out += "</g>\n";

    // Text: one element for each run of glyphs of one colour, blinking or
    // not, each glyph placed at its cell; blanks need none.
    const auto blank = [](const PreviewCell& cell) {
        const char32_t g = cp437_glyph(cell.ch);
        return g == U' ' || g == U'\u00A0';
    };
    const auto ink = [](const PreviewCell& cell) { return shown_attr(cell) & 0x8F; };
    for (int r = 0; r < Preview::kRows; ++r) {
        for (int c = 0; c < columns;) {
            const PreviewCell& first = p.cells[r][c];
            if (blank(first)) {
                ++c;
                continue;
            }
            int end = c + 1;
            while (end < columns && !blank(p.cells[r][end]) && ink(p.cells[r][end]) == ink(first))
                ++end;
            std::string xs, glyphs;
            for (int i = c; i < end; ++i) {
                if (i > c) xs += ' ';
                xs += std::to_string(x_of(i));
                append_xml_glyph(glyphs, p.cells[r][i].ch);
            }
            out += "<text x=\"" + xs + "\" y=\"" + std::to_string(y_of(r) + kBaseline) +
                   "\" fill=\"" + hex_colour(kPcPalette[ink(first) & 0x0F]) + "\"" +
                   ((ink(first) & 0x80) ? " class=\"k\"" : "") + ">" + glyphs + "</text>\n";
            c = end;
        }
    }
    out += "</svg>\n";
    return out;
}

// sRGB's linearisation of each channel; the 0.03928 of WCAG 2's own text
// in place of 0.04045 gives the same for every PC colour.
double relative_luminance(std::uint32_t rgb) {
    const auto linear = [](std::uint32_t v) {
        const double c = static_cast<double>(v & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double attr_contrast(std::uint8_t attr) {
    return contrast_ratio(kPcPalette[attr & 0x0F], kPcPalette[(attr >> 4) & 0x07]);
}

std::string ratio_text(double ratio) {
    // The small addition keeps a ratio that is a whole tenth (21 for white
    // on black) from being cut to the tenth below by rounding error.
    const double tenths = std::floor(ratio * 10.0 + 1e-9);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f:1", tenths / 10.0);
    return text;
}

std::vector<std::string> contrast_warnings(const VariableArea& area) {
    std::vector<std::string> lines;
    for (const ColorField& f : kColorFields) {
        const std::uint8_t attr = area.*f.field;
        const double ratio = attr_contrast(attr);
        if (ratio >= kReadableContrast) continue;
        lines.push_back(std::string(f.name) + " = " + std::to_string(attr) + " (" +
                        colours_in_words(attr) + "): contrast " + ratio_text(ratio) + ", text " +
                        (ratio < kUnreadableContrast ? "cannot be read" : "is hard to read"));
    }
    return lines;
}

}  // namespace vz::settings
