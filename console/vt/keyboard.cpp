// The Linux console's keyboard modes, key codes and output mode.
//
// ioctls used (linux/kd.h, linux/tiocl.h):
//   KDGKBMODE, KDSKBMODE   the keyboard's mode: K_MEDIUMRAW for one key read
//   KDGKBLED, KDSKBLED     the lock keys' state, taken in and given back
//   TIOCLINUX 6            the modifiers held when the key read begins
//   KDGKBENT, KDGKBSENT    the keymap, where the console refuses the mode
//   TIOCGDEV               which console, to read its Unicode screen's state
// Sequences emitted: ESC % G (UTF-8 output), ESC % @ (the console's default).
// The console's output mode is read from its Unicode screen (/dev/vcsuN),
// which holds data only in UTF-8 mode; where this process may not read it,
// the mode is unknown (the keyboard's mode is set apart from it, and the
// kernel's default_utf8 is only the default) and the output is left in it.
#include "console/vt/keyboard.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "console/vt/guardian.hpp"
#include "console/vt/keymap.hpp"
#include "console/vt/scan.hpp"

namespace vz::vt {
namespace {

constexpr char kUtf8Output[] = "\x1b%G";
constexpr char kDefaultOutput[] = "\x1b%@";
constexpr char kShiftStateQuery = 6;  // TIOCLINUX: the modifiers held
constexpr unsigned kLockBits = K_SCROLLLOCK | K_NUMLOCK | K_CAPSLOCK;
constexpr std::size_t kMaxKeymapStrings = 96;
constexpr unsigned kConsoleMajor = 4;  // the virtual consoles' device major
constexpr int kGuardianWaitMs = 500;   // for its answer at a continue

// State the signal path reads.
int g_fd = -1;
int g_mode = K_XLATE;  // the keyboard's own mode
bool g_allowed = false;
volatile sig_atomic_t g_on = 0;
bool g_reading = false;  // between key_codes_on and key_codes_off

bool g_console = false;      // the terminal is a Linux console
int g_output_utf8 = -1;      // it shows UTF-8 (1), Latin (0), unknown (-1), before the run
bool g_output_held = false;  // the run has switched it to UTF-8
int g_guard_fd = -1;         // the run's end of the guardian's socket
bool g_line_raw = false;     // the tty in the run's line modes
termios g_line_modes{};      // which
bool g_keymap_used = false;  // keys come as the keymap's strings
DecoderConfig* g_keys = nullptr;
unsigned long g_leds = 0;  // the lock state as taken in
VtKeyState g_state;

Keymap g_keymap;
TermKeyString g_keymap_keys[kMaxKeymapStrings];
char g_keymap_bytes[kMaxKeymapStrings][kKeymapStringSize];

// The modifiers held, as the console's own shift state tells them (either side).
std::uint8_t held_now() {
    char arg = kShiftStateQuery;
    if (::ioctl(g_fd, TIOCLINUX, &arg) != 0) return 0;
    const auto bits = static_cast<unsigned char>(arg);
    std::uint8_t held = 0;
    if (bits & ((1u << KG_SHIFT) | (1u << KG_SHIFTL) | (1u << KG_SHIFTR))) held |= kHeldLeftShift;
    if (bits & ((1u << KG_CTRL) | (1u << KG_CTRLL) | (1u << KG_CTRLR))) held |= kHeldLeftCtrl;
    if (bits & ((1u << KG_ALT) | (1u << KG_ALTGR))) held |= kHeldLeftAlt;
    return held;
}

bool input_waiting() {
    pollfd p{g_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Whether the console shows its output as UTF-8 (1) or not (0), or -1 where
// this process may not read its Unicode screen (/dev/vcsuN), which has data
// only in UTF-8 mode.
int output_is_utf8(int fd) {
    unsigned int dev = 0;
    char path[32];
    if (::ioctl(fd, TIOCGDEV, &dev) == 0 && major(dev) == kConsoleMajor && minor(dev) > 0) {
        std::snprintf(path, sizeof path, "/dev/vcsu%u", minor(dev));
        const int screen = ::open(path, O_RDONLY | O_CLOEXEC);
        if (screen >= 0) {
            char cell[4];
            const ssize_t n = ::read(screen, cell, sizeof cell);
            const int err = errno;
            ::close(screen);
            if (n == static_cast<ssize_t>(sizeof cell)) return 1;
            if (n < 0 && err == ENODATA) return 0;
        }
    }
    return -1;
}

std::uint8_t held_now_by_run() {
    std::uint8_t held = 0;
    if (g_on) held |= kHeldKeyCodes;
    if (g_line_raw) held |= kHeldLineModes;
    if (g_output_held) held |= kHeldOutput;
    return held;
}

// Keys as the loaded keymap's strings, from here on.
void use_keymap() {
    if (g_keymap_used || g_keys == nullptr || !read_console_keymap(g_fd, g_keymap)) return;
    g_keymap_used = true;
    g_keys->term_keys = g_keymap_keys;
    g_keys->term_key_count =
        keymap_key_strings(g_keymap, g_keymap_keys, g_keymap_bytes, kMaxKeymapStrings);
}

}  // namespace

void open_console(int fd, DecoderConfig& keys) {
    int mode = 0;
    if (::ioctl(fd, KDGKBMODE, &mode) != 0) return;  // no Linux console
    g_console = true;
    g_fd = fd;
    g_mode = mode;
    g_keys = &keys;
    g_output_utf8 = output_is_utf8(fd);
    // Another program reads this keyboard raw: leave it be.
    if (mode != K_XLATE && mode != K_UNICODE) return;
    // Setting the mode it has tells whether this process may set it at all;
    // and without a guardian the mode is never turned on.
    GuardMessage start;
    start.kind = kGuardStart;
    start.own_mode = mode;
    start.raw_mode = K_MEDIUMRAW;
    char path[4096];
    if (::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(mode)) == 0 &&
        ::tcgetattr(fd, &start.saved) == 0 && find_guardian(path, sizeof path))
        g_guard_fd = start_guardian(path, fd, start, nullptr);
    g_allowed = g_guard_fd >= 0;
    if (!g_allowed) use_keymap();
}

const char* utf8_output_on(bool utf8_locale) {
    if (!g_console || !utf8_locale || g_output_utf8 < 0) return nullptr;
    if (g_output_utf8 == 0 && !g_output_held) {
        g_output_held = true;  // raised first: the guardian gives it back from here on
        tell_guardian(g_guard_fd, held_now_by_run(), g_line_modes);
    }
    return kUtf8Output;
}

const char* utf8_output_off(bool utf8_locale) {
    if (!g_console || !utf8_locale || g_output_utf8 < 0) return nullptr;
    return g_output_utf8 == 1 ? "" : kDefaultOutput;
}

bool key_codes_on() {
    if (!g_allowed) return false;
    if (g_on) return true;
    if (input_waiting()) return false;  // typed ahead: those bytes are strings
    unsigned char leds = 0;             // KDGKBLED writes one byte: the locks, their defaults above
    if (::ioctl(g_fd, KDGKBLED, &leds) != 0) leds = 0;
    g_leds = leds;
    g_state = VtKeyState{};
    g_state.held_at_start = held_now();
    g_state.caps_lock = (leds & K_CAPSLOCK) != 0;
    g_state.num_lock = (leds & K_NUMLOCK) != 0;
    g_state.scroll_lock = (leds & K_SCROLLLOCK) != 0;
    g_on = 1;  // raised first: a signal, and the guardian, from here on give the mode back
    if (!tell_guardian(g_guard_fd, held_now_by_run(), g_line_modes)) {
        // The guardian is gone: no key codes without it.
        g_on = 0;
        g_allowed = false;
        use_keymap();
        return false;
    }
    if (::ioctl(g_fd, KDSKBMODE, static_cast<unsigned long>(K_MEDIUMRAW)) == 0) {
        g_reading = true;
        return true;
    }
    g_on = 0;
    tell_guardian(g_guard_fd, held_now_by_run(), g_line_modes);
    return false;
}

bool key_codes_active() {
    return g_on != 0;
}

void resume_keyboard() {
    if (g_reading && !g_on) key_codes_on();
}

void key_codes_off() {
    g_reading = false;
    if (!g_on) return;
    // What is left is this key's release and other codes typed with it.
    char buf[64];
    while (input_waiting() && ::read(g_fd, buf, sizeof buf) > 0) {
    }
    ::ioctl(g_fd, KDSKBMODE, static_cast<unsigned long>(g_mode));
    g_on = 0;
    tell_guardian(g_guard_fd, held_now_by_run(), g_line_modes);
    unsigned long leds = g_leds & ~static_cast<unsigned long>(kLockBits);
    if (g_state.caps_lock) leds |= K_CAPSLOCK;
    if (g_state.num_lock) leds |= K_NUMLOCK;
    if (g_state.scroll_lock) leds |= K_SCROLLLOCK;
    if (leds != g_leds) ::ioctl(g_fd, KDSKBLED, leds);
}

bool take_key_byte(std::uint8_t byte, KeyCode& code) {
    return vt_take_byte(g_state, byte, code);
}

void restore_keyboard() {
    if (g_on) ::ioctl(g_fd, KDSKBMODE, static_cast<unsigned long>(g_mode));
    g_on = 0;
    // The rest the signal path gives back itself, where the console is
    // still the run's.
    tell_guardian(g_guard_fd, 0, g_line_modes);
}

void note_line_modes(const termios* raw) {
    if (g_guard_fd < 0) return;
    g_line_raw = raw != nullptr;
    if (raw != nullptr) g_line_modes = *raw;
    tell_guardian(g_guard_fd, held_now_by_run(), g_line_modes);
}

void resume_console() {
    if (g_guard_fd < 0) return;
    const std::uint8_t held =
        static_cast<std::uint8_t>(held_now_by_run() | (g_reading ? kHeldKeyCodes : 0));
    sync_guardian(g_guard_fd, held, g_line_modes, kGuardianWaitMs);
}

KeyCode key_as_held(KeyCode code) {
    if (!g_keymap_used) return code;
    constexpr KeyCode kCtrlI = letter_code('i', KeyMod::ctrl);
    if (code != kKeyEnter && code != kCtrlI) return code;
    const std::uint8_t held = held_now();
    if (code == kKeyEnter) return (held & kHeldLeftCtrl) ? kKeyCtrlEnter : kKeyEnter;
    if (held & kHeldLeftShift) return kKeyShiftTab;
    return (held & kHeldLeftCtrl) ? kCtrlI : kKeyTab;
}

}  // namespace vz::vt
