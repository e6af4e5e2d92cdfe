// The hot-key editor in a terminal: the prompt, single keystrokes decoded to
// PC codes, the keyboard protocol handshake, and the saved word.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

constexpr std::size_t kHotKeyAt = 34;  // within the settings bytes
constexpr char kHotKeyPrompt[] = "New Hot Key: [";
constexpr char kWarning[] = "You must use only F keys or letters with Alt, Ctrl, or Shift";

sample::Options options_with_hot_key(KeyCode code) {
    sample::Options opts = sample::default_options();
    opts.settings.hot_key = code;
    return opts;
}

KeyCode saved_hot_key(const Session& s) {
    const std::vector<std::uint8_t> a = s.settings();
    return static_cast<KeyCode>(a[kHotKeyAt] | (a[kHotKeyAt + 1] << 8));
}

bool open_hot_key(Session& s, int nth = 1) {
    if (nth == 1 && !s.to_menu()) return false;
    s.type_line("3");
    return s.wait_output(kHotKeyPrompt, nth);
}

// Saves at the menu shown after the visits-th visit of the editor.
bool save(Session& s, int visits = 1) {
    if (!s.wait_output(kMenuPrompt, visits + 1)) return false;
    s.type_line("S");
    return exit_code(s.term().wait_exit()) == 0;
}

TEST(HotKey, PromptInItsAttributesAndAnAcceptedKey) {
    Session s;  // stored hot key: Alt v
    ASSERT_TRUE(open_hot_key(s));
    s.term().settle();
    EXPECT_EQ(s.cell_at_text("New Hot Key").fg, fg_color(ATTR_BRIGHT));
    const Cell name = s.cell_at_text("Alt v");
    EXPECT_EQ(name.fg, fg_color(ATTR_REVERSE));
    EXPECT_EQ(name.bg, bg_color(ATTR_REVERSE));
    EXPECT_EQ(s.cell_at_text("] :").fg, fg_color(ATTR_BRIGHT));
    s.term().send("\x1bOP");  // F1
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Alt v] : F1"));
    EXPECT_EQ(s.cell_at_text("] : F1", 4).bg, bg_color(ATTR_REVERSE));
    ASSERT_TRUE(save(s));
    EXPECT_EQ(saved_hot_key(s), 0x3B00);
}

TEST(HotKey, EnterKeepsAStoredCodeOutsideTheTable) {
    Session s(options_with_hot_key(0x1234));
    ASSERT_TRUE(open_hot_key(s));
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Unknown] :"));
    s.term().send("\r");
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Unknown] : Unknown"));
    ASSERT_TRUE(save(s));
    EXPECT_EQ(s.file_bytes(), s.original());
}

TEST(HotKey, EachRejectedKeyWarnsOnceAndPromptsAgain) {
    Session s;
    ASSERT_TRUE(open_hot_key(s));
    const char* rejected[] = {"\x1b[A",   "\x1b", "5", "\x7f", "\x1b[24~",
                              "\x1b\x35",  // Alt+5
                              "\x1c"};
    int n = 1;
    for (const char* key : rejected) {
        s.term().send(key);
        ++n;
        ASSERT_TRUE(s.wait_output(kHotKeyPrompt, n)) << n;
        EXPECT_EQ(s.count_output(kWarning), n - 1) << n;
    }
    s.term().send("q");
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Alt v] : q"));
    s.term().settle();
    EXPECT_EQ(s.count_output(kWarning), n - 1);
    // A rejected prompt line ends at "] :"; the warning stands alone.
    const std::string screen = s.term().screen();
    EXPECT_NE(screen.find("New Hot Key: [Alt v] :\n" + std::string(kWarning) +
                          "\nNew Hot Key: [Alt v] :"),
              std::string::npos)
        << screen;
    ASSERT_TRUE(save(s));
    EXPECT_EQ(saved_hot_key(s), 0x1071);
}

TEST(HotKey, ControlKeysArriveAsKeysNotSignals) {
    Session s;
    ASSERT_TRUE(open_hot_key(s));
    s.term().send("\x03");  // Ctrl+C
    ASSERT_TRUE(s.term().wait_for("] : Ctrl c"));
    ASSERT_TRUE(open_hot_key(s, 2));
    s.term().send("\x13");  // Ctrl+S, not flow control
    ASSERT_TRUE(s.term().wait_for("] : Ctrl s"));
    ASSERT_TRUE(open_hot_key(s, 3));
    s.term().send("\x1a");  // Ctrl+Z, not a stop
    ASSERT_TRUE(s.term().wait_for("] : Ctrl z"));
    ASSERT_TRUE(save(s, 3));
    EXPECT_EQ(saved_hot_key(s), 0x2C1A);
}

// A terminal that speaks kitty's protocol, as its answer at start says: the
// editor turns it on for the keystroke and off again, without asking again,
// and Ctrl+M arrives apart from Enter.
TEST(HotKey, KittyProtocolReplyIsConsumedAndUsed) {
    Launch l;
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.wait_output("\x1b[?u"));
    ASSERT_TRUE(s.wait_output("\x1b[c"));
    s.term().send("\x1b[?0u\x1b[?62;22c");
    ASSERT_TRUE(open_hot_key(s));
    ASSERT_TRUE(s.wait_output("\x1b[>1u"));
    EXPECT_EQ(s.count_output("\x1b[c"), 1);
    s.term().send("\x1b[109;5u");
    ASSERT_TRUE(s.term().wait_for("] : Ctrl m"));
    ASSERT_TRUE(s.wait_output("\x1b[<u"));
    ASSERT_TRUE(save(s));  // the replies never reached a line prompt
    EXPECT_EQ(saved_hot_key(s), 0x320D);
}

// modifyOtherKeys confirmed by the terminal: Tab is Tab, Ctrl+I a table key.
TEST(HotKey, ModifyOtherKeysTellsTabFromCtrlI) {
    Launch l;
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(s.wait_output("\x1b[c"));
    s.term().send("\x1b[>4;2m\x1b[?62;22c");
    ASSERT_TRUE(open_hot_key(s));
    s.term().send("\t");
    ASSERT_TRUE(s.wait_output(kWarning));
    s.term().send("\x1b[27;5;105~");
    ASSERT_TRUE(s.term().wait_for("] : Ctrl i"));
    ASSERT_TRUE(s.wait_output("\x1b[>4m"));  // turned off again
    ASSERT_TRUE(save(s));
    EXPECT_EQ(saved_hot_key(s), 0x1709);
}

// A terminal that answers nothing: no hang, and the ambiguous rule holds.
TEST(HotKey, SilentTerminalStillGivesKeys) {
    Launch l;
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(open_hot_key(s));
    s.term().send("\t");  // without a protocol: Ctrl+I
    ASSERT_TRUE(s.term().wait_for("] : Ctrl i"));
    ASSERT_TRUE(open_hot_key(s, 2));
    s.term().send("\r");  // Enter keeps it
    ASSERT_TRUE(s.term().wait_for("New Hot Key: [Ctrl i] : Ctrl i"));
    ASSERT_TRUE(save(s, 2));
    EXPECT_EQ(saved_hot_key(s), 0x1709);
}

// The Linux console: never asked about protocols (it would take the queries
// for other commands); its own function-key strings, Shift+F1 as its F11.
TEST(HotKey, LinuxConsoleKeysAndNoQueries) {
    Launch l;
    l.term = "linux";
    l.answer_queries = false;
    Session s(sample::default_options(), l);
    ASSERT_TRUE(open_hot_key(s));
    s.term().send("\x1b[[A");
    ASSERT_TRUE(s.term().wait_for("] : F1"));
    ASSERT_TRUE(open_hot_key(s, 2));
    s.term().send("\x1b[23~");
    ASSERT_TRUE(s.term().wait_for("] : Shift F1"));
    ASSERT_TRUE(save(s, 2));
    EXPECT_EQ(s.term().output().find("\x1b[?u"), std::string::npos);
    EXPECT_EQ(s.term().output().find("\x1b[>4"), std::string::npos);
    EXPECT_EQ(saved_hot_key(s), 0x5400);
}

}  // namespace
}  // namespace vz::test
