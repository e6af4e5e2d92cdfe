#include "console/keys/answers.hpp"

#include <cstring>

#include "console/keys/hooks.hpp"
#include "console/tty/tty.hpp"

namespace vz::keys {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr char kCursorColorReply[] = "\x1b]12;";

struct Answers {
    bool direct_color = false;  // the terminal showed a 24-bit colour back
    bool kitty = false;         // the terminal speaks kitty's keyboard protocol
    bool modkeys_on = false;    // the terminal confirmed modifyOtherKeys level 2
    bool owed = false;          // the start-up query's last answer has not come yet
    bool asked_color = false;   // the query asked whether 24-bit colour shows
    // While the answers are awaited (until the last comes, or until
    // deadline at most) the terminal stays raw, so that none is echoed, and
    // stops wait, so that none reaches the shell.
    bool holding = false;
    long deadline = 0;
    char cursor_color[64] = "";  // the cursor's colour, as the terminal told it
};
Answers g_answers;

}  // namespace

void answers_asked(bool asked_color, long hold_until) {
    g_answers.owed = true;
    g_answers.asked_color = asked_color;
    g_answers.holding = hold_until >= 0;
    g_answers.deadline = hold_until;
}

void answers_settled() {
    if (!g_answers.holding) return;
    g_answers.holding = false;
    term::hold_raw(false);
    term::hold_stops(false);
    term::cursor_style_told(-1);  // when it did not say
}

void answers_given_up() {
    g_answers.owed = false;
    term::cursor_color_told(nullptr);  // nothing more will tell it
}

void take_answer(const DecodeResult& r) {
    if (r.reply == ReplyKind::kitty_flags) g_answers.kitty = true;
    if (r.reply == ReplyKind::modify_other_keys) g_answers.modkeys_on = r.value >= 2;
    if (r.reply == ReplyKind::sgr_report) g_answers.direct_color = r.value != 0;
    if (r.reply == ReplyKind::cursor_style) term::cursor_style_told(r.value);
    if (r.reply == ReplyKind::device_attributes) {
        answers_given_up();
        answers_settled();
    }
    // The exact palette, shown back after the first prompt was drawn:
    // everything is painted again in it.
    if (g_answers.asked_color && g_answers.direct_color && term::set_truecolor() &&
        g_hooks.recolored != nullptr)
        g_hooks.recolored();
}

int take_osc_answer(const std::uint8_t* data, std::size_t len) {
    if (len < 2 || data[0] != kEsc || data[1] != ']') return 0;
    for (std::size_t i = 2; i < len; ++i) {
        const bool bel = data[i] == 0x07;
        const bool st = data[i] == kEsc && i + 1 < len && data[i + 1] == '\\';
        if (data[i] == kEsc && i + 1 == len) return -1;
        if (!bel && !st) continue;
        const std::size_t prefix = sizeof kCursorColorReply - 1;
        char* const told = g_answers.cursor_color;
        if (i > prefix && i - prefix < sizeof g_answers.cursor_color &&
            std::memcmp(data, kCursorColorReply, prefix) == 0) {
            std::memcpy(told, data + prefix, i - prefix);
            told[i - prefix] = '\0';
            term::cursor_color_told(told);
        }
        return static_cast<int>(bel ? i + 1 : i + 2);
    }
    return len > kMaxKeySequence + 16 ? static_cast<int>(len) : -1;
}

bool answers_owed() {
    return g_answers.owed;
}

long answers_deadline() {
    return g_answers.holding ? g_answers.deadline : -1;
}

bool kitty_protocol() {
    return g_answers.kitty;
}

bool modify_other_keys_level2() {
    return g_answers.modkeys_on;
}

bool direct_color() {
    return g_answers.direct_color;
}

const char* cursor_color() {
    return g_answers.cursor_color[0] != '\0' ? g_answers.cursor_color : nullptr;
}

}  // namespace vz::keys
