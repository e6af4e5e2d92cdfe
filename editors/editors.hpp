// The setting editors: one dialogue per group of settings, each changing the
// run's one VariableArea record in place and returning with ATTR_NORMAL set.
// Their rules are in rules.hpp.
#pragma once

#include "console/console.hpp"
#include "editors/rules.hpp"

namespace vz {

// Colour attributes: the chart of attributes 0-127 and eight prompts.
void edit_colors();

// Printer setups: the printer name, menu entries 0-9 with their setup
// strings, then the recomputed setup count.
void edit_printer_setups();
void edit_menu_entry(int index);

// One printer setup string, shown and typed with \ddd escapes.
void edit_setup_string(int index);

// The hot key: shown by name, replaced by a single keystroke.
void edit_hot_key();

// A rejected answer's warning: one line in ATTR_BRIGHT, then ATTR_NORMAL
// again.
inline void warn(const char* line) {
    set_attr(ATTR_BRIGHT);
    con_printf("%s", line);
    set_attr(ATTR_NORMAL);
}

// A rejected answer that held a character with no PC form (report.lack):
// what, the answer's name as its prompt's other warnings begin it ("Printer
// name"), and that character, on one line in ATTR_BRIGHT; then ATTR_NORMAL.
void warn_not_pc(const char* what, const LineReport& report);

}  // namespace vz
