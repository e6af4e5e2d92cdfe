// The colour attributes' fields, in the order of their prompts.
#include "area/variable_area.hpp"
#include "editors/rules.hpp"

namespace vz {

const ColorField kColorFields[8] = {
    {"help_screen_attr", "New attribute for Help Screen: ", &VariableArea::help_screen_attr},
    {"help_highlight_attr",
     "New attribute for Help Screen Highlight: ", &VariableArea::help_highlight_attr},
    {"menu_border_attr", "New attribute for Menu Border: ", &VariableArea::menu_border_attr},
    {"menu_text_attr", "New attribute for Menu Text: ", &VariableArea::menu_text_attr},
    {"menu_highlight_attr",
     "New attribute for Menu Highlight: ", &VariableArea::menu_highlight_attr},
    {"chart_text_attr", "New attribute for Ascii Chart text: ", &VariableArea::chart_text_attr},
    {"chart_chars_attr",
     "New attribute for Ascii Chart characters: ", &VariableArea::chart_chars_attr},
    {"chart_border_attr",
     "New attribute for Ascii Chart border: ", &VariableArea::chart_border_attr},
};

}  // namespace vz
