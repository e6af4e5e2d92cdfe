/*
 * Ties the keys of a settings text to byte ranges of a VariableArea, for reading and for writing.
 * The table built by make_fields gives each field's place, size, kind and rule; shown and changes
 * read records through it, and Rules writes through it. apply_entries lets Rules work on a copy,
 * recounts the printer setups there, and replaces the caller's area only when no problem was
 * added. Texts are compared with their shown form before the length rules apply, so a value the
 * dialogue would refuse is accepted where the file already holds it. Problems are collected rather
 * than ending the work at the first.
 */
#include "settings/fields.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

#include "editors/rules.hpp"
#include "editors/key_table.hpp"
#include "settings/settings_text.hpp"

namespace vz::settings {
namespace {

// Fields are found by their offsets in the record.
static_assert(std::is_standard_layout_v<VariableArea>);

// Indexed by the four foreground bits of an attribute; the first eight names also serve the three
// background bits.
constexpr const char* kColorNames[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

constexpr char kHotKeyRule[] =
    "F1 to F10 or a letter a to z, plain or with Alt, Ctrl or Shift (\"Alt v\", \"Ctrl F5\", "
    "\"Shift a\"), or \"Unknown\"";

constexpr std::size_t kAttributes = std::size(kColorFields);
// The 7 counts the fields that make_fields adds after the attributes. It must grow with each one
// added there, or the writes through n++ run past the array.
constexpr std::size_t kFieldCount = kAttributes + 7;

// The eight attributes keep the names and the order of the colour editor's
// prompts; the rest follow in show's order.
std::array<Field, kFieldCount> make_fields() {
    // Supplies addresses only; its values are never read. offsetof cannot take the pointers to
    // members in kColorFields, so their offsets come from subtracting addresses in this record.
    static const VariableArea probe{};
    const auto* base = reinterpret_cast<const unsigned char*>(&probe);
    std::array<Field, kFieldCount> f{};
    std::size_t n = 0;
    for (const ColorField& c : kColorFields) {
        const auto at = static_cast<std::size_t>(
            reinterpret_cast<const unsigned char*>(&(probe.*c.field)) - base);
        f[n++] = {.key = c.name,
                  .kind = Kind::attribute,
                  .at = at,
                  .size = 1,
                  .rule = "an integer from 0 to 255"};
    }
    f[n++] = {.key = "shell_program",
              .kind = Kind::name,
              .at = offsetof(VariableArea, shell_program),
              .size = kNameFieldSize,
              .rule = "names are 1 to 12 characters long"};
    f[n++] = {.key = "help_file",
              .kind = Kind::name,
              .at = offsetof(VariableArea, help_file),
              .size = kNameFieldSize,
              .rule = "names are 1 to 12 characters long"};
    f[n++] = {.key = "hot_key",
              .kind = Kind::hot_key,
              .at = offsetof(VariableArea, hot_key),
              .size = sizeof(KeyCode),
              .rule = kHotKeyRule};
    f[n++] = {.key = "printer_name",
              .kind = Kind::printer_name,
              .at = offsetof(VariableArea, printer_name),
              .size = kPrinterNameSize,
              .rule = "a printer name is 1 to 20 characters long"};
    f[n++] = {.key = "setup_count",
              .kind = Kind::setup_count,
              .at = offsetof(VariableArea, setup_count),
              .size = 1,
              .rule = "it is worked out from the setup strings"};
    // The two counts differ on purpose: elements is how many entries a settings text gives,
    // reported how many changes compares, which takes in entry 10 that no dialogue edits.
    f[n++] = {.key = "menu_entries",
              .kind = Kind::menu_entry,
              .at = offsetof(VariableArea, menu_entries),
              .size = kMenuEntrySize,
              .elements = kEditedEntries,
              .reported = kMenuEntryCount,
              .rule = "a menu entry is up to 20 characters long"};
    f[n++] = {.key = "setup_strings",
              .kind = Kind::setup_string,
              .at = offsetof(VariableArea, setup_strings),
              .size = sizeof(SetupString),
              .elements = kSetupStringCount,
              .reported = kSetupStringCount,
              .rule = "up to 20 codes long"};
    return f;
}

// The address is the record's start plus the field's offset plus whole elements: menu entry 2
// begins 2 * 21 = 42 bytes into menu_entries. The element is not checked against the field's
// counts, so callers must keep it in range.
const std::uint8_t* bytes_of(const VariableArea& a, const Field& f, std::size_t element) {
    return reinterpret_cast<const std::uint8_t*>(&a) + f.at + element * f.size;
}

std::uint8_t* bytes_of(VariableArea& a, const Field& f, std::size_t element) {
    return reinterpret_cast<std::uint8_t*>(&a) + f.at + element * f.size;
}

// Points into the record and copies nothing, so the text lives as long as the record and changes
// with it; callers pass the field's size along when they convert it.
const char* text_of(const VariableArea& a, const Field& f, std::size_t element = 0) {
    return reinterpret_cast<const char*>(bytes_of(a, f, element));
}

KeyCode hot_key_of(const VariableArea& a, const Field& f) {
    KeyCode code;
    // Copied bytewise, since a byte pointer into the record says nothing of a KeyCode's alignment.
    std::memcpy(&code, bytes_of(a, f, 0), sizeof code);
    return code;
}

// Returns a copy: a caller that changes it has to write it back, as Rules::setup_string does.
SetupString setup_of(const VariableArea& a, const Field& f, std::size_t element) {
    SetupString s;
    std::memcpy(&s, bytes_of(a, f, element), sizeof s);
    return s;
}

// Drops the trailing blanks because store_text pads entries with them. A name typed with blanks at
// its end therefore reads the same as one without, and an entry of blanks alone reads as empty.
std::string entry_shown(const char* entry) {
    std::string s = utf8_of(entry, kMenuEntrySize);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string setup_shown(const SetupString& s) {
    // Exactly large enough for the longest case: 20 codes as \ddd take 80 characters, plus the
    // NUL.
    char text[kSetupLineSize];
    setup_string_text(s, SetupForm::typed, text);
    return text;
}

std::string hot_key_shown(KeyCode code) {
    return key_names[lookup_key(code)];
}

// A TOML basic string.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A TOML literal string has no escapes, so the text must hold no apostrophe. The typed form keeps
// to that by writing it as \039.
std::string literal(const std::string& s) {
    return "'" + s + "'";
}

// A field's bytes in the setup strings' typed form, as a TOML literal.
std::string bytes_text(const void* field, std::size_t size) {
    // Room for the 21 bytes of a menu entry, each written as \ddd: 4 * 21 + 1 = 85. codes_text
    // would cut the text of a longer field at the last code that fits.
    char text[4 * kMenuEntrySize + 1];
    codes_text(static_cast<const std::uint8_t*>(field), size, SetupForm::typed, text, sizeof text);
    return literal(text);
}

std::string setup_comment(const SetupString& s) {
    // Read as signed, like the editors do: a count byte of 200 becomes -56 and is told as unused,
    // 25 is told as holding 20 codes, and 0 to 20 give no comment.
    const int count = static_cast<std::int8_t>(s.count);
    char c[64] = "";
    if (count < 0)
        std::snprintf(c, sizeof c, "count byte %u: unused", s.count);
    else if (count > static_cast<int>(kSetupCodesMax))
        std::snprintf(c, sizeof c, "count byte %d: the string holds 20 codes", count);
    return c;
}

// A string value's shown form and plain text.
Shown text_shown(const std::string& utf8, bool as_literal = false, std::string comment = "") {
    return {as_literal ? literal(utf8) : quoted(utf8), utf8, std::move(comment)};
}

// The dialogue's rules, applied to the entries of a settings text.
class Rules {
  public:
    // Keeps references to both, so they must outlive this object. Values accepted before a problem
    // is found stay in next, which is why the caller passes a copy that it can drop.
    Rules(VariableArea& next, std::vector<Problem>& problems) : next_(next), problems_(problems) {}

    void entry(const Entry& e) {
        // Points into the one static table, so a field can later be recognised by its address
        // alone.
        const Field* f = find_field(e.key);
        if (f == nullptr) return fail(e.line, "unknown key " + echoed(e.key));
        if (f->kind == Kind::setup_count)
            return fail(e.line, std::string(f->key) + " cannot be set: " + f->rule);
        // Comes before the value is looked at, so a repeated key yields one message and leaves the
        // first value in place.
        if (!first_time(*f, e)) return;
        if (e.element) return element(*f, *e.element, e.value);
        // A count of 0 marks a field with a single value, handled as element 0.
        if (f->elements == 0) return element(*f, 0, e.value);
        // An array has to be complete: menu_entries takes exactly 10 strings, and fewer are not
        // read as a partial change. Single elements are set by a key with an index instead.
        const std::vector<Value>& values = e.value.elements;
        if (e.value.type != Value::Type::array || values.size() != f->elements)
            return fail(e.value.line, std::string(f->key) + " must be an array of " +
                                          std::to_string(f->elements) + " strings");
        for (std::size_t i = 0; i < f->elements; ++i) element(*f, i, values[i]);
    }

    bool printer_changed() const { return printer_changed_; }

    // After the recount: every menu entry the text names must read the same
    // as before it, changed or not, or the name would be lost without a
    // word (the recount writes "Roll-Your-Own" from the last setup string
    // on).
    void check_entries_kept(const VariableArea& recounted) {
        const Field& f = *find_field("menu_entries");
        // With setup string 3 the last non-empty one, the recount clears from entry 4 on. A name
        // given to entry 6 is then refused, unless it is "Roll-Your-Own" itself, which reads the
        // same before and after.
        for (std::size_t i = 0; i < kEditedEntries; ++i) {
            const GivenEntry& g = given_[i];
            if (!g.given ||
                entry_shown(text_of(recounted, f, i)) == entry_shown(text_of(next_, f, i)))
                continue;
            fail(g.line, field_name(f, i) + " " + echoed(g.utf8) +
                             " would not be kept: " + field_name(*find_field("setup_strings"), i) +
                             " and every later one are empty, so the printer menu shows "
                             "\"Roll-Your-Own\" there; give it a setup string");
        }
    }

  private:
    // Only records the problem and does not stop the work, so each caller must return after it
    // before storing anything.
    void fail(int line, std::string message) { problems_.push_back({line, std::move(message)}); }

    // Each field, and each element, is given once: by its key, or by its
    // whole array or its element, never by both.
    bool first_time(const Field& f, const Entry& e) {
        // The elements a key covers, as a half-open range: index 3 gives [3, 4), a whole array of
        // 10 gives [0, 10), and a field with a single value gives [0, 1) because of the max with
        // 1.
        const std::size_t first = e.element.value_or(0);
        const std::size_t last = e.element ? first + 1 : std::max<std::size_t>(f.elements, 1);
        for (const Named& n : named_) {
            if (n.field != &f) continue;
            const std::size_t from = n.element.value_or(0);
            const std::size_t to = n.element ? from + 1 : std::max<std::size_t>(f.elements, 1);
            // Ranges that do not overlap are no repetition, so menu_entries[2] and menu_entries[3]
            // may both be given.
            if (from >= last || first >= to) continue;
            // The same spelling, or the whole field twice, is simply a repeat. Otherwise the
            // message names the first element both keys cover: menu_entries[3] after menu_entries
            // gives max(3, 0) = 3.
            if (n.typed == e.typed || (!n.element && !e.element))
                fail(e.line, "key " + typed_shown(e.typed) + " is given twice");
            else
                fail(e.line, "key " + typed_shown(e.typed) + " gives " +
                                 field_name(f, std::max(first, from)) + " again, after key " +
                                 typed_shown(n.typed));
            return false;
        }
        named_.push_back({&f, e.element, e.typed});
        return true;
    }

    // The value's text as PC characters, or nullopt after reporting why not.
    std::optional<std::string> text(const std::string& what, const Value& v,
                                    std::string* utf8 = nullptr) {
        if (v.type != Value::Type::string) {
            fail(v.line, what + " must be a string");
            return std::nullopt;
        }
        std::string pc, why;
        // When the conversion fails, why carries the reason that completes the message.
        if (!pc_of(v.text, pc, why)) {
            fail(v.line, what + " " + why);
            return std::nullopt;
        }
        // Hands back the text as given, which is what callers compare with the shown form; it is
        // left alone when nullopt is returned.
        if (utf8 != nullptr) *utf8 = v.text;
        return pc;
    }

    // A value that differs from what `show` prints for this file must be one
    // that the dialogue could store; one that only an odd file holds (as
    // `show` prints it from there) is refused here.
    void cannot_store(int line, const std::string& what, const std::string& utf8,
                      const char* rule) {
        fail(line, what + ": the dialogue cannot store " + echoed(utf8) + ": " + rule);
    }

    // The single place where a kind picks its check. The index must be below the field's elements
    // count, as the menu and setup handlers use it directly to find their bytes.
    void element(const Field& f, std::size_t i, const Value& v) {
        const std::string what = field_name(f, i);
        switch (f.kind) {
            case Kind::attribute: return attribute(f, what, v);
            case Kind::name:
            case Kind::printer_name: return name(f, what, v);
            case Kind::hot_key: return hot_key(f, v);
            case Kind::menu_entry: return menu_entry(f, i, what, v);
            case Kind::setup_string: return setup_string(f, i, what, v);
            case Kind::setup_count: break;  // refused before
        }
    }

    void attribute(const Field& f, const std::string& what, const Value& v) {
        // The range is tested before the cast to a byte, which would turn 256 into 0.
        if (v.type != Value::Type::integer || !v.exact || v.integer < 0 || v.integer > 255)
            return fail(v.line, what + " must be " + f.rule);
        *bytes_of(next_, f, 0) = static_cast<std::uint8_t>(v.integer);
    }

    // A program's or help file's name (1 to 12 characters, the bytes after
    // its NUL kept), or the printer name (1 to 20, filled out with NULs).
    void name(const Field& f, const std::string& what, const Value& v) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, v, &utf8);
        // Either the problem is already reported or the value is what the field shows now.
        // Returning before the length check lets an empty name stand if the file has one.
        if (!pc || utf8 == utf8_of(text_of(next_, f), f.size)) return;
        const std::size_t most = f.kind == Kind::name ? kNameMax : kPrinterTextMax;
        // Measured on the PC text rather than the UTF-8 one, where a single character can take
        // several bytes.
        if (pc->empty() || pc->size() > most) return cannot_store(v.line, what, utf8, f.rule);
        char* field = reinterpret_cast<char*>(bytes_of(next_, f, 0));
        if (f.kind == Kind::name)
            std::memcpy(field, pc->c_str(), pc->size() + 1);
        else
            store_text(field, pc->c_str(), '\0');
    }

    void hot_key(const Field& f, const Value& v) {
        if (v.type != Value::Type::string)
            return fail(v.line, std::string(f.key) + " must be a string");
        const KeyCode now = hot_key_of(next_, f);
        if (v.text == hot_key_shown(now)) return;  // also an unknown code kept
        // Reached only when the present code is in the key table: for a code outside it the shown
        // name is "Unknown" too, and the line above has returned.
        if (v.text == key_names[kUnknownKeyIndex])
            return fail(v.line,
                        "hot_key: the dialogue cannot store \"Unknown\": only this file's own "
                        "code outside the key table shows so; name a hot key");
        // key_names and key_codes are parallel tables, so the index found by name picks the code
        // to store.
        if (const std::size_t i = lookup_key_name(v.text); i != kUnknownKeyIndex) {
            std::memcpy(bytes_of(next_, f, 0), &key_codes[i], sizeof(KeyCode));
            return;
        }
        fail(v.line, std::string(f.key) + " " + echoed(v.text) + " is not a hot key: " + f.rule);
    }

    // A lone "x" is a name here: stored as the dialogue stores "x ", which
    // is the same 21 bytes.
    void menu_entry(const Field& f, std::size_t i, const std::string& what, const Value& v) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, v, &utf8);
        if (!pc) return;
        // Noted before the test for an unchanged value, because check_entries_kept must also cover
        // names that the text merely repeats.
        given_[i] = GivenEntry{true, v.line, utf8};
        if (utf8 == entry_shown(text_of(next_, f, i))) return;
        // Has to come before store_text, which would cut a longer text at 20 characters without a
        // word. An empty name is allowed and is stored as 20 blanks.
        if (pc->size() > kPrinterTextMax) return cannot_store(v.line, what, utf8, f.rule);
        store_text(reinterpret_cast<char*>(bytes_of(next_, f, i)), pc->c_str(), ' ');
        printer_changed_ = true;
    }

    void setup_string(const Field& f, std::size_t i, const std::string& what, const Value& v) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, v, &utf8);
        SetupString stored = setup_of(next_, f, i);
        if (!pc || utf8 == setup_shown(stored)) return;
        // Only the count becomes 0; the code bytes stay in the record as they were.
        if (pc->empty()) {  // an unused entry
            if (i == 0)
                return fail(v.line, what +
                                        " cannot be emptied: the printer menu keeps at least 1 "
                                        "printer setup");
            stored.count = 0;
        } else {
            // As the editor stores it: the 21 bytes of a zeroed parse result.
            std::uint8_t result[kParseResultSize] = {};
            parse_setup_string(pc->c_str(), result);
            // The empty text was handled above, so a count of 0 can only mean that the translation
            // failed, as for a backslash with fewer than three characters after it.
            if (result[0] == 0) return fail(v.line, what + ": can't translate that");
            if (result[0] > kSetupCodesMax) return fail(v.line, what + " can only be " + f.rule);
            // Catches the same codes spelled another way, such as \065 for A. Returning here keeps
            // the bytes after the last code, which the copy below would overwrite with zeros.
            const int count = static_cast<std::int8_t>(stored.count);
            if (count == result[0] && std::memcmp(stored.codes, result + 1, result[0]) == 0) return;
            std::memcpy(&stored, result, sizeof stored);
        }
        std::memcpy(bytes_of(next_, f, i), &stored, sizeof stored);
        printer_changed_ = true;
    }

    // One accepted key: the field, the element or none for the whole field, and the spelling that
    // a later clash quotes.
    struct Named {
        const Field* field;
        std::optional<std::size_t> element;
        std::string typed;
    };
    // What the text said of one menu entry, kept for the check after the recount, which needs the
    // line and the name for its message.
    struct GivenEntry {
        bool given = false;
        int line = 0;
        std::string utf8;
    };
    std::vector<Named> named_;
    GivenEntry given_[kEditedEntries];
    VariableArea& next_;
    std::vector<Problem>& problems_;
    // Set only when a menu entry or setup string gets new bytes. A new printer name does not set
    // it, and without it the file's setup_count is left as it stands.
    bool printer_changed_ = false;
};

}  // namespace

std::span<const Field> settings_fields() {
    // Built at the first call and kept until the program ends, so the span and the pointers from
    // find_field stay valid.
    static const std::array<Field, kFieldCount> fields = make_fields();
    return fields;
}

const Field* find_field(std::string_view key) {
    for (const Field& f : settings_fields())
        if (key == f.key) return &f;
    // Callers with a key from a text must test for null. check_entries_kept does not, and so
    // relies on make_fields keeping the keys menu_entries and setup_strings.
    return nullptr;
}

std::string field_name(const Field& f, std::size_t element) {
    std::string name = f.key;
    // The index is written only for fields with several elements: "menu_entries[4]", but plain
    // "hot_key".
    if (f.reported > 1) name += '[' + std::to_string(element) + ']';
    return name;
}

std::uint8_t attribute_of(const VariableArea& area, const Field& f) {
    return *bytes_of(area, f, 0);
}

// Bit 7 is blinking, bits 4 to 6 the background and bits 0 to 3 the foreground: 0x9E reads as
// "blinking yellow on blue".
std::string colours_in_words(std::uint8_t attr) {
    std::string s = (attr & 0x80) ? "blinking " : "";
    return s + kColorNames[attr & 0x0F] + " on " + kColorNames[(attr >> 4) & 0x07];
}

Shown shown(const VariableArea& a, const Field& f, std::size_t element) {
    switch (f.kind) {
        case Kind::attribute:
        // Both are one byte shown as a number; only the attribute gets its colours as a comment.
        case Kind::setup_count: {
            const std::uint8_t b = *bytes_of(a, f, 0);
            const std::string n = std::to_string(b);
            return {n, n, f.kind == Kind::attribute ? colours_in_words(b) : ""};
        }
        case Kind::name:
        case Kind::printer_name: return text_shown(utf8_of(text_of(a, f), f.size));
        case Kind::hot_key: {
            const KeyCode code = hot_key_of(a, f);
            std::string comment;
            // The name alone would read "Unknown" and hide the value, so the comment carries the
            // code.
            if (lookup_key(code) == kUnknownKeyIndex) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "code 0x%04X, kept as it is", code);
                comment = buf;
            }
            return text_shown(hot_key_shown(code), false, comment);
        }
        case Kind::menu_entry: return text_shown(entry_shown(text_of(a, f, element)));
        case Kind::setup_string: {
            const SetupString s = setup_of(a, f, element);
            return text_shown(setup_shown(s), true, setup_comment(s));
        }
    }
    return {};
}

bool apply_entries(const std::vector<Entry>& entries, VariableArea& area,
                   std::vector<Problem>& problems) {
    // The list may already hold problems from the caller; only those added from here on decide the
    // result.
    const std::size_t known = problems.size();
    VariableArea next = area;
    Rules rules(next, problems);
    for (const Entry& e : entries) rules.entry(e);
    // Skipped once anything was refused: a setup string that was not stored would make the recount
    // clear entries that the corrected text keeps, and so add misleading messages.
    if (problems.size() == known && rules.printer_changed()) {
        // A second copy, because check_entries_kept compares the entries after the recount with
        // those in next before it.
        VariableArea recounted = next;
        recompute_setup_count(recounted);
        rules.check_entries_kept(recounted);
        next = recounted;
    }
    if (problems.size() != known) {
        // The problems found after the recount come last whatever their lines, so the whole list
        // is put in line order; being stable, the sort keeps the order found within a line.
        std::stable_sort(problems.begin(), problems.end(),
                         [](const Problem& x, const Problem& y) { return x.line < y.line; });
        return false;
    }
    area = next;
    return true;
}

std::vector<Change> changes(const VariableArea& before, const VariableArea& after) {
    std::vector<Change> out;
    for (const Field& f : settings_fields()) {
        for (std::size_t i = 0; i < f.reported; ++i) {
            const std::uint8_t *b = bytes_of(before, f, i), *a = bytes_of(after, f, i);
            // Compares all the bytes of the element, so a difference that the text does not show,
            // such as one after a name's NUL, is still reported.
            if (std::memcmp(b, a, f.size) == 0) continue;
            std::string bs = shown(before, f, i).toml, as = shown(after, f, i).toml;
            // Where both read the same as text, the bytes (a hot key's code)
            // say what changed.
            if (bs == as && f.kind == Kind::hot_key) {
                char code[16];
                std::snprintf(code, sizeof code, " (0x%04X)", hot_key_of(before, f));
                // Appended at once, since the same buffer is filled again for the other code.
                bs += code;
                std::snprintf(code, sizeof code, " (0x%04X)", hot_key_of(after, f));
                as += code;
            } else if (bs == as) {
                // Shows every byte of the element, so that codes beyond a setup string's count
                // become visible as well.
                bs += " (bytes " + bytes_text(b, f.size) + ")";
                as += " (bytes " + bytes_text(a, f.size) + ")";
            }
            out.push_back({field_name(f, i), std::move(bs), std::move(as)});
        }
    }
    return out;
}

}  // namespace vz::settings
