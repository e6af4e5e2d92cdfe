// What the settings' JSON reader makes of each text it is given, for a test
// that holds it against another JSON reader: texts on standard input, each
// a 4-byte little-endian length and its bytes; one word a text on standard
// output: object, other (JSON, but no object), not (not JSON), char (a lone
// surrogate) or deep (nested past the limit).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "settings/json.hpp"

int main() {
    using namespace vz::settings;
    for (;;) {
        unsigned char size[4];
        if (std::fread(size, 1, 4, stdin) != 4) return 0;
        const std::uint32_t n =
            size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::uint32_t>(size[3]) << 24;
        std::string text(n, '\0');
        if (n > 0 && std::fread(text.data(), 1, n, stdin) != n) return 1;
        std::vector<Entry> entries;
        Problem problem;
        const char* verdict = "object";
        if (!read_json(text, entries, problem)) {
            const std::string& m = problem.message;
            verdict = m.rfind("not JSON: ", 0) == 0          ? "not"
                      : m.rfind("not a character: ", 0) == 0 ? "char"
                      : m.rfind("values nested", 0) == 0     ? "deep"
                      : m.rfind("the text is ", 0) == 0      ? "other"
                                                             : "unknown";
        }
        std::printf("%s\n", verdict);
    }
}
