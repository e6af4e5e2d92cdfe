// make-sample: writes a sample help-program executable for trying VADEZIRO.
//
//   make-sample [--offset N] [--length N] [--version TEXT] [--hot-key CODE] FILE
//
// Exit status: 0 written; 1 FILE could not be written; 2 a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Far more than any DOS executable; a length past it is surely a typing slip.
constexpr unsigned long long kMaxLength = 16ull << 20;

constexpr char kHelp[] =
    "Usage: make-sample [--offset N] [--length N] [--version TEXT] [--hot-key CODE] FILE\n"
    "       make-sample --help\n"
    "\n"
    "Writes FILE, a sample Vantip executable to try VADEZIRO on: an MZ header,\n"
    "code-like filler, the variable area (its marker \"hElP\", the version and\n"
    "the 499 settings bytes), and more filler after it.\n"
    "\n"
    "Options:\n"
    "  --offset N      the marker's offset, 0 to 19900, the last one a load\n"
    "                  accepts (default 6720)\n"
    "  --length N      the file's length in bytes, up to 16 MiB, at least the\n"
    "                  area's end: offset + 507 (default 12288, or the area's end\n"
    "                  when that lies further)\n"
    "  --version TEXT  the version, up to 4 characters, a shorter one filled out\n"
    "                  with NUL bytes (default 1.10)\n"
    "  --hot-key CODE  the hot key as a PC keyboard code, 0 to 0xFFFF (default\n"
    "                  0x2F00, Alt V)\n"
    "  -h, --help      print this help and exit\n"
    "  --              end the options: what follows is FILE\n"
    "Numbers are decimal, or hexadecimal after 0x. An option's value may also\n"
    "follow it after \"=\" (--offset=100).\n"
    "\n"
    "Exit status: 0 written; 1 FILE could not be written; 2 a usage error.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "make-sample: %s; see --help\n", message.c_str());
    return kExitUsage;
}

// A whole number as typed: decimal digits, or hexadecimal ones after 0x;
// nothing else, and at most `max`.
bool read_number(const char* text, unsigned long long max, unsigned long long& value) {
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') return false;
    value = 0;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > max) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vz::sample::Options opts = vz::sample::default_options();
    const char* out = nullptr;
    bool length_given = false, options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            if (out != nullptr) return usage_error("one FILE only, not also '" + a + "'");
            out = argv[i];
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            const bool written = std::fputs(kHelp, stdout) >= 0 && std::fflush(stdout) == 0;
            return written ? 0 : kExitFailure;
        }
        // --NAME VALUE or --NAME=VALUE.
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (name != "--offset" && name != "--length" && name != "--version" && name != "--hot-key")
            return usage_error("unknown option '" + a + "'");
        std::string value;
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return usage_error(name + " needs a value");
        }
        unsigned long long n = 0;
        if (name == "--offset") {
            if (!read_number(value.c_str(), vz::kMaxMarkerOffset, n))
                return usage_error(
                    "--offset takes a number from 0 to 19900, the last offset a "
                    "load accepts, not '" +
                    value + "'");
            opts.offset = static_cast<long>(n);
        } else if (name == "--length") {
            if (!read_number(value.c_str(), kMaxLength, n))
                return usage_error("--length takes a number of bytes up to 16 MiB, not '" + value +
                                   "'");
            opts.length = static_cast<std::size_t>(n);
            length_given = true;
        } else if (name == "--version") {
            if (value.size() > vz::kVersionSize)
                return usage_error("--version takes up to 4 characters, not '" + value + "'");
            opts.version = value;
        } else {
            if (!read_number(value.c_str(), 0xFFFF, n))
                return usage_error("--hot-key takes a keyboard code from 0 to 0xFFFF, not '" +
                                   value + "'");
            opts.settings.hot_key = static_cast<vz::KeyCode>(n);
        }
    }
    if (out == nullptr) return usage_error("no FILE named");

    // The whole area, wherever it was asked for: the file grows to hold it,
    // unless its length was given, which must then hold it.
    const std::size_t area_end = static_cast<std::size_t>(opts.offset) + vz::kAreaSize;
    if (length_given && opts.length < area_end)
        return usage_error("--length " + std::to_string(opts.length) +
                           " leaves no room for the area at offset " + std::to_string(opts.offset) +
                           ", which ends at " + std::to_string(area_end));
    if (opts.length < area_end) opts.length = area_end;

    if (!vz::sample::write_file(out, vz::sample::build(opts))) {
        std::fprintf(stderr, "make-sample: %s: %s\n", out, std::strerror(errno));
        return kExitFailure;
    }
    return 0;
}
