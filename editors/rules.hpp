// The setting editors' rules: what each dialogue checks and stores,
// apart from the dialogues (editors.hpp), so that the settings program
// applies the same rules without any of the console's terminal code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz {

struct VariableArea;

// The eight colour attributes in the order of their prompts, which is their
// order in the variable area: the field's name, its prompt, the field.
struct ColorField {
    const char* name;
    const char* prompt;
    std::uint8_t VariableArea::*field;
};
extern const ColorField kColorFields[8];

// The printer name and a menu entry hold up to 20 characters; menu entries
// 0-9 are edited with their setup strings, entry 10 never.
inline constexpr std::size_t kPrinterTextMax = 20;
inline constexpr std::size_t kEditedEntries = 10;

// Copies a text of at most 20 characters into a 21-byte printer name or menu
// entry, filling the rest of bytes 0-19 with `fill` (NUL for the name, blank
// for an entry); byte 20 is NUL.
void store_text(char* field, const char* text, char fill);

// Whether an answer at a menu entry is the "X" command: a lone x or X.
bool is_clear_command(const char* text);

// Names every menu entry from `first` up to the last edited one
// "Roll-Your-Own" with an empty setup string, as the "X" command does.
void clear_entries_from(VariableArea& a, int first);

// Works setup_count out from the setup strings, and names every entry after
// the last non-empty string "Roll-Your-Own" with an empty string, as the
// printer menu does when it ends.
void recompute_setup_count(VariableArea& a);

// A typed setup line holds up to 80 characters: 20 codes typed wholly as
// \ddd groups. Any longer line yields more than 20 codes.
inline constexpr std::size_t kSetupLineSize = 81;
// The parse result: a count byte, then room for one code per character.
inline constexpr std::size_t kParseResultSize = kSetupLineSize;

// Translates a typed line into codes: result[0] is their number (0 when the
// line is empty or cannot be translated, 255 for 255 or more), the codes
// follow from result[1]. Bytes after the last code are left as they were.
void parse_setup_string(const char* text, std::uint8_t (&result)[kParseResultSize]);

// A stored string as text: codes 32-126 as themselves, every other code as a
// backslash and three digits (at most 80 characters). The display form
// shows a backslash as itself; the typed form writes it, and the apostrophe,
// as \ddd, so that typing it back (or reading it from a TOML literal string)
// gives the same codes.
enum class SetupForm : std::uint8_t { display, typed };
struct SetupString;
void setup_string_text(const SetupString& s, SetupForm form, char (&out)[kSetupLineSize]);

// Any n codes in that form, into out (cap bytes, NUL included; 4 * n + 1
// hold them all); returns the characters written.
std::size_t codes_text(const std::uint8_t* codes, std::size_t n, SetupForm form, char* out,
                       std::size_t cap);

}  // namespace vz
