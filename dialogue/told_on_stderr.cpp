// The dialogue's words on standard error, where its screen may go unseen: a
// fatal message, and a screen that could not be written.
#include <cstdio>
#include <cstring>

#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"

namespace vz {
namespace {

constexpr std::size_t kMessageSize = 1024;                      // as con_printf formats
constexpr std::size_t kHostMessageSize = kMessageSize * 3 + 1;  // each PC character in UTF-8

// A PC text as one line after "vadeziro: ": its line ends dropped, its
// characters in the host's encoding, and a control byte left in that (in a
// locale other than UTF-8) as \ddd.
void put_line(const char* pc_text) {
    char flat[kMessageSize];
    std::size_t n = 0;
    for (const char* p = pc_text; *p != '\0' && n + 1 < sizeof flat; ++p)
        if (*p != '\r' && *p != '\n') flat[n++] = *p;
    flat[n] = '\0';
    char host[kHostMessageSize];
    if (!host_text(flat, host, sizeof host)) return;
    std::fputs("vadeziro: ", stderr);
    for (const char* p = host; *p != '\0'; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x20 || b == 0x7F)
            std::fprintf(stderr, "\\%03u", b);
        else
            std::fputc(b, stderr);
    }
    std::fputc('\n', stderr);
}

// Whether the screen may go unseen: it is not a terminal, or a write to it
// failed.
bool screen_unseen() {
    console_flush();
    const ScreenOutput out = screen_output();
    return !out.terminal || out.error != 0;
}

}  // namespace

void tell_fatal(const char* format, const char* arg) {
    if (!screen_unseen()) return;
    char text[kMessageSize];
    std::snprintf(text, sizeof text, format, arg);
    put_line(text);
}

bool tell_output_failure(bool saved) {
    const ScreenOutput out = screen_output();
    if (out.error == 0) return false;
    char text[kMessageSize];
    std::snprintf(text, sizeof text, "%s: %s; %s%s",
                  out.standard_output ? "standard output" : "/dev/tty", std::strerror(out.error),
                  saved ? "the settings were saved to " : "nothing was saved",
                  saved ? target_path : "");
    put_line(text);
    return true;
}

}  // namespace vz
