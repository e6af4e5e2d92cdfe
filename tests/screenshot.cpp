// vz-screenshot: the picture of VADEZIRO in docs/, made from a real run.
//
//   vz-screenshot OUT.svg
//
// Runs the built vadeziro on a fresh sample in a pseudo-terminal whose other
// end is libvterm (80 x 25, xterm-256color, the emulator answering the
// program's colour question, so the screen is painted in the PC's exact
// palette), goes to the main menu and then to the colour chart, and writes
// both screens, one above the other, as SVG: each cell's background, its
// character in its foreground colour, and the cursor. Only the rows down to
// the last one in use (or the cursor's) are drawn.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/session.hpp"

namespace {

using vz::test::Cell;
using vz::test::PtyScreen;

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kFontSize = 15;
constexpr int kGap = 18;    // between the two screens
constexpr int kBorder = 9;  // around each screen
constexpr int kColumns = 80;
constexpr unsigned kDefaultFg = 0xAAAAAA;  // the PC's light grey
constexpr unsigned kDefaultBg = 0x000000;

// The xterm palette, for a cell given by index rather than as RGB.
unsigned indexed_rgb(int i) {
    static const unsigned kAnsi[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                       0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (i < 16) return kAnsi[i];
    if (i < 232) {
        static const unsigned kLevel[6] = {0, 95, 135, 175, 215, 255};
        const int n = i - 16;
        return kLevel[n / 36] << 16 | kLevel[n / 6 % 6] << 8 | kLevel[n % 6];
    }
    const unsigned g = 8 + 10 * static_cast<unsigned>(i - 232);
    return g << 16 | g << 8 | g;
}

unsigned rgb_of(int colour, unsigned fallback) {
    if (colour < 0) return fallback;
    if (colour & vz::test::kRgb) return static_cast<unsigned>(colour) & 0xFFFFFF;
    return indexed_rgb(colour);
}

struct Look {
    unsigned fg, bg;
    bool operator==(const Look&) const = default;
};

Look look_of(const Cell& c) {
    Look l{rgb_of(c.fg, kDefaultFg), rgb_of(c.bg, kDefaultBg)};
    if (c.reverse) std::swap(l.fg, l.bg);
    return l;
}

std::string hex(unsigned rgb) {
    char s[16];  // room for any unsigned, as the Release build checks
    std::snprintf(s, sizeof s, "#%06X", rgb);
    return s;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else
            out += ch;
    }
    return out;
}

// One screen as it stands: its cells, the rows in use and the cursor.
struct Shot {
    std::vector<std::vector<Cell>> rows;
    int cursor_row = 0, cursor_col = 0;
};

Shot take(const PtyScreen& t) {
    Shot s;
    s.cursor_row = t.cursor_row();
    s.cursor_col = t.cursor_col();
    int used = s.cursor_row + 1;
    for (int r = 0; r < t.rows(); ++r)
        if (!t.row(r).empty() && r + 1 > used) used = r + 1;
    for (int r = 0; r < used; ++r) {
        std::vector<Cell> row;
        for (int c = 0; c < kColumns; ++c) row.push_back(t.cell(r, c));
        s.rows.push_back(row);
    }
    return s;
}

// Draws one screen with its top-left corner at y: the black screen, the
// runs of one background, the runs of one look's text, the cursor.
void draw(std::string& svg, const Shot& s, int y) {
    const int width = kColumns * kCellWidth;
    const int height = static_cast<int>(s.rows.size()) * kCellHeight;
    svg += "<rect x=\"0\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(width + 2 * kBorder) + "\" height=\"" +
           std::to_string(height + 2 * kBorder) + "\" fill=\"" + hex(kDefaultBg) + "\"/>\n";
    const int top = y + kBorder;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const auto& row = s.rows[r];
        const int ry = top + static_cast<int>(r) * kCellHeight;
        for (int c = 0; c < kColumns;) {
            const Look l = look_of(row[c]);
            int end = c + 1;
            while (end < kColumns && look_of(row[end]).bg == l.bg) ++end;
            if (l.bg != kDefaultBg)
                svg += "<rect x=\"" + std::to_string(kBorder + c * kCellWidth) + "\" y=\"" +
                       std::to_string(ry) + "\" width=\"" + std::to_string((end - c) * kCellWidth) +
                       "\" height=\"" + std::to_string(kCellHeight) + "\" fill=\"" + hex(l.bg) +
                       "\"/>\n";
            c = end;
        }
        for (int c = 0; c < kColumns;) {
            const Look l = look_of(row[c]);
            int end = c;
            std::string text;
            while (end < kColumns && look_of(row[end]) == l) {
                text += row[end].text.empty() ? " " : row[end].text;
                ++end;
            }
            const std::size_t last = text.find_last_not_of(' ');
            const std::size_t first = text.find_first_not_of(' ');
            if (first != std::string::npos) {
                // Runs keep their columns whatever the viewer's font: each
                // is laid out over exactly its cells.
                const int from = c + static_cast<int>(first);
                const int cells = static_cast<int>(last - first) + 1;
                svg += "<text x=\"" + std::to_string(kBorder + from * kCellWidth) + "\" y=\"" +
                       std::to_string(ry + kCellHeight - 5) + "\" textLength=\"" +
                       std::to_string(cells * kCellWidth) +
                       "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + hex(l.fg) + "\">" +
                       escaped(text.substr(first, last - first + 1)) + "</text>\n";
            }
            c = end;
        }
    }
    svg += "<rect x=\"" + std::to_string(kBorder + s.cursor_col * kCellWidth) + "\" y=\"" +
           std::to_string(top + s.cursor_row * kCellHeight + kCellHeight - 3) + "\" width=\"" +
           std::to_string(kCellWidth) + "\" height=\"2\" fill=\"" + hex(kDefaultFg) + "\"/>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vz-screenshot OUT.svg\n");
        return 2;
    }
    vz::test::Session s;
    if (!s.to_menu()) {
        std::fprintf(stderr, "vz-screenshot: the main menu did not come\n");
        return 1;
    }
    s.term().settle();
    const Shot menu = take(s.term());
    s.type_line("1");
    if (!s.term().wait_for("New attribute for Help Screen")) {
        std::fprintf(stderr, "vz-screenshot: the colour chart did not come\n");
        return 1;
    }
    s.term().settle();
    const Shot chart = take(s.term());
    s.type_line("");  // the run is killed with its terminal; the file is never saved

    const int width = kColumns * kCellWidth + 2 * kBorder;
    const int menu_height = static_cast<int>(menu.rows.size()) * kCellHeight + 2 * kBorder;
    const int chart_height = static_cast<int>(chart.rows.size()) * kCellHeight + 2 * kBorder;
    const int height = menu_height + kGap + chart_height;
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
        "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
        " " + std::to_string(height) +
        "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" +
        std::to_string(kFontSize) + "\" xml:space=\"preserve\">\n";
    svg +=
        "<title>VADEZIRO: the main menu, and the colour chart with the first colour "
        "prompt</title>\n";
    draw(svg, menu, 0);
    draw(svg, chart, menu_height + kGap);
    svg += "</svg>\n";

    std::FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr || std::fwrite(svg.data(), 1, svg.size(), f) != svg.size() ||
        std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
