/*
 * Builds the bytes of a DOS executable in memory and, as a separate step, writes them to a file.
 * build starts with a zeroed buffer of the requested length and lays the header, code filler,
 * variable area and text filler into it in file order, cutting whatever would pass the end. The
 * settings in the area come from the caller's Options, which default_options fills from
 * default_settings.
 */
#include "tools/sample.hpp"

#include <cstdio>
#include <cstring>

namespace vz::sample {
namespace {

// Has to agree with the header's paragraph count in build: 0x20 paragraphs of 16 bytes are 512.
// Code filler starts at this offset.
constexpr std::size_t kHeaderSize = 512;  // 32 paragraphs

// A few 8086 routines (prologue, DOS calls, epilogue), repeated as filler.
constexpr std::uint8_t kCode[] = {
    0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08, 0x56, 0x57, 0xB4, 0x09, 0xBA, 0x42, 0x01, 0xCD, 0x21, 0x8B,
    0x46, 0x04, 0x3D, 0x10, 0x00, 0x74, 0x05, 0xB8, 0x01, 0x00, 0xEB, 0x03, 0x33, 0xC0, 0xB4, 0x00,
    0xCD, 0x16, 0x88, 0x46, 0xFE, 0x5F, 0x5E, 0x8B, 0xE5, 0x5D, 0xC3, 0x90, 0x1E, 0x06, 0xB8, 0x00,
    0xB8, 0x8E, 0xC0, 0x33, 0xFF, 0xB9, 0xD0, 0x07, 0xF3, 0xAB, 0x07, 0x1F, 0xC3,
};

constexpr char kDataText[] =
    "Vantip resident help\0Not enough memory\0Help file not found\0"
    "Press any key to continue\0Printer not ready\0";

// Fills the half-open range from..to, starting the pattern afresh at from. The caller keeps to
// within the buffer; an empty range writes nothing.
void put_code(std::vector<std::uint8_t>& out, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) out[i] = kCode[(i - from) % sizeof kCode];
}

void put_data(std::vector<std::uint8_t>& out, std::size_t from, std::size_t to) {
    // The size less one drops the literal's own closing NUL, so the text repeats with a single NUL
    // between strings.
    for (std::size_t i = from; i < to; ++i)
        out[i] = static_cast<std::uint8_t>(kDataText[(i - from) % (sizeof kDataText - 1)]);
}

void set_entry(VariableArea& a, int k, const char* name,
               std::initializer_list<std::uint8_t> codes) {
    // Pads with spaces to 20 columns: "Elite 12 cpi" has 12 characters and gets 8 spaces.
    std::snprintf(a.menu_entries[k], kMenuEntrySize, "%-20s", name);
    if (k >= static_cast<int>(kSetupStringCount)) return;  // entry 10 has no setup string
    SetupString& s = a.setup_strings[k];
    // The count must be zero before the loop, which uses it as the write index. For {0x1B, '@'} it
    // ends at 2; the codes have to fit in the array.
    std::memset(&s, 0, sizeof s);
    for (std::uint8_t c : codes) s.codes[s.count++] = c;
}

}  // namespace

VariableArea default_settings() {
    VariableArea a{};
    // Each attribute has the background in its high digit and the foreground in its low one: 0x1F
    // is 1, blue, under F, bright white.
    a.help_screen_attr = 0x1F;     // white on blue
    a.help_highlight_attr = 0x1E;  // yellow on blue
    a.menu_border_attr = 0x3B;     // light cyan on cyan
    a.menu_text_attr = 0x30;       // black on cyan
    a.menu_highlight_attr = 0x4F;  // white on red
    a.chart_text_attr = 0x07;
    a.chart_chars_attr = 0x0E;
    a.chart_border_attr = 0x0B;
    std::strcpy(a.shell_program, "V.EXE");
    std::strcpy(a.help_file, "VVHELP.TXT");
    a.hot_key = 0x2F00;  // Alt+V
    std::strcpy(a.printer_name, "Epson FX-80");
    set_entry(a, 0, "Reset printer", {0x1B, '@'});
    set_entry(a, 1, "Condensed 17 cpi", {0x0F});
    set_entry(a, 2, "Elite 12 cpi", {0x1B, 'M'});
    set_entry(a, 3, "Emphasized", {0x1B, 'E'});
    for (int k = 4; k < static_cast<int>(kMenuEntryCount); ++k)
        set_entry(a, k, "Roll-Your-Own", {});
    a.setup_count = 5;  // entries 0-3 and one Roll-Your-Own
    return a;
}

Options default_options() {
    Options s;
    s.settings = default_settings();
    return s;
}

std::vector<std::uint8_t> build(const Options& opts) {
    std::vector<std::uint8_t> out(opts.length, 0);
    // Rounds up to whole 512-byte pages: 12288 bytes make 24 pages with a remainder of 0, and
    // 12289 make 25 with a remainder of 1.
    const std::size_t pages = (opts.length + 511) / 512;
    // Words are stored low byte first. The header is 28 bytes long, which is also the relocation
    // table offset it gives, 0x1C.
    const std::uint8_t header[] = {
        'M',
        'Z',
        static_cast<std::uint8_t>(opts.length % 512),
        static_cast<std::uint8_t>((opts.length % 512) >> 8),
        static_cast<std::uint8_t>(pages),
        static_cast<std::uint8_t>(pages >> 8),
        0x00,
        0x00,  // relocations
        0x20,
        0x00,  // header paragraphs
        0x10,
        0x00,
        0xFF,
        0xFF,  // min, max extra paragraphs
        0x00,
        0x00,
        0x00,
        0x08,  // SS, SP
        0x00,
        0x00,  // checksum
        0x00,
        0x00,
        0x00,
        0x00,  // IP, CS
        0x1C,
        0x00,
        0x00,
        0x00,  // relocation table, overlay
    };
    if (!out.empty()) std::memcpy(out.data(), header, std::min(sizeof header, out.size()));

    // With no area wanted, its position becomes the file's end, so code filler runs all the way
    // there before the early return.
    const std::size_t area_at =
        opts.offset < 0 ? opts.length : static_cast<std::size_t>(opts.offset);
    const std::size_t code_end = std::min(area_at, opts.length);
    if (code_end > kHeaderSize) put_code(out, kHeaderSize, code_end);
    if (opts.offset < 0) return out;

    std::uint8_t area[kAreaSize];
    std::memcpy(area, kMarker, kMarkerSize);
    // Clearing first pads a short version with NULs; a longer one is cut to kVersionSize.
    std::memset(area + kMarkerSize, 0, kVersionSize);
    std::memcpy(area + kMarkerSize, opts.version.data(),
                std::min(opts.version.size(), kVersionSize));
    encode_settings(opts.settings, area + kMarkerSize + kVersionSize);
    // Both limits matter: an area starting near the end is cut there, and one starting beyond it
    // writes nothing.
    for (std::size_t i = 0; i < kAreaSize && area_at + i < opts.length; ++i)
        out[area_at + i] = area[i];
    if (area_at + kAreaSize < opts.length) put_data(out, area_at + kAreaSize, opts.length);
    return out;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a failed write. It also flushes
    // buffered bytes, so its own failure counts too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vz::sample
