// Hot-key editor.
#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "editors/editors.hpp"
#include "editors/key_table.hpp"

namespace vz {

void edit_hot_key() {
    for (;;) {
        const std::size_t current = lookup_key(variable_area.hot_key);
        set_attr(ATTR_BRIGHT);
        con_printf("New Hot Key: [");
        set_attr(ATTR_REVERSE);
        con_printf("%s", key_names[current]);
        set_attr(ATTR_BRIGHT);
        con_printf("] : ");

        const KeyCode key = read_key();
        if (key == kKeyEnter) {  // keeps the current key
            set_attr(ATTR_REVERSE);
            con_printf("%s", key_names[current]);
            set_attr(ATTR_NORMAL);
            con_printf("\r\n");
            return;
        }
        const std::size_t chosen = lookup_key(key);
        if (chosen != kUnknownKeyIndex) {
            variable_area.hot_key = key;
            set_attr(ATTR_REVERSE);
            con_printf("%s", key_names[chosen]);
            set_attr(ATTR_NORMAL);
            con_printf("\r\n");
            return;
        }
        set_attr(ATTR_BRIGHT);
        con_printf("\r\nYou must use only F keys or letters with Alt, Ctrl, or Shift\r\n");
    }
}

}  // namespace vz
