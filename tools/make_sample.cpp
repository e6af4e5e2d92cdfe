// make-sample: writes a sample help-program executable for trying VADEZIRO.
//
//   make-sample [--offset N] [--length N] [--version TEXT] [--hot-key CODE] FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sample.hpp"

namespace {

// Returns the exit status, so main can end with it directly; 2 sets a bad command line apart from
// a failed write, which gives 1.
int usage() {
    std::fprintf(stderr,
                 "usage: make-sample [--offset N] [--length N] [--version TEXT] "
                 "[--hot-key CODE] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vz::sample::Options opts = vz::sample::default_options();
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that comes last without its value matches none of the four tests below, and
        // its leading '-' then leads to the usage text.
        const bool has_value = i + 1 < argc;
        // Base 0 accepts decimal and 0x forms alike. The value is consumed here by ++i, so
        // "--offset -1" is not mistaken for an option, and build then leaves the area out.
        if (std::strcmp(a, "--offset") == 0 && has_value)
            opts.offset = std::strtol(argv[++i], nullptr, 0);
        else if (std::strcmp(a, "--length") == 0 && has_value)
            opts.length = std::strtoul(argv[++i], nullptr, 0);
        else if (std::strcmp(a, "--version") == 0 && has_value)
            opts.version = argv[++i];
        else if (std::strcmp(a, "--hot-key") == 0 && has_value)
            opts.settings.hot_key = static_cast<vz::KeyCode>(std::strtoul(argv[++i], nullptr, 0));
        else if (a[0] == '-' || out != nullptr)
            return usage();
        else
            out = a;
    }
    if (out == nullptr) return usage();
    if (!vz::sample::write_file(out, vz::sample::build(opts))) {
        std::perror(out);
        return 1;
    }
    return 0;
}
