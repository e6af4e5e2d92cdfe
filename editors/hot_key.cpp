// Hot-key editor.
#include "area/variable_area.hpp"
#include "editors/editors.hpp"
#include "editors/key_table.hpp"

namespace vz {
namespace {

KeyCode key_named(const char* name) {
    const std::size_t i = lookup_key_name(name);
    return i == kUnknownKeyIndex ? kKeyUnknown : key_codes[i];
}

}  // namespace

void edit_hot_key() {
    for (;;) {
        const std::size_t current = lookup_key(variable_area.hot_key);
        set_attr(ATTR_BRIGHT);
        con_printf("New Hot Key: [");
        set_attr(ATTR_REVERSE);
        con_printf("%s", key_names[current]);
        set_attr(ATTR_BRIGHT);
        con_printf("] : ");

        // From a pipe or a file the key comes as a line that names it.
        const KeyCode key = read_key(key_named);
        std::size_t shown = current;  // Enter keeps the current key
        if (key != kKeyEnter) {
            shown = lookup_key(key);
            if (shown == kUnknownKeyIndex) {
                set_attr(ATTR_BRIGHT);
                con_printf("\r\nYou must use only F keys or letters with Alt, Ctrl, or Shift\r\n");
                continue;
            }
            variable_area.hot_key = key;
        }
        set_attr(ATTR_REVERSE);
        con_printf("%s", key_names[shown]);
        set_attr(ATTR_NORMAL);
        con_printf("\r\n");
        return;
    }
}

}  // namespace vz
