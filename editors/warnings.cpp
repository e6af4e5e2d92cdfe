// The warning for an answer that holds a character the PC lacks.
#include "editors/editors.hpp"

namespace vz {

// The screen shows PC characters only: the character is named by its code.
void warn_not_pc(const char* what, const LineReport& report) {
    set_attr(ATTR_BRIGHT);
    switch (report.lack) {
        case LineReport::Lack::byte:
            con_printf("%s holds the byte 0x%02X, which is not UTF-8.\r\n", what,
                       static_cast<unsigned>(report.code));
            break;
        case LineReport::Lack::nul: con_printf("%s holds a NUL byte.\r\n", what); break;
        default:
            con_printf("%s holds U+%04X, which the PC character set lacks.\r\n", what,
                       static_cast<unsigned>(report.code));
            break;
    }
    set_attr(ATTR_NORMAL);
}

}  // namespace vz
