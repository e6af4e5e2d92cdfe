// The configuration dialogue: the file prompt, the two name prompts and the
// main menu, and loading and saving the run's variable area.
#pragma once

namespace vz {

// Holds the whole conversation; true when the user chose to save, false on
// abort. The fatal conditions of loading end the process inside it.
bool run_dialogue();

// Whether the dialogue ended because standard input ended at the main menu.
bool dialogue_input_ended();

// Reads target_path, finds and checks the area and decodes it into the
// run's record; ends the process with status 1 on any failure.
void load_variable_area();

// Writes the record's 499 bytes back at marker_offset + 8, once the file is
// found to be the one loaded and unchanged; ends the process with status 1
// on any failure.
void save_variable_area();

// Reports target_path as a file that cannot be opened and ends the process
// with status 1.
[[noreturn]] void report_unopenable_target();

}  // namespace vz
