// The printer setup string editor (the forms in setup_text.cpp).
#include <cstring>

#include "area/variable_area.hpp"
#include "editors/editors.hpp"

namespace vz {

void edit_setup_string(int index) {
    SetupString& stored = variable_area.setup_strings[index];
    for (;;) {
        con_printf("New printer setup string #%d:\n\r [", index);
        char shown[kSetupLineSize];
        setup_string_text(stored, SetupForm::display, shown);
        con_printf("%s", shown);
        con_printf("] :\n\r->");

        char line[kSetupLineSize];
        LineReport report;
        const LineStatus status = read_line(line, sizeof line, &report);
        if (status == LineStatus::end || line[0] == '\0') return;
        if (status != LineStatus::truncated && report.lack != LineReport::Lack::none) {
            warn_not_pc("String", report);
            continue;
        }

        // Zeroed, so the bytes after the last code go to the file as zeros.
        std::uint8_t result[kParseResultSize] = {};
        if (status == LineStatus::truncated) {
            result[0] = 255;  // longer than 80 characters: more than 20 codes
        } else {
            parse_setup_string(line, result);
            if (result[0] == 0) warn("Can't translate that. Please try again.\r\n");
        }
        if (result[0] > kSetupCodesMax) {
            warn("String can only be up to 20 codes long.\r\n");
            result[0] = 0;
        }
        if (result[0] != 0) {
            std::memcpy(&stored, result, sizeof stored);
            return;
        }
    }
}

}  // namespace vz
