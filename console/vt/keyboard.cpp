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

#include "console/vt/guard.hpp"
#include "console/vt/guardian.hpp"
#include "console/vt/keymap.hpp"
#include "console/vt/scan.hpp"

namespace vz::vt {
namespace {

constexpr char kUtf8Output[] = "\x1b%G";
constexpr char kShiftStateQuery = 6;  // TIOCLINUX: the modifiers held
constexpr unsigned kLockBits = K_SCROLLLOCK | K_NUMLOCK | K_CAPSLOCK;
constexpr std::size_t kMaxKeymapStrings = 96;
constexpr unsigned kConsoleMajor = 4;  // the virtual consoles' device major
constexpr int kGuardianWaitMs = 500;   // for its answer at a continue

// The Linux console the run is on, if it is on one. The signal path
// (restore_keyboard) reads fd and mode, written at the opening before any
// key code is asked for, and reads and writes on, the one flag it shares
// with the main path.
struct Console {
    int fd = -1;
    int mode = K_XLATE;  // the keyboard's own mode
    bool allowed = false;
    volatile sig_atomic_t on = 0;  // the keyboard in key codes
    bool reading = false;          // between key_codes_on and key_codes_off

    bool console = false;      // the terminal is a Linux console
    int output_utf8 = -1;      // it shows UTF-8 (1), Latin (0), unknown (-1), before the run
    bool output_held = false;  // the run has switched it to UTF-8
    unsigned long leds = 0;    // the lock state as taken in
    VtKeyState state;

    // Keys as the loaded keymap's strings.
    bool keymap_used = false;
    std::size_t keymap_count = 0;
    Keymap keymap;
    TermKeyString keymap_keys[kMaxKeymapStrings];
    char keymap_bytes[kMaxKeymapStrings][kKeymapStringSize];
};
Console g_vt;

// The modifiers held, as the console's own shift state tells them (either side).
std::uint8_t held_now() {
    char arg = kShiftStateQuery;
    if (::ioctl(g_vt.fd, TIOCLINUX, &arg) != 0) return 0;
    const auto bits = static_cast<unsigned char>(arg);
    std::uint8_t held = 0;
    if (bits & ((1u << KG_SHIFT) | (1u << KG_SHIFTL) | (1u << KG_SHIFTR))) held |= kHeldLeftShift;
    if (bits & ((1u << KG_CTRL) | (1u << KG_CTRLL) | (1u << KG_CTRLR))) held |= kHeldLeftCtrl;
    if (bits & ((1u << KG_ALT) | (1u << KG_ALTGR))) held |= kHeldLeftAlt;
    return held;
}

bool input_waiting() {
    pollfd p{g_vt.fd, POLLIN, 0};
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

// Keys as the loaded keymap's strings, from here on.
void use_keymap() {
    if (g_vt.keymap_used || !read_console_keymap(g_vt.fd, g_vt.keymap)) return;
    g_vt.keymap_used = true;
    g_vt.keymap_count =
        keymap_key_strings(g_vt.keymap, g_vt.keymap_keys, g_vt.keymap_bytes, kMaxKeymapStrings);
}

// Gives the keyboard its own mode back; false where the console refused,
// the key codes then still on (and the guardian told so).
bool keyboard_mode_back() {
    return ::ioctl(g_vt.fd, KDSKBMODE, static_cast<unsigned long>(g_vt.mode)) == 0;
}

}  // namespace

void open_console(int fd) {
    int mode = 0;
    if (::ioctl(fd, KDGKBMODE, &mode) != 0) return;  // no Linux console
    g_vt.console = true;
    g_vt.fd = fd;
    g_vt.mode = mode;
    g_vt.output_utf8 = output_is_utf8(fd);
    // Another program reads this keyboard raw: leave it be.
    if (mode != K_XLATE && mode != K_UNICODE) return;
    // Setting the mode it has tells whether this process may set it at all;
    // and without a guardian the mode is never turned on.
    termios saved{};
    g_vt.allowed = ::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(mode)) == 0 &&
                   ::tcgetattr(fd, &saved) == 0 && start_guard(fd, true, mode, K_MEDIUMRAW, saved);
    if (!g_vt.allowed) use_keymap();
}

const TermKeyString* keymap_strings(std::size_t& count) {
    count = g_vt.keymap_count;
    return g_vt.keymap_used ? g_vt.keymap_keys : nullptr;
}

const char* utf8_output_on(bool utf8_locale) {
    if (!g_vt.console || !utf8_locale || g_vt.output_utf8 < 0) return nullptr;
    if (g_vt.output_utf8 == 0 && !g_vt.output_held) {
        g_vt.output_held = true;  // raised first: the guardian gives it back from here on
        guard_hold(kHeldOutput, true);
    }
    return kUtf8Output;
}

const char* utf8_output_off(bool utf8_locale) {
    if (!g_vt.console || !utf8_locale || g_vt.output_utf8 < 0) return nullptr;
    return g_vt.output_utf8 == 1 ? "" : kOwnOutput;
}

bool key_codes_on() {
    if (!g_vt.allowed) return false;
    if (g_vt.on) return true;
    if (input_waiting()) return false;  // typed ahead: those bytes are strings
    unsigned char leds = 0;             // KDGKBLED writes one byte: the locks, their defaults above
    if (::ioctl(g_vt.fd, KDGKBLED, &leds) != 0) leds = 0;
    g_vt.leds = leds;
    g_vt.state = VtKeyState{};
    g_vt.state.held_at_start = held_now();
    g_vt.state.caps_lock = (leds & K_CAPSLOCK) != 0;
    g_vt.state.num_lock = (leds & K_NUMLOCK) != 0;
    g_vt.state.scroll_lock = (leds & K_SCROLLLOCK) != 0;
    g_vt.on = 1;  // raised first: a signal, and the guardian, from here on give the mode back
    if (!guard_hold(kHeldKeyCodes, true)) {
        // The guardian is gone: no key codes without it.
        g_vt.on = 0;
        guard_hold(kHeldKeyCodes, false);
        g_vt.allowed = false;
        use_keymap();
        return false;
    }
    if (::ioctl(g_vt.fd, KDSKBMODE, static_cast<unsigned long>(K_MEDIUMRAW)) == 0) {
        g_vt.reading = true;
        return true;
    }
    g_vt.on = 0;
    guard_hold(kHeldKeyCodes, false);
    return false;
}

bool key_codes_active() {
    return g_vt.on != 0;
}

void resume_keyboard() {
    if (g_vt.reading && !g_vt.on) key_codes_on();
}

void key_codes_off() {
    g_vt.reading = false;
    if (!g_vt.on) return;
    // What is left is this key's release and other codes typed with it.
    char buf[64];
    while (input_waiting() && ::read(g_vt.fd, buf, sizeof buf) > 0) {
    }
    // Where the console refuses its own mode back, the key codes stay on as
    // far as the signal path and the guardian know, so that they try again
    // (at a signal, and at the run's end).
    if (!keyboard_mode_back()) return;
    g_vt.on = 0;
    guard_hold(kHeldKeyCodes, false);
    unsigned long leds = g_vt.leds & ~static_cast<unsigned long>(kLockBits);
    if (g_vt.state.caps_lock) leds |= K_CAPSLOCK;
    if (g_vt.state.num_lock) leds |= K_NUMLOCK;
    if (g_vt.state.scroll_lock) leds |= K_SCROLLLOCK;
    if (leds != g_vt.leds) ::ioctl(g_vt.fd, KDSKBLED, leds);
}

bool take_key_byte(std::uint8_t byte, KeyCode& code) {
    return vt_take_byte(g_vt.state, byte, code);
}

void restore_keyboard() {
    if (g_vt.on && !keyboard_mode_back()) {
        // Refused: the guardian, told the key codes are still on, gives the
        // keyboard its mode back when the run ends.
        guard_tell_now(kHeldKeyCodes);
        return;
    }
    g_vt.on = 0;
    // The rest the signal path gives back itself, where the terminal is
    // still the run's.
    guard_tell_now(0);
}

bool resume_console() {
    return guard_sync(g_vt.reading ? kHeldKeyCodes : 0, kGuardianWaitMs);
}

bool guardian_lost() {
    if (!guard_lost()) return false;
    // No key codes without it: the keyboard gets its own mode back now, and
    // keys come as the keymap's strings from here on.
    if (g_vt.on && keyboard_mode_back()) g_vt.on = 0;
    if (g_vt.console && g_vt.allowed) {
        g_vt.allowed = false;
        use_keymap();
    }
    return true;
}

KeyCode key_as_held(KeyCode code) {
    if (!g_vt.keymap_used) return code;
    constexpr KeyCode kCtrlI = letter_code('i', KeyMod::ctrl);
    if (code != kKeyEnter && code != kCtrlI) return code;
    const std::uint8_t held = held_now();
    if (code == kKeyEnter) return (held & kHeldLeftCtrl) ? kKeyCtrlEnter : kKeyEnter;
    if (held & kHeldLeftShift) return kKeyShiftTab;
    return (held & kHeldLeftCtrl) ? kCtrlI : kKeyTab;
}

}  // namespace vz::vt
