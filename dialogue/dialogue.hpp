// The configuration dialogue: the file prompt, the two name prompts and the
// main menu.
#pragma once

namespace vz {

// Holds the whole conversation; true when the user chose to save, false on
// abort. The fatal conditions of loading end the process inside it.
bool run_dialogue();

// Whether the dialogue ended because standard input ended at the main menu.
bool dialogue_input_ended();

}  // namespace vz
