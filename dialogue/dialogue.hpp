// The configuration dialogue: the file prompt, the two name prompts and the
// main menu, and loading and saving the run's variable area.
#pragma once

#include "console/console.hpp"

namespace vz {

// Holds the whole conversation; true when the user chose to save, false on
// abort. The fatal conditions of loading end the process inside it. A
// file_operand (the command line's FILE) answers the file prompt.
bool run_dialogue(const char* file_operand = nullptr);

// Takes the command line's FILE as the answer to the file prompt: into
// target_path, and shown after the prompt as if typed. The answer is the PC
// text whose host form is the operand byte for byte, so that the file opened
// is the one named; an operand with no such text (or with a control
// character) is shown with "?" in place of each character at fault, and its
// status tells the caller to refuse it, as a typed one is refused. Returns
// the status that read_line would give.
LineStatus take_file_operand(const char* operand);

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

// Reports a file name typed longer than the file prompt holds (length: its
// characters) and ends the process with status 1; the name, cut, is never
// opened.
[[noreturn]] void report_long_target(std::size_t length);

// A read of standard input failed (error its number): told, with nothing
// saved, and the process ends with status 1.
[[noreturn]] void report_input_failure(int error);

// A fatal message (format with its one "%s" argument, as the screen shows
// it) also on standard error, in one line after "vadeziro: ", where the
// screen may go unseen: it is not a terminal, or a write to it failed.
void tell_fatal(const char* format, const char* arg);

// At the end of a run: a failed write of the screen's output, told on
// standard error with whether the settings were saved. True when there was
// one.
bool tell_output_failure(bool saved);

}  // namespace vz
