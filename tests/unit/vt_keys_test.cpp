// The Linux console's medium-raw key codes in, PC keyboard codes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/vt/scan.hpp"
#include "editors/key_table.hpp"

namespace vz {
namespace {

// Set on a key's number to make its release byte: F1 goes down as 59 and comes up as 59 + 128 =
// 187.
constexpr std::uint8_t kUp = 0x80;  // a release
// F1 to F10 are consecutive, 59 to 68, and EveryTableKey relies on that when it adds an index to
// kF1. F11 and F12 lie apart from them.
constexpr std::uint8_t kF1 = 59, kF2 = 60, kF5 = 63, kF10 = 68, kF11 = 87, kF12 = 88;
// For a plain letter the expected code is this number in the high byte and the character in the
// low one: h is 35, or 0x23, so 0x2368.
constexpr std::uint8_t kA = 30, kH = 35, kTab = 15, kEnter = 28, kOne = 2;
constexpr std::uint8_t kShift = 42, kRShift = 54, kCtrl = 29, kRCtrl = 97, kAlt = 56, kAltGr = 100,
                       kCaps = 58, kNum = 69;

// The state belongs to the caller, so a second call goes on with the modifiers and locks the first
// one left.
std::vector<KeyCode> feed(VtKeyState& s, const std::vector<std::uint8_t>& bytes) {
    std::vector<KeyCode> out;
    for (std::uint8_t b : bytes) {
        KeyCode code = 0;
        // Many bytes complete no keystroke, such as releases and modifiers; code counts only when
        // the call returns true.
        if (vt_take_byte(s, b, code)) out.push_back(code);
    }
    return out;
}

TEST(VtKeys, PressesModifiersLocksAndReleases) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // In the order the keystrokes complete; empty when the bytes must give none.
        std::vector<KeyCode> codes;
    } const cases[] = {
        {"F1", {kF1, kF1 | kUp}, {0x3B00}},
        {"Shift F1", {kShift, kF1}, {0x5400}},
        {"right Shift F1", {kRShift, kF1}, {0x5400}},
        {"Ctrl F5", {kCtrl, kF5}, {0x6200}},
        {"right Ctrl F10", {kRCtrl, kF10}, {0x6700}},
        {"Alt F2", {kAlt, kF2}, {0x6900}},
        {"AltGr is Alt: F2", {kAltGr, kF2}, {0x6900}},
        {"Alt before Ctrl", {kCtrl, kAlt, kF1}, {0x6800}},
        {"Ctrl before Shift", {kShift, kCtrl, kF1}, {0x5E00}},
        {"Shift let go before the key", {kShift, kShift | kUp, kF1}, {0x3B00}},
        {"one Shift of two let go", {kShift, kRShift, kShift | kUp, kF1}, {0x5400}},
        {"letter h, four ways",
         {kH, kShift, kH, kShift | kUp, kCtrl, kH, kCtrl | kUp, kAlt, kH},
         {0x2368, 0x2348, 0x2308, 0x2300}},
        {"Caps Lock a", {kCaps, kCaps | kUp, kA}, {0x1E41}},
        {"Caps Lock Shift a", {kCaps, kCaps | kUp, kShift, kA}, {0x1E61}},
        {"Caps Lock leaves Ctrl and Alt",
         {kCaps, kCaps | kUp, kCtrl, kA, kCtrl | kUp, kAlt, kA},
         {0x1E01, 0x1E00}},
        {"Caps Lock held and repeating toggles once",
         {kCaps, kCaps, kCaps, kCaps | kUp, kA},
         {0x1E41}},
        {"Caps Lock twice", {kCaps, kCaps | kUp, kCaps, kCaps | kUp, kA}, {0x1E61}},
        {"a key held repeats", {kF1, kF1, kF1 | kUp}, {0x3B00, 0x3B00}},
        {"Enter", {kEnter}, {kKeyEnter}},
        {"keypad Enter", {96}, {kKeyEnter}},
        {"Ctrl Enter", {kCtrl, kEnter}, {kKeyCtrlEnter}},
        {"Tab", {kTab}, {kKeyTab}},
        {"Shift Tab", {kShift, kTab}, {kKeyShiftTab}},
        {"F11, F12", {kF11, kF12}, {kKeyF11, kKeyF12}},
        {"Shift F11", {kShift, kF11}, {0x8700}},
        {"Up arrow", {103}, {kKeyUp}},
        {"keypad 8: Up, then 8 with Num Lock", {72, kNum, kNum | kUp, 72}, {kKeyUp, 0x4838}},
        {"Esc", {1}, {kKeyEsc}},
        {"Ctrl 1 gives no keystroke", {kCtrl, kOne}, {}},
        {"modifiers alone", {kShift, kCtrl, kAlt, kAlt | kUp, kCtrl | kUp, kShift | kUp}, {}},
        {"releases alone", {kF1 | kUp, kA | kUp}, {}},
        {"a long code, then F1", {0x00, 0x81, 0x86, kF1}, {0x3B00}},
        {"a long release", {0x80, 0x81, 0x86}, {}},
        {"a long code cut short", {0x00, kF1}, {0x3B00}},
        {"Windows key: none", {125, 125 | kUp}, {}},
    };
    for (const Case& c : cases) {
        // Fresh for each case, or a Caps Lock or an unreleased Shift would carry over into the
        // next.
        VtKeyState s;
        EXPECT_EQ(feed(s, c.bytes), c.codes) << c.name;
    }
}

// A modifier held when the reading began counts until either side is let go.
TEST(VtKeys, ModifiersHeldAtStart) {
    VtKeyState s;
    s.held_at_start = kHeldLeftShift;
    EXPECT_EQ(feed(s, {kF1}), std::vector<KeyCode>{0x5400});
    // The right Shift's release clears a Shift noted as the left one, so F1 is plain again.
    EXPECT_EQ(feed(s, {kRShift | kUp, kF1}), std::vector<KeyCode>{0x3B00});
    s = VtKeyState{};
    s.held_at_start = kHeldLeftAlt;
    s.caps_lock = true;
    // Caps Lock does not touch Alt h, 0x2300; once Alt is up the same key gives a capital H,
    // 0x2348.
    EXPECT_EQ(feed(s, {kH, kAlt | kUp, kH}), (std::vector<KeyCode>{0x2300, 0x2348}));
}

// Every key of the hot-key table, pressed with its modifier, is itself.
TEST(VtKeys, EveryTableKey) {
    // In the order of the table's four entries for each key; 0 stands for no modifier.
    const std::uint8_t mod_key[4] = {0, kAlt, kCtrl, kShift};
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        // Entry 5 gives k = 1 and m = 1, which is Alt F2: bytes 56, 60, 188, 184. From k = 10 on,
        // the keys are letters.
        const std::size_t k = i / 4, m = i % 4;
        const std::uint8_t key = k < 10 ? static_cast<std::uint8_t>(kF1 + k) : kLetterScan[k - 10];
        std::vector<std::uint8_t> bytes;
        // A 0 must not be sent, as that byte opens a long code.
        if (mod_key[m] != 0) bytes.push_back(mod_key[m]);
        bytes.push_back(key);
        bytes.push_back(key | kUp);
        if (mod_key[m] != 0) bytes.push_back(mod_key[m] | kUp);
        VtKeyState s;
        // Comparing the whole list also proves that the modifier and both releases add no
        // keystroke of their own.
        EXPECT_EQ(feed(s, bytes), std::vector<KeyCode>{key_codes[i]}) << key_names[i];
    }
}

}  // namespace
}  // namespace vz
