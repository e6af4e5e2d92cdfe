// VADEZIRO: configures the settings that the Vantip help program keeps in its
// own executable.
//
// Exit status: 0 after a save or an abort chosen at the menu; 1 after a fatal
// condition (file cannot be opened, no variable area, wrong version, failed
// write); 2 when standard input ended at the main menu (nothing saved).
#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"

namespace {
constexpr int kExitInputEnded = 2;
}

int main() {
    using namespace vz;
    clear_screen();
    set_attr(ATTR_BRIGHT);
    con_printf("VADEZIRO for Vantip: the configurator of the Vantip help program\r\n");
    con_printf("Configuration program for: Vantip v1.10  February, 1991.\r\n");

    if (run_dialogue()) save_variable_area();

    set_attr(ATTR_NORMAL);
    con_printf("\r\n--- ");
    set_attr(ATTR_BRIGHT);
    con_printf("VADEZIRO completed.");
    set_attr(ATTR_NORMAL);
    con_printf(" ---\r\n");
    console_close();
    return dialogue_input_ended() ? kExitInputEnded : 0;
}
