#include "dialogue/dialogue.hpp"

#include <cstring>

#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "editors/editors.hpp"

namespace vz {
namespace {

constexpr std::size_t kNameLineSize = 80;  // a program-name reply
constexpr std::size_t kMenuLineSize = 70;  // a main-menu reply: 69 characters and the NUL
constexpr char kDefaultTarget[] = "VV.EXE";

bool g_input_ended = false;

struct NamePrompt {
    const char* prompt;
    const char* fallback;
    const char* refusal;
    const char* what;  // the name, as its warnings begin
};

constexpr NamePrompt kShellPrompt = {
    "Enter name of program to execute from shell, <CR> for V.EXE : ", "V.EXE",
    "Program name must be 12 or fewer characters long.\r\n", "Program name"};
constexpr NamePrompt kHelpPrompt = {
    "Enter name of help file to install, <CR> for VVHELP.TXT : ", "VVHELP.TXT",
    "Help File name must be 12 or fewer characters long.\r\n", "Help File name"};

// Asks for one name until it fits its 13-byte field and is all PC text. The
// loaded name is dropped first: it is neither shown nor offered.
void ask_name(char (&field)[kNameFieldSize], const NamePrompt& p) {
    field[0] = '\0';
    for (;;) {
        con_printf("%s", p.prompt);
        char line[kNameLineSize];
        LineReport report;
        const LineStatus status = read_line(line, sizeof line, &report);
        const char* name = line;
        if (status == LineStatus::end || (status == LineStatus::line && line[0] == '\0'))
            name = p.fallback;
        const std::size_t len = std::strlen(name);
        if (status == LineStatus::truncated || len > kNameMax) {
            warn(p.refusal);
            continue;
        }
        if (report.lack != LineReport::Lack::none) {
            warn_not_pc(p.what, report);
            continue;
        }
        std::memcpy(field, name, len + 1);  // bytes after the NUL stay as loaded
        return;
    }
}

// The menu's eight pieces; a repaint after a stop draws it whole, from its
// first line.
void show_main_menu() {
    con_printf("\r\n\n");
    prompt_begins_here();
    con_printf("-------------------------\r\n");
    con_printf("1 = Modify Colors         \r\n");
    con_printf("2 = Modify Printer Setups \r\n");
    con_printf("3 = Modify Hot Key        \r\n");
    con_printf("A = Abort & exit program  \r\n");
    con_printf("S = Save & exit program   \r\n");
    con_printf("-------------------------   -->");
}

}  // namespace

bool dialogue_input_ended() {
    return g_input_ended;
}

bool run_dialogue(const char* file_operand) {
    set_attr(ATTR_NORMAL);
    con_printf("Enter program name to config, <CR> for VV.EXE : ");
    on_input_failure(report_input_failure);
    LineReport report;
    const LineStatus status = file_operand != nullptr
                                  ? take_file_operand(file_operand)
                                  : read_line(target_path, sizeof target_path, &report);
    // A name too long to hold is refused, never opened cut short; so is one
    // that was not typed as PC text, never opened under its "?" form.
    if (status == LineStatus::truncated) report_long_target(report.length);
    if (status == LineStatus::approximate) {
        // Shown with "?" for a control byte, as the command line's FILE is:
        // its glyph would name another file, one that may exist.
        for (char* c = target_path; *c != '\0'; ++c)
            if (static_cast<std::uint8_t>(*c) < 0x20 || *c == 0x7F) *c = '?';
        report_unopenable_target();
    }
    if (status == LineStatus::end || target_path[0] == '\0')
        std::memcpy(target_path, kDefaultTarget, sizeof kDefaultTarget);

    load_variable_area();
    set_attr(ATTR_NORMAL);
    ask_name(variable_area.shell_program, kShellPrompt);
    ask_name(variable_area.help_file, kHelpPrompt);

    for (;;) {
        show_main_menu();
        char reply[kMenuLineSize];
        const LineStatus menu_status = read_line(reply, sizeof reply);
        con_printf("\r\n\n");
        // When no more answers can come, leave as on "A": without saving.
        g_input_ended = menu_status == LineStatus::end;
        switch (g_input_ended ? 'A' : reply[0]) {
            case '1': edit_colors(); break;
            case '2': edit_printer_setups(); break;
            case '3': edit_hot_key(); break;
            case 'A':
            case 'a': con_printf("Program aborted - file NOT saved\r\n\n"); return false;
            case 'S':
            case 's': return true;
            default: break;  // anything else shows the menu again
        }
    }
}

}  // namespace vz
