// The printer setups' rules: the stored texts, the "X" command and the
// setup count.
#include <cstring>

#include "area/variable_area.hpp"
#include "editors/rules.hpp"

namespace vz {
namespace {

constexpr char kFillerEntry[kMenuEntrySize] = "Roll-Your-Own       ";
static_assert(sizeof kFillerEntry == kMenuEntrySize);

bool non_empty(const SetupString& s) {
    return static_cast<std::int8_t>(s.count) > 0;
}

}  // namespace

void clear_entries_from(VariableArea& a, int first) {
    for (int j = first; j < static_cast<int>(kEditedEntries); ++j) {
        std::memcpy(a.menu_entries[j], kFillerEntry, kMenuEntrySize);
        a.setup_strings[j].count = 0;
    }
}

void store_text(char* field, const char* text, char fill) {
    std::size_t i = 0;
    for (; i < kPrinterTextMax && text[i] != '\0'; ++i) field[i] = text[i];
    for (; i < kPrinterTextMax; ++i) field[i] = fill;
    field[kPrinterTextMax] = '\0';
}

bool is_clear_command(const char* text) {
    return (text[0] == 'x' || text[0] == 'X') && text[1] == '\0';
}

void recompute_setup_count(VariableArea& a) {
    // Entries in use: up to the last non-empty setup string, plus one
    // "Roll-Your-Own" entry after it.
    int n = 0;
    for (int i = 0; i < static_cast<int>(kEditedEntries); ++i)
        if (non_empty(a.setup_strings[i])) n = i + 1;
    n += 1;
    a.setup_count = static_cast<std::uint8_t>(n);
    clear_entries_from(a, n - 1);
}

}  // namespace vz
