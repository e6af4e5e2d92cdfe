// The whole program in a terminal: title, file prompt, loading and its fatal
// errors, the name prompts, the main menu, saving and aborting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/console.hpp"
#include "tests/support/session.hpp"

namespace vz::test {
namespace {

// Both offsets count from the first byte that Session::settings() returns, which is eight bytes
// past s.offset(). Each name field is 13 bytes, twelve characters and a NUL, so the shell name
// takes 8 to 20 and the help name 21 to 33.
constexpr std::size_t kShellAt = 8, kHelpAt = 21;  // within the settings bytes

// A sample whose names differ from the defaults, with bytes after their NULs.
sample::Options old_names_options() {
    sample::Options opts = sample::default_options();
    // Twelve characters and their NUL fill the 13-byte field exactly, so whatever a shorter name
    // leaves behind it in a later save can be recognised.
    std::memcpy(opts.settings.shell_program, "OLDSHELL.COM", 13);
    // The 13 bytes are OLD.TXT, a NUL and junk!, so the field ends without a NUL. A save that
    // cleared or padded the field instead of writing just the name and its NUL would lose the junk
    // and show up in the comparisons.
    std::memcpy(opts.settings.help_file, "OLD.TXT\0junk!", 13);
    return opts;
}

TEST(Spine, RoadOfOneRunSavesOnlyTheTwoNames) {
    Session s(old_names_options());
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.term().settle();  // the cursor is placed after the prompt's cells
    // Title in bright white, prompt in light grey, both on black.
    const Cell title = s.cell_at_text("VADEZIRO for Vantip");
    EXPECT_EQ(title.fg, fg_color(ATTR_BRIGHT));
    EXPECT_EQ(title.bg, bg_color(ATTR_BRIGHT));
    EXPECT_EQ(s.term().row(1), "Configuration program for: Vantip v1.10  February, 1991.");
    EXPECT_EQ(s.cell_at_text("Enter program name").fg, fg_color(ATTR_NORMAL));
    EXPECT_EQ(s.term().cursor_row(), 2);
    EXPECT_EQ(s.term().cursor_col(), 48);  // after the prompt and its blank

    ASSERT_TRUE(s.to_menu());
    // The rows are matched as one block, so order and blank lines count too. The defaults offered
    // are V.EXE and VVHELP.TXT although the file holds OLDSHELL.COM and OLD.TXT: Enter takes the
    // program's default, not the name already in the file.
    EXPECT_NE(
        s.term().screen().find("  Reading default parameters in VV.EXE file ......\n"
                               "  Configuring Vantip version 1.10\n"
                               "Enter name of program to execute from shell, <CR> for V.EXE :\n"
                               "Enter name of help file to install, <CR> for VVHELP.TXT :\n\n\n"
                               "-------------------------\n"
                               "1 = Modify Colors\n"
                               "2 = Modify Printer Setups\n"
                               "3 = Modify Hot Key\n"
                               "A = Abort & exit program\n"
                               "S = Save & exit program\n"
                               "-------------------------   -->"),
        std::string::npos)
        << s.term().screen();
    EXPECT_EQ(s.cell_at_text("Configuring Vantip").fg, fg_color(ATTR_BRIGHT));
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_NE(
        s.term().screen().find("  Modifying VV.EXE file ......\n\n--- VADEZIRO completed. ---"),
        std::string::npos)
        << s.term().screen();
    EXPECT_EQ(s.cell_at_text("--- VADEZIRO").fg, fg_color(ATTR_NORMAL));
    EXPECT_EQ(s.cell_at_text("VADEZIRO completed").fg, fg_color(ATTR_BRIGHT));

    // The expected area is the original's 499 bytes from offset + 8 up to offset + 507, with the
    // two names laid over it, so a stray change to any other setting fails the comparison as well.
    std::vector<std::uint8_t> expected(s.original().begin() + s.offset() + 8,
                                       s.original().begin() + s.offset() + 507);
    // Six bytes are V.EXE and its NUL. Over OLDSHELL.COM this leaves V.EXE, NUL, LL.COM, NUL.
    std::memcpy(expected.data() + kShellAt, "V.EXE", 6);  // the rest of the field stays
    // Eleven bytes are the name and its NUL, written over OLD.TXT, NUL, junk!; the last two bytes,
    // k and !, must survive.
    std::memcpy(expected.data() + kHelpAt, "VVHELP.TXT", 11);
    EXPECT_EQ(s.settings(), expected);
    EXPECT_EQ(s.file_bytes().size(), s.original().size());
}

TEST(Spine, AbortWritesNothing) {
    // The second reply is lower case and longer than one character, yet must abort just like A.
    // Each reply needs a session of its own because the run ends with it.
    for (const char* reply : {"A", "abc"}) {
        Session s(old_names_options());
        ASSERT_TRUE(s.to_menu());
        s.type_line(reply);
        EXPECT_EQ(exit_code(s.term().wait_exit()), 0) << reply;
        EXPECT_NE(s.term().screen().find(
                      "Program aborted - file NOT saved\n\n\n--- VADEZIRO completed. ---"),
                  std::string::npos)
            << s.term().screen();
        // This comparison can fail only because the sample starts with names other than the
        // defaults: with those already in place, a wrong save could write the same bytes back and
        // go unnoticed.
        EXPECT_EQ(s.file_bytes(), s.original()) << reply;
    }
}

// One row is one run: opts builds the sample, typed answers the file prompt, and message is a
// piece of text that must then be on the screen. An empty typed is a bare Enter, which takes the
// sample VV.EXE.
struct FatalCase {
    const char* name;
    sample::Options opts;
    const char* typed;  // the file name typed at the first prompt
    const char* message;
};

// An offset of -1 asks for a sample without a marker. The offset and the length are set apart from
// each other, so a case can place the area beyond the limit or let the file end inside it.
sample::Options options_with(long offset, std::size_t length, const std::string& version = "1.10") {
    sample::Options s = sample::default_options();
    s.offset = offset;
    s.length = length;
    s.version = version;
    return s;
}

TEST(Spine, FatalConditionsEndWithStatus1AndTheFileUntouched) {
    // The table keeps only a pointer to these characters, so the string has to outlive the loop
    // below.
    const std::string long_name(100, 'N');
    // Each case breaks one condition. The area at 19901 would end at 20408, well inside 21000
    // bytes, so its position alone is refused; the one at 5000 would need 5507 bytes but the file
    // has 5300. The newline after version 1.1 shows that the text stops there and is not 1.10.
    const FatalCase cases[] = {
        {"missing file", sample::default_options(), "NOPE.EXE",
         "Error 1 - Cannot open NOPE.EXE file."},
        {"name longer than 79", sample::default_options(), long_name.c_str(),
         "Error 1 - Cannot open NNNN"},
        {"no marker", options_with(-1, 9000), "", "Can't find variable area in file.r"},
        {"marker beyond 19900", options_with(19901, 21000), "",
         "Can't find variable area in file.r"},
        {"area cut by the end of file", options_with(5000, 5300), "",
         "Can't find variable area in file.r"},
        {"empty file", options_with(-1, 0), "", "Can't find variable area in file.r"},
        {"version 2.00", options_with(3000, 9000, "2.00"), "",
         "VADeziro version 1.10 cannot modify Vantip version 2.00"},
        {"version 1.1 and NUL", options_with(3000, 9000, "1.1"), "",
         "VADeziro version 1.10 cannot modify Vantip version 1.1\n"},
    };
    for (const FatalCase& c : cases) {
        Session s(c.opts);
        ASSERT_TRUE(s.term().wait_for(kFilePrompt)) << c.name;
        s.type_line(c.typed);
        EXPECT_EQ(exit_code(s.term().wait_exit()), 1) << c.name;
        const std::string screen = s.term().screen();
        EXPECT_NE(screen.find(c.message), std::string::npos) << c.name << "\n" << screen;
        // A fatal end must skip the closing line, and the next check shows that the run stopped
        // before it asked for the first name.
        EXPECT_EQ(screen.find("completed"), std::string::npos) << c.name;
        EXPECT_EQ(screen.find(kShellPrompt), std::string::npos) << c.name;
        // Ten characters are enough to find the message's first cell. For the version cases they
        // are "VADeziro v", whose mixed case keeps them apart from the title's VADEZIRO.
        const Cell m = s.cell_at_text(std::string(c.message).substr(0, 10));
        EXPECT_TRUE(m.blink) << c.name;
        EXPECT_EQ(m.fg, fg_color(ATTR_ALERT)) << c.name;
        EXPECT_EQ(s.file_bytes(), s.original()) << c.name;
    }
}

TEST(Spine, SaveToAFileThatCannotBeOpenedForUpdate) {
    Session s;
    ASSERT_TRUE(s.to_menu());
    ASSERT_EQ(::unlink(s.path().c_str()), 0);  // gone between load and save, even for root
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 1);
    EXPECT_NE(s.term().screen().find("Error - Cannot open VV.EXE file."), std::string::npos);
    EXPECT_EQ(s.term().screen().find("completed"), std::string::npos);
    // Errors while saving are bright and steady, unlike those while loading, which blink in the
    // alert colour.
    const Cell m = s.cell_at_text("Error - Cannot");
    EXPECT_EQ(m.fg, fg_color(ATTR_BRIGHT));
    EXPECT_FALSE(m.blink);
    EXPECT_NE(::access(s.path().c_str(), F_OK), 0);  // not created
}

TEST(Spine, AFileChangedSinceTheLoadIsRefusedAndLeftAsItIs) {
    Session s;
    ASSERT_TRUE(s.to_menu());
    // Another sample put in its place while the menu waits.
    sample::Options other = sample::default_options();
    other.offset = 100;
    const std::vector<std::uint8_t> replacement = sample::build(other);
    ASSERT_TRUE(sample::write_file(s.path() + ".new", replacement));
    // The new file is written whole under another name and then renamed over the old one, so the
    // path always holds a complete file and what changes is its content.
    ASSERT_EQ(::rename((s.path() + ".new").c_str(), s.path().c_str()), 0);
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 1);
    const std::string screen = s.term().screen();
    EXPECT_NE(screen.find("  Modifying VV.EXE file ......\n\n"
                          "Error - VV.EXE file has changed since it was read.\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("completed"), std::string::npos);
    EXPECT_EQ(s.cell_at_text("Error - VV.EXE").fg, fg_color(ATTR_BRIGHT));
    // The file on disk must equal the replacement, not s.original(): neither the new settings nor
    // the bytes loaded earlier may be written over it.
    EXPECT_EQ(s.file_bytes(), replacement);
}

// What is typed at the file prompt is what is opened: not a FIFO (which
// would block), a directory or a device, and never the "?" form of a name
// with characters the PC lacks.
TEST(Spine, OnlyTheRegularFileNamedIsOpened) {
    struct Case {
        const char* name;
        std::string typed;
    } const cases[] = {
        {"a FIFO", "FIFO"},
        {"a directory", "."},
        {"a device", "/dev/zero"},
        {"a character with no PC form", "\xe2\x82\xac.EXE"},  // the euro sign
        {"two of them", "\xe6\x97\xa5\xe6\x9c\xac.exe"},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_EQ(::mkfifo(s.dir().file("FIFO").c_str(), 0600), 0);
        // The files that the "?" forms would name.
        ASSERT_TRUE(sample::write_file(s.dir().file("?.EXE"), s.original()));
        // Both decoys are complete samples, so opening one by mistake would load without an error
        // and print the "Reading default parameters" line that is counted below.
        ASSERT_TRUE(sample::write_file(s.dir().file("??.exe"), s.original()));
        ASSERT_TRUE(s.term().wait_for(kFilePrompt)) << c.name;
        s.type_line(c.typed);
        EXPECT_EQ(exit_code(s.term().wait_exit()), 1) << c.name;
        EXPECT_EQ(s.count_output("Error 1 - Cannot open "), 1) << c.name;
        EXPECT_EQ(s.count_output("Reading default parameters"), 0) << c.name;
        EXPECT_EQ(read_bytes(s.dir().file("?.EXE")), s.original()) << c.name;
    }
}

TEST(Spine, APcGlyphInANameOpensTheFileOfThatName) {
    Session s;
    // U+263A is the PC's character 1: the file opened is named with the
    // glyph, not with byte 1.
    const std::string smiley = s.dir().file("\xe2\x98\xba.EXE"), byte1 = s.dir().file("\x01.EXE");
    ASSERT_TRUE(sample::write_file(smiley, s.original()));
    // The two files start out identical, so after the save the one that differs from the original
    // is the one that was opened.
    ASSERT_TRUE(sample::write_file(byte1, s.original()));
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.type_line("\xe2\x98\xba.EXE");
    ASSERT_TRUE(s.wait_output(kShellPrompt));
    // A typed name that is not the default makes sure the save alters the file.
    s.type_line("NEW.COM");
    ASSERT_TRUE(s.wait_output(kHelpPrompt));
    s.type_line("");
    ASSERT_TRUE(s.wait_output(kMenuPrompt));
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_NE(read_bytes(smiley), s.original());
    EXPECT_EQ(read_bytes(byte1), s.original());
}

TEST(Spine, NamesOfTwelveAreTakenAndOfThirteenRefused) {
    Session s(old_names_options());
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    s.type_line("");
    ASSERT_TRUE(s.wait_output(kShellPrompt));
    s.type_line("SHELL1234567");  // 12
    ASSERT_TRUE(s.wait_output(kHelpPrompt));
    s.type_line("HELPFILE.TEXT");  // 13
    ASSERT_TRUE(s.wait_output("Help File name must be 12 or fewer characters long."));
    // The output is counted from the start of the run, so the repeated question is awaited as the
    // second occurrence; a plain wait would be met by the first.
    ASSERT_TRUE(s.wait_output(kHelpPrompt, 2));
    EXPECT_EQ(s.cell_at_text("Help File name must").fg, fg_color(ATTR_BRIGHT));
    s.type_line(std::string(200, 'h'));  // longer than the line buffer
    ASSERT_TRUE(s.wait_output(kHelpPrompt, 3));
    s.type_line("HELP.TXT");
    ASSERT_TRUE(s.wait_output(kMenuPrompt));
    s.type_line("s");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    const std::vector<std::uint8_t> area = s.settings();
    EXPECT_EQ(std::memcmp(area.data() + kShellAt, "SHELL1234567", 13), 0);
    // HELP.TXT and its NUL take nine bytes, so the j of junk! is overwritten and unk! stays.
    // Neither refused name may leave a trace here.
    EXPECT_EQ(std::memcmp(area.data() + kHelpAt, "HELP.TXT\0unk!", 13), 0);
}

TEST(Spine, OnlyTheFirstCharacterOfAMenuReplyCounts) {
    Session s(old_names_options());
    ASSERT_TRUE(s.to_menu());
    s.type_line("12");  // choice 1: the colour editor
    ASSERT_TRUE(s.wait_output("Attribute chart/guide."));
    // Eight bare Enters go through the colour editor's questions without a change and lead back to
    // the menu.
    for (int i = 0; i < 8; ++i) s.type_line("");
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 2));
    s.type_line(" S");  // a blank first: the menu again
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 3));
    // Longer than the 69 characters the reply holds; the rest, which begins
    // with S, must not count as the next reply.
    s.type_line(std::string(69, 'x') + "Save" + std::string(40, 'y'));
    ASSERT_TRUE(s.wait_output(kMenuPrompt, 4));
    // Time for a wrongly kept remainder to act: taken as a reply, it would save and end the run,
    // or bring a fifth menu prompt.
    s.term().settle(300);
    EXPECT_EQ(s.count_output(kMenuPrompt), 4);
    EXPECT_EQ(s.file_bytes(), s.original());
    s.type_line("save");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    EXPECT_EQ(s.changed_settings().empty(), false);
    // Changes may fall only on bytes 8 to 33, the two name fields, which also shows that the visit
    // to the colour editor altered nothing.
    for (std::size_t at : s.changed_settings())
        EXPECT_TRUE(at >= kShellAt && at < kHelpAt + 13) << at;
}

// A terminal without a usable description gets plain text and the same run.
TEST(Spine, DumbTerminalGetsPlainText) {
    Launch l;
    l.term = "dumb";
    Session s(old_names_options(), l);
    ASSERT_TRUE(s.to_menu());
    s.type_line("S");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
    // Without a single escape character in the output, no colour, cursor or query sequence was
    // sent.
    EXPECT_EQ(s.term().output().find('\x1b'), std::string::npos);
    EXPECT_NE(s.term().screen().find("--- VADEZIRO completed. ---"), std::string::npos);
    EXPECT_FALSE(s.changed_settings().empty());
    for (std::size_t at : s.changed_settings())
        EXPECT_TRUE(at >= kShellAt && at < kHelpAt + 13) << at;
}

TEST(Spine, OutputGoesToTheTerminalNotStandardOutput) {
    TempDir dir;
    sample::write_file(dir.file("VV.EXE"), sample::build(sample::default_options()));
    Launch l = program_in(dir);
    l.program = "/bin/sh";
    l.env = {"VZ=" + std::string(program_path())};
    // The program is started by a shell with standard output to a file.
    PtyScreen term(l);
    // With exec the program takes the shell's place, so the exit status read below is its own.
    term.send("exec \"$VZ\" > out.log\r");
    ASSERT_TRUE(term.wait_for(kFilePrompt));
    // All replies are sent at once: three Enters for the file and the two names, then A for the
    // menu.
    term.send("\r\r\rA\r");
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_TRUE(read_bytes(dir.file("out.log")).empty());
    EXPECT_NE(term.screen().find("VADEZIRO completed."), std::string::npos);
}

TEST(Spine, AnInterruptedSaveIsPutBackBeforeTheLoad) {
    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    // The save is broken off after the program has started but before the file name is answered,
    // so the journal is found when that file is opened.
    interrupt_save(s.path(), s.offset());
    const std::string journal = s.path() + ".vzj";
    ASSERT_TRUE(s.to_menu());
    EXPECT_NE(s.term().screen().find("  Restoring VV.EXE from an interrupted save ......\n"
                                     "  Reading default parameters in VV.EXE file ......\n"),
              std::string::npos)
        << s.term().screen();
    EXPECT_EQ(s.cell_at_text("Restoring").fg, fg_color(ATTR_NORMAL));
    EXPECT_EQ(s.file_bytes(), s.original());
    // Once the file is whole again the journal must be gone, or the next run would restore it a
    // second time.
    EXPECT_NE(::access(journal.c_str(), F_OK), 0);
    s.type_line("A");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 0);
}

TEST(Spine, AJournalThatIsNotTheFilesOwnEndsTheRunAndStays) {
    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    const std::string journal = s.path() + ".vzj";
    const std::vector<std::uint8_t> foreign = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    ASSERT_TRUE(sample::write_file(journal, foreign));
    s.type_line("");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 1);
    // The refusal, then on a line of its own what to do.
    std::string text = s.term().screen();  // the message's rows as one
    // The message is wider than the screen, so its rows are joined before the search; otherwise
    // the match would depend on where the lines break.
    std::erase(text, '\n');
    EXPECT_NE(text.find("Error 1 - VV.EXE.vzj is not a journal of this program's for VV.EXE "
                        "file: its bytes are not a journal's; it was left in place.  No save of "
                        "this program's made it: if it is nothing you keep, remove it; or work on "
                        "a copy: vadeziro-settings show - < VV.EXE reads VV.EXE without it."),
              std::string::npos)
        << s.term().screen();
    const Cell m = s.cell_at_text("Error 1 - VV.EXE.vzj");
    EXPECT_EQ(m.fg, fg_color(ATTR_ALERT));
    EXPECT_TRUE(m.blink);
    EXPECT_EQ(read_bytes(journal), foreign);
    EXPECT_EQ(s.file_bytes(), s.original());
}

TEST(Spine, AJournalPlantedByAnotherUserIsNamedWithItsReasonAndNothingWritten) {
    Session s;
    ASSERT_TRUE(s.term().wait_for(kFilePrompt));
    interrupt_save(s.path(), s.offset());
    const std::string journal = s.path() + ".vzj";
    // Giving a file away normally needs root, so an ordinary user's run skips the test rather than
    // failing it.
    if (::chown(journal.c_str(), 4242, 4242) != 0)
        GTEST_SKIP() << "cannot give a file to another user here: " << std::strerror(errno);
    // The state to keep is the half-saved one, taken after the interruption. Comparing with
    // s.original() would be wrong here, since those bytes come back only if the journal is
    // applied.
    const std::vector<std::uint8_t> torn = s.file_bytes(), planted = read_bytes(journal);
    s.type_line("");
    EXPECT_EQ(exit_code(s.term().wait_exit()), 1);
    std::string text = s.term().screen();  // the message's two rows as one
    std::erase(text, '\n');
    EXPECT_NE(text.find("Error 1 - VV.EXE.vzj is not a journal of this program's for VV.EXE "
                        "file: it belongs to another user (uid 4242); it was left in place.  No "
                        "save of this program's made it, and it belongs to uid 4242: ask them "
                        "what it is, or remove it; or work on a copy: vadeziro-settings show - < "
                        "VV.EXE reads VV.EXE without it."),
              std::string::npos)
        << s.term().screen();
    EXPECT_EQ(s.cell_at_text("Error 1 - VV.EXE.vzj").fg, fg_color(ATTR_ALERT));
    EXPECT_EQ(read_bytes(journal), planted);
    EXPECT_EQ(s.file_bytes(), torn);
}

}  // namespace
}  // namespace vz::test
