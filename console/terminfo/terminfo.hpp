// The terminal description (terminfo), behind plain functions: <term.h>
// defines macros with everyday names (columns, clear_screen), so only
// terminfo.cpp includes it.
#pragma once

namespace vz::terminfo {

// Loads the description for $TERM on fd; false when there is none.
bool setup(int fd);

// A string capability, or nullptr when the terminal has none. Padding marks
// ("$<5>") are taken out of every string given here.
const char* str(const char* name);
int num(const char* name);  // -1 when absent
bool flag(const char* name);

// A parameterised string with one argument (setaf, hpa, ...).
const char* param(const char* cap, int arg);
// The same with a text argument (Cs).
const char* param_text(const char* cap, const char* arg);

}  // namespace vz::terminfo
