// The printer setups menu in a terminal: names, entries, setup strings with
// \ddd escapes, the X command and the recomputed setup count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

// Drives the printer setups menu through a terminal session, saves, and compares the settings
// bytes with what was typed. A PrinterRun wraps a Session and must be stepped in prompt order:
// open() reaches the name prompt, name() answers it, the entries follow from 0 to 9, and save()
// works only back at the menu. The free functions then decode records from the saved area. Records
// are 21 bytes long: a name is 20 characters and a NUL, a setup string is a count byte and 20
// codes. Eleven names fill 58 to 288, so the strings start at 289.
constexpr std::size_t kCountAt = 36, kNameAt = 37, kEntriesAt = 58, kStringsAt = 289;
constexpr char kFiller[] = "Roll-Your-Own       ";

// One answer for a menu entry and one for its setup string.
struct EntryAnswers {
    // An empty answer is a bare Enter, which keeps what is stored, so {} passes both prompts of an
    // entry without changing it.
    std::string entry;
    std::string setup;
};

class PrinterRun {
  public:
    explicit PrinterRun(Session& s) : s_(s) {}

    // Leaves the session at the name prompt, still unanswered; name() has to come next, before the
    // first entry().
    bool open() {
        if (!s_.to_menu()) return false;
        s_.type_line("2");
        return s_.wait_output("New printer name: [");
    }
    void name(const std::string& answer) { s_.type_line(answer); }
    // Answers the prompts of entry i once they show.
    bool entry(int i, const EntryAnswers& a) {
        // The number in the prompt ties the wait to entry i. The wait is met by the first showing,
        // so a second pass through the menu in the same session has to ask for a later occurrence
        // itself.
        if (!s_.wait_output("New printer menu entry #" + std::to_string(i) + ": [")) return false;
        s_.type_line(a.entry);
        if (!s_.wait_output("New printer setup string #" + std::to_string(i) + ":")) return false;
        s_.type_line(a.setup);
        return true;
    }
    // Takes the list by value because it is resized: a short list is filled up with bare Enters,
    // so {} walks through the ten entries unchanged. It waits for the second menu prompt, the
    // first having been shown before open() typed its 2, and so fits only the first pass of a
    // session.
    bool all_entries(std::vector<EntryAnswers> answers) {
        answers.resize(10);
        for (int i = 0; i < 10; ++i)
            if (!entry(i, answers[i])) return false;
        return s_.wait_output(kMenuPrompt, 2);
    }
    // S ends the program, so this is the last step of a run; the tests read the settings after it.
    bool save() {
        s_.type_line("S");
        return exit_code(s_.term().wait_exit()) == 0;
    }

  private:
    // Not owned: the Session must be declared before the PrinterRun and outlive it.
    Session& s_;
};

// Returns all 21 bytes, with the NUL and anything behind it, so that comparisons cover the padding
// too. Entry 2, for example, starts at 58 + 42 = 100.
std::string entry_of(const std::vector<std::uint8_t>& area, int k) {
    return std::string(reinterpret_cast<const char*>(area.data() + kEntriesAt + 21 * k), 21);
}
std::vector<int> codes_of(const std::vector<std::uint8_t>& area, int k) {
    const std::uint8_t* s = area.data() + kStringsAt + 21 * k;
    // A count above 20 cannot fit the record and yields no codes, which keeps the read inside its
    // 21 bytes. An empty result therefore doesn't prove a zero count; count_of() gives the raw
    // byte for that.
    return std::vector<int>(s + 1, s + 1 + (s[0] > 20 ? 0 : s[0]));
}
int count_of(const std::vector<std::uint8_t>& area, int k) {
    return area[kStringsAt + 21 * k];
}
std::string filler() {
    // The length 21 takes in the literal's closing NUL after its 20 visible characters, to match
    // what entry_of() returns.
    return std::string(kFiller, 21);
}

// X clears the entry it is typed at and those after it: names go back to the filler and strings
// become empty. The last string in use is then number 2, and the count comes out as that index
// plus 2, here 4, so it takes in one filler entry.
TEST(Printer, XAtEntryThreeThenNothingElse) {
    Session s;
    PrinterRun p(s);
    ASSERT_TRUE(p.open());
    p.name("");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.entry(i, {}));
    // entry() would type both answers in one go; this one is taken by hand so that the string
    // prompt can be checked between them.
    ASSERT_TRUE(s.wait_output("New printer menu entry #3: ["));
    s.type_line("x");
    // After the X, entry 3's string prompt shows it empty.
    ASSERT_TRUE(s.term().wait_for("New printer setup string #3:\n [] :\n->"));
    s.type_line("");
    for (int i = 4; i < 10; ++i) ASSERT_TRUE(p.entry(i, {}));
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    ASSERT_TRUE(p.save());
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[kCountAt], 4);
    for (int k = 3; k < 10; ++k) {
        EXPECT_EQ(entry_of(area, k), filler()) << k;
        EXPECT_EQ(count_of(area, k), 0) << k;
    }
    EXPECT_EQ(codes_of(area, 0), (std::vector<int>{27, '@'}));
    EXPECT_EQ(entry_of(area, 2).substr(0, 12), "Elite 12 cpi");
}

// A string given after the X counts again: the last one in use is number 5, so the count is 5 + 2
// = 7. Entries 3 and 4 lie within that count although their strings are empty.
TEST(Printer, XAtEntryThreeThenAStringAtFive) {
    Session s;
    PrinterRun p(s);
    ASSERT_TRUE(p.open());
    p.name("");
    ASSERT_TRUE(p.all_entries({{}, {}, {}, {"X", ""}, {}, {"", "\\027E"}}));
    ASSERT_TRUE(p.save());
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[kCountAt], 7);
    for (int k = 3; k < 10; ++k) EXPECT_EQ(entry_of(area, k), filler()) << k;
    EXPECT_EQ(count_of(area, 3), 0);
    EXPECT_EQ(count_of(area, 4), 0);
    EXPECT_EQ(codes_of(area, 5), (std::vector<int>{27, 69}));
    for (int k = 6; k < 10; ++k) EXPECT_EQ(count_of(area, k), 0) << k;
}

// With string 9 in use the count reaches 9 + 2 = 11 and takes in the eleventh name, which has no
// prompt of its own. That name gets bytes behind its NUL here, so a rewrite or a cleanup of the
// slot would show.
TEST(Printer, AllTenStringsInUseKeepEveryName) {
    sample::Options opts = sample::default_options();
    std::memcpy(opts.settings.menu_entries[10], "Eleventh entry!\0\x01\x02\x03\x04\x05", 21);
    Session s(opts);
    PrinterRun p(s);
    ASSERT_TRUE(p.open());
    p.name("");
    std::vector<EntryAnswers> answers(10);
    // The escape takes exactly three decimal digits, so \0279 is code 27 followed by the character
    // 9, not a larger number.
    for (int k = 4; k < 10; ++k)
        answers[k] = {"Font " + std::to_string(k), "\\027" + std::to_string(k)};
    ASSERT_TRUE(p.all_entries(answers));
    ASSERT_TRUE(p.save());
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[kCountAt], 11);
    EXPECT_EQ(entry_of(area, 9), std::string("Font 9               ", 20) + '\0');
    EXPECT_EQ(codes_of(area, 9), (std::vector<int>{27, '9'}));
    EXPECT_EQ(entry_of(area, 10), std::string("Eleventh entry!\0\x01\x02\x03\x04\x05", 21));
}

// Even when each prompt is answered with Enter, saving tidies up. The last non-empty string is
// number 3, so the stale count 9 becomes 5, name 7 behind it turns into the filler and the count
// byte 0x90 becomes 0. Name 2 stays because its empty string lies before the last one in use.
TEST(Printer, AllEntersChangeOnlyWhatTheCountRecomputes) {
    sample::Options opts = sample::default_options();
    opts.settings.setup_count = 9;  // stale
    std::memcpy(opts.settings.menu_entries[7], "Stale entry         ", 21);
    opts.settings.setup_strings[8].count = 0x90;       // negative: empty
    opts.settings.setup_strings[2] = SetupString{};    // empty before the last non-empty one
    std::memset(opts.settings.printer_name, 'P', 21);  // no NUL at all: shown, never read past
    Session s(opts);
    PrinterRun p(s);
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(s.term().wait_for("New printer name: [" + std::string(21, 'P') + "] :"));
    p.name("");
    ASSERT_TRUE(p.all_entries({}));
    ASSERT_TRUE(p.save());
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(area[kCountAt], 5);
    EXPECT_EQ(entry_of(area, 2).substr(0, 12), "Elite 12 cpi");  // its name stays
    EXPECT_EQ(entry_of(area, 7), filler());
    EXPECT_EQ(count_of(area, 8), 0);
    // Only three places may differ: the count, the 21 bytes of name 7 (205 to 225) and the count
    // byte of string 8 (457). The printer name without a NUL must come back unchanged.
    for (std::size_t at : s.changed_settings())
        EXPECT_TRUE(at == kCountAt || (at >= kEntriesAt + 21 * 7 && at < kEntriesAt + 21 * 8) ||
                    at == kStringsAt + 21 * 8)
            << at;
}

// Refused answers bring the same prompt again, so the waits ask for its second and third showing;
// without the number an earlier showing would satisfy them at once.
TEST(Printer, NamesEntriesAndStringsWithTheirWarnings) {
    Session s;
    PrinterRun p(s);
    ASSERT_TRUE(p.open());
    s.type_line(std::string(21, 'N'));
    ASSERT_TRUE(s.wait_output("Printer name must be 20 or fewer characters long."));
    ASSERT_TRUE(s.wait_output("New printer name: [", 2));
    p.name("Laser");
    // Entry 0: X is refused, 21 characters are refused, "X " is an entry.
    ASSERT_TRUE(s.wait_output("New printer menu entry #0: [Reset printer       ] :"));
    s.type_line("x");
    ASSERT_TRUE(s.wait_output("You must have at least 1 Printer Setup."));
    ASSERT_TRUE(s.wait_output("New printer menu entry #0: [", 2));
    // Starts with X but is 21 characters long: it must be refused for its length and not be taken
    // as the X command.
    std::string long_x(21, 'y');
    long_x[0] = 'X';
    s.type_line(long_x);
    ASSERT_TRUE(s.wait_output("Printer menu entry must be 20 or fewer characters long."));
    ASSERT_TRUE(s.wait_output("New printer menu entry #0: [", 3));
    s.type_line("X ");
    // Its string: the stored one shown in \ddd form; bad lines warned once each.
    ASSERT_TRUE(s.term().wait_for("New printer setup string #0:\n [\\027@] :\n->"));
    // Only two digits follow the backslash, so the escape is incomplete and the whole line is
    // refused.
    s.type_line("ab\\25");
    ASSERT_TRUE(s.wait_output("Can't translate that. Please try again."));
    s.term().settle();
    EXPECT_EQ(s.cell_at_text("Can't translate that.").fg, fg_color(ATTR_BRIGHT));
    s.type_line(std::string(21, 'c'));
    ASSERT_TRUE(s.wait_output("String can only be up to 20 codes long."));
    std::string twenty_groups;
    for (int i = 0; i < 20; ++i) twenty_groups += "\\200";
    // At the terminal an answer never grows past its 80 characters: the keys
    // of a 21st group only ring the bell, and the 20 groups stand.
    s.type_line(twenty_groups + "\\200");
    ASSERT_TRUE(s.wait_output("New printer menu entry #1:"));
    // Twenty groups of four characters fill the 80, so the four keys of the extra group ring four
    // times.
    EXPECT_EQ(s.bells(), 4);
    // Entry 1: exactly 20 characters.
    ASSERT_TRUE(p.entry(1, {std::string(20, 'e'), "\\092"}));
    ASSERT_TRUE(p.entry(2, {"XX", ""}));
    ASSERT_TRUE(p.entry(3, {"Short", ""}));
    for (int i = 4; i < 10; ++i) ASSERT_TRUE(p.entry(i, {}));
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    EXPECT_EQ(s.count_output("Can't translate that."), 1);
    EXPECT_EQ(s.count_output("String can only be up to 20 codes long."), 1);

    // A second pass shows what was stored.
    s.type_line("2");
    ASSERT_TRUE(s.wait_output("New printer name: [Laser] :"));
    p.name("");
    ASSERT_TRUE(s.wait_output("New printer menu entry #0: [X                   ] :"));
    // Both Enters are typed ahead without waiting for the string prompt; the second showing of
    // entry 1 proves that they were taken.
    s.type_line("");
    s.type_line("");
    ASSERT_TRUE(s.wait_output("New printer menu entry #1: [", 2));
    s.type_line("");
    // Code 92 was typed as \092 but is shown as the plain backslash it stands for, whereas code 27
    // above is shown in digits.
    ASSERT_TRUE(s.term().wait_for("New printer setup string #1:\n [\\] :"));
    s.type_line("");
    ASSERT_TRUE(s.wait_output("New printer menu entry #2: [XX                  ] :"));
    s.type_line("");
    s.type_line("");
    ASSERT_TRUE(s.wait_output("New printer menu entry #3: [Short               ] :"));
    for (int i = 3; i < 10; ++i) {
        s.type_line("");
        s.type_line("");
    }
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 3));
    ASSERT_TRUE(p.save());

    const std::vector<std::uint8_t> area = s.settings();
    // The printer name is filled up with NULs, while menu entries are filled with blanks to 20
    // characters and end in one NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + kNameAt), 21),
              std::string("Laser\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21));
    EXPECT_EQ(entry_of(area, 0), std::string("X                   ", 20) + '\0');
    EXPECT_EQ(codes_of(area, 0), std::vector<int>(20, 200));
    EXPECT_EQ(entry_of(area, 1), std::string(20, 'e') + '\0');
    EXPECT_EQ(codes_of(area, 1), std::vector<int>{92});
    EXPECT_EQ(entry_of(area, 2), std::string("XX                  ", 20) + '\0');
    // Entry 3 kept its stored string under the new name Short, so the last string in use is number
    // 3 and the count is 5.
    EXPECT_EQ(area[kCountAt], 5);
}

}  // namespace
}  // namespace vz::test
