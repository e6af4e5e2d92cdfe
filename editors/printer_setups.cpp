// Printer setups menu: printer name, menu entries 0-9 with their setup
// strings, the "X" command and the recomputed setup count (their rules in
// printer_rules.cpp).
#include <cstring>

#include "area/variable_area.hpp"
#include "editors/editors.hpp"

namespace vz {
namespace {

constexpr std::size_t kLineSize = 80;  // 79 characters and the NUL

enum class Reply { keep, text, again };

// Reads one answer of at most 20 characters into line. An empty line or the
// end of input keeps the value; a longer line gets its warning, and one that
// holds a character the PC lacks the warning that names it (what: the
// answer's name), and asks again.
Reply read_text(char (&line)[kLineSize], const char* too_long, const char* what) {
    LineReport report;
    const LineStatus status = read_line(line, sizeof line, &report);
    if (status == LineStatus::end || line[0] == '\0') return Reply::keep;
    if (status == LineStatus::truncated || std::strlen(line) > kPrinterTextMax) {
        warn(too_long);
        return Reply::again;
    }
    if (report.lack != LineReport::Lack::none) {
        warn_not_pc(what, report);
        return Reply::again;
    }
    return Reply::text;
}

}  // namespace

void edit_menu_entry(int index) {
    char* entry = variable_area.menu_entries[index];
    for (;;) {
        con_printf("New printer menu entry #%d: [%.*s] :", index, static_cast<int>(kMenuEntrySize),
                   entry);
        char line[kLineSize];
        const Reply reply =
            read_text(line, "Printer menu entry must be 20 or fewer characters long.\r\n",
                      "Printer menu entry");
        if (reply == Reply::keep) return;
        if (reply == Reply::again) continue;
        if (is_clear_command(line)) {
            if (index == 0) {
                warn("You must have at least 1 Printer Setup.\r\n");
                continue;
            }
            clear_entries_from(variable_area, index);
            return;
        }
        store_text(entry, line, ' ');
        return;
    }
}

void edit_printer_setups() {
    for (;;) {
        con_printf("New printer name: [%.*s] :", static_cast<int>(kPrinterNameSize),
                   variable_area.printer_name);
        char line[kLineSize];
        const Reply reply =
            read_text(line, "Printer name must be 20 or fewer characters long.\r\n", "Printer name");
        if (reply == Reply::keep) break;
        if (reply == Reply::again) continue;
        store_text(variable_area.printer_name, line, '\0');
        break;
    }
    con_printf("\r\n");

    for (int i = 0; i < static_cast<int>(kEditedEntries); ++i) {
        edit_menu_entry(i);
        edit_setup_string(i);
        con_printf("\r\n");
    }

    recompute_setup_count(variable_area);
    con_printf("\r\n");
}

}  // namespace vz
