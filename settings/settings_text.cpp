#include "settings/settings_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "console/console.hpp"
#include "editors/key_table.hpp"
#include "editors/rules.hpp"
#include "settings/toml.hpp"
#include "settings/toml_bound.hpp"

namespace vz::settings {
namespace {

constexpr int kCommentColumn = 32;

constexpr const char* kColorNames[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

std::string colours_in_words(std::uint8_t attr) {
    std::string s = (attr & 0x80) ? "blinking " : "";
    return s + kColorNames[attr & 0x0F] + " on " + kColorNames[(attr >> 4) & 0x07];
}

// PC text, up to its NUL or `max` bytes, in UTF-8.
std::string utf8_of(const char* pc, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < max && pc[i] != '\0'; ++i) {
        char enc[4];
        out.append(enc, utf8_encode(cp437_glyph(static_cast<std::uint8_t>(pc[i])), enc));
    }
    return out;
}

// Characters that a terminal acts on or that change how a line reads: the
// C0 and C1 controls, DEL, the line and paragraph separators, the bidi
// controls (the implicit marks, the embeddings and overrides, the isolates)
// and the invisible format characters (the zero-width ones, the word joiner
// and the invisible operators, and a zero-width no-break space that is not
// the text's first character, where it is a byte order mark).
bool is_control(char32_t cp, bool first) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C ||
           (cp >= 0x200B && cp <= 0x200F) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
           (cp >= 0x2066 && cp <= 0x2069) || (cp == 0xFEFF && !first);
}

// The bytes of one character (up to 4) in the \ddd form.
void append_codes(std::string& out, std::string_view bytes) {
    char text[4 * 4 + 1];
    codes_text(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), SetupForm::typed,
               text, sizeof text);
    out += text;
}

// Calls shown(text) for each character of `utf8` in its printable form:
// a character, or a backslash and three digits for each of its bytes.
// Returns the number of characters (a byte that is not UTF-8 counts as one).
template <class Shown>
std::size_t each_printable(std::string_view utf8, Shown shown) {
    std::size_t count = 0, start = 0;
    std::string piece;
    const auto take = [&](std::size_t end, bool plain) {
        if (end == start) return;
        piece.clear();
        if (plain)
            piece.assign(utf8.substr(start, end - start));
        else
            append_codes(piece, utf8.substr(start, end - start));
        count += plain ? 1 : end - start;
        start = end;
        shown(piece);
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    while (start < utf8.size()) {
        const Utf8Char c = first_utf8_char(bytes + start, utf8.size() - start);
        if (c.kind == Utf8Char::Kind::unfinished) break;
        take(start + c.used, c.kind == Utf8Char::Kind::character && !is_control(c.cp, start == 0));
    }
    take(utf8.size(), false);  // a sequence cut off by the end
    return count;
}

// Text in its printable form, cut after `max` characters of that form; in
// `quote`s, with the quote and the backslash escaped as TOML escapes them.
// A cut text ends in "..." and its length in characters.
std::string cut_printable(std::string_view text, std::size_t max, const char* quote) {
    std::string shown = quote;
    std::size_t width = 0;
    bool cut = false;
    const std::size_t count = each_printable(text, [&](const std::string& piece) {
        std::string p = *quote != '\0' && (piece == quote || piece == "\\") ? "\\" + piece : piece;
        width += p[0] == '\\' ? p.size() : 1;  // an escape, or one character
        if (width > max) cut = true;
        if (!cut) shown += p;
    });
    if (!cut) return shown + quote;
    return shown + "..." + quote + " (" + std::to_string(count) + " characters)";
}

// UTF-8 text as PC characters; false with the reason when a character has
// no PC form or is a NUL.
bool pc_of(std::string_view utf8, std::string& out, std::string& why) {
    out.clear();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = first_utf8_char(bytes + at, utf8.size() - at);
        at += c.used;
        if (c.kind != Utf8Char::Kind::character) continue;
        if (c.cp == 0) {
            why = "cannot hold a NUL";
            return false;
        }
        const int pc = pc_code(c);
        if (pc <= 0) {
            char enc[4];
            why = "holds " + echoed(std::string_view(enc, utf8_encode(c.cp, enc))) +
                  ", which the PC character set lacks";
            return false;
        }
        out += static_cast<char>(pc);
    }
    return true;
}

std::string entry_shown(const char* entry) {
    std::string s = utf8_of(entry, kMenuEntrySize);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string setup_shown(const SetupString& s) {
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

std::string literal(const std::string& s) {
    return "'" + s + "'";
}

// A field's bytes in the setup strings' typed form, as a TOML literal.
std::string bytes_text(const void* field, std::size_t size) {
    char text[4 * kMenuEntrySize + 1];
    codes_text(static_cast<const std::uint8_t*>(field), size, SetupForm::typed, text, sizeof text);
    return literal(text);
}

// The renditions that draw a comment in a PC attribute's colours and then
// return to the terminal's own; none without colours.
struct Rendition {
    std::string on, off;
};

Rendition in_colors(std::uint8_t attr, const ColorCaps* caps) {
    if (caps == nullptr || caps->colors == 0 || caps->sgr0 == nullptr) return {};
    char on[128];
    const std::size_t n = attr_change(kTerminalDefault, attr, *caps, on, sizeof on);
    if (n == 0) return {};
    return {std::string(on, n), caps->sgr0};
}

void line_with_comment(std::string& out, const std::string& text, const std::string& comment,
                       const Rendition& r = {}) {
    out += text;
    if (!comment.empty()) {
        const std::size_t pad = text.size() < kCommentColumn ? kCommentColumn - text.size() : 1;
        out.append(pad, ' ');
        out += "# " + r.on + comment + r.off;
    }
    out += '\n';
}

std::string setup_comment(const SetupString& s) {
    const int count = static_cast<std::int8_t>(s.count);
    char c[64] = "";
    if (count < 0)
        std::snprintf(c, sizeof c, "count byte %u: unused", s.count);
    else if (count > static_cast<int>(kSetupCodesMax))
        std::snprintf(c, sizeof c, "count byte %d: the string holds 20 codes", count);
    return c;
}

// Reading a settings file.
class Reader {
  public:
    Reader(VariableArea& next, std::vector<Problem>& problems) : next_(next), problems_(problems) {}

    void key(std::string_view key, const toml::node& node, int line) {
        for (const ColorField& f : kColorFields)
            if (key == f.name) return attr(f, node, line);
        if (key == "shell_program") return name(next_.shell_program, key, node, line);
        if (key == "help_file") return name(next_.help_file, key, node, line);
        if (key == "hot_key") return hot_key(node, line);
        if (key == "printer_name") return printer_name(node, line);
        if (key == "menu_entries") return list(key, node, line, &Reader::menu_entry);
        if (key == "setup_strings") return list(key, node, line, &Reader::setup_string);
        if (key == "setup_count")
            return fail(line, "setup_count cannot be set: it is worked out from the setup strings");
        fail(line, "unknown key " + echoed(key));
    }

    bool printer_changed() const { return printer_changed_; }

    // After the recount: every menu entry the text names must read the same
    // as before it, changed or not, or the name would be lost without a
    // word (the recount writes "Roll-Your-Own" from the last setup string
    // on).
    void check_entries_kept(const VariableArea& recounted) {
        for (std::size_t i = 0; i < kEditedEntries; ++i) {
            const GivenEntry& g = given_[i];
            if (!g.given ||
                entry_shown(recounted.menu_entries[i]) == entry_shown(next_.menu_entries[i]))
                continue;
            const std::string at = "[" + std::to_string(i) + "]";
            fail(g.line, "menu_entries" + at + " " + echoed(g.utf8) +
                             " would not be kept: setup_strings" + at +
                             " and every later one are empty, so the printer menu shows "
                             "\"Roll-Your-Own\" there; give it a setup string");
        }
    }

  private:
    void fail(int line, std::string message) { problems_.push_back({line, std::move(message)}); }

    // The node's text as PC characters, or nullopt after reporting why not.
    std::optional<std::string> text(const std::string& what, const toml::node& node, int line,
                                    std::string* utf8 = nullptr) {
        const toml::value<std::string>* s = node.as_string();
        if (s == nullptr) {
            fail(line, what + " must be a string");
            return std::nullopt;
        }
        std::string pc, why;
        if (!pc_of(s->get(), pc, why)) {
            fail(line, what + " " + why);
            return std::nullopt;
        }
        if (utf8 != nullptr) *utf8 = s->get();
        return pc;
    }

    void attr(const ColorField& f, const toml::node& node, int line) {
        const std::optional<std::int64_t> v = node.value_exact<std::int64_t>();
        if (!v || *v < 0 || *v > 255)
            return fail(line, std::string(f.name) + " must be an integer from 0 to 255");
        next_.*f.field = static_cast<std::uint8_t>(*v);
    }

    // A value that differs from what `show` prints for this file must be one
    // that the dialogue could store; one that only an odd file holds (as
    // `show` prints it from there) is refused here.
    void cannot_store(int line, const std::string& what, const std::string& utf8,
                      const char* rule) {
        fail(line, what + ": the dialogue cannot store " + echoed(utf8) + ": " + rule);
    }

    void name(char (&field)[kNameFieldSize], std::string_view key, const toml::node& node,
              int line) {
        std::string utf8;
        const std::optional<std::string> pc = text(std::string(key), node, line, &utf8);
        if (!pc || utf8 == utf8_of(field, kNameFieldSize)) return;
        if (pc->empty() || pc->size() > kNameMax)
            return cannot_store(line, std::string(key), utf8, "names are 1 to 12 characters long");
        std::memcpy(field, pc->c_str(), pc->size() + 1);  // the bytes after the NUL stay
    }

    void hot_key(const toml::node& node, int line) {
        const toml::value<std::string>* s = node.as_string();
        if (s == nullptr) return fail(line, "hot_key must be a string");
        if (s->get() == hot_key_shown(next_.hot_key)) return;  // also an unknown code kept
        if (s->get() == key_names[kUnknownKeyIndex])
            return fail(line,
                        "hot_key: the dialogue cannot store \"Unknown\": only this file's own "
                        "code outside the key table shows so; name a hot key");
        if (const std::size_t i = lookup_key_name(s->get()); i != kUnknownKeyIndex) {
            next_.hot_key = key_codes[i];
            return;
        }
        fail(line, "hot_key " + echoed(s->get()) +
                       " is not a hot key: F1 to F10 or a letter a to z, plain or with Alt, "
                       "Ctrl or Shift (\"Alt v\", \"Ctrl F5\", \"Shift a\"), or \"Unknown\"");
    }

    void printer_name(const toml::node& node, int line) {
        std::string utf8;
        const std::optional<std::string> pc = text("printer_name", node, line, &utf8);
        if (!pc || utf8 == utf8_of(next_.printer_name, kPrinterNameSize)) return;
        if (pc->empty() || pc->size() > kPrinterTextMax)
            return cannot_store(line, "printer_name", utf8,
                                "a printer name is 1 to 20 characters long");
        store_text(next_.printer_name, pc->c_str(), '\0');
    }

    using Element = void (Reader::*)(std::size_t, const std::string&, const toml::node&, int);

    void list(std::string_view key, const toml::node& node, int line, Element element) {
        const toml::array* a = node.as_array();
        if (a == nullptr || a->size() != kEditedEntries)
            return fail(line, std::string(key) + " must be an array of 10 strings");
        for (std::size_t i = 0; i < kEditedEntries; ++i) {
            const toml::node& e = *a->get(i);
            const int at =
                e.source().begin.line > 0 ? static_cast<int>(e.source().begin.line) : line;
            (this->*element)(i, std::string(key) + "[" + std::to_string(i) + "]", e, at);
        }
    }

    // A lone "x" is a name here: stored as the dialogue stores "x ", which
    // is the same 21 bytes.
    void menu_entry(std::size_t i, const std::string& what, const toml::node& node, int line) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, node, line, &utf8);
        if (!pc) return;
        given_[i] = GivenEntry{true, line, utf8};
        if (utf8 == entry_shown(next_.menu_entries[i])) return;
        if (pc->size() > kPrinterTextMax)
            return cannot_store(line, what, utf8, "a menu entry is up to 20 characters long");
        store_text(next_.menu_entries[i], pc->c_str(), ' ');
        printer_changed_ = true;
    }

    void setup_string(std::size_t i, const std::string& what, const toml::node& node, int line) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, node, line, &utf8);
        SetupString& stored = next_.setup_strings[i];
        if (!pc || utf8 == setup_shown(stored)) return;
        if (pc->empty()) {  // an unused entry
            if (i == 0)
                return fail(line, what +
                                      " cannot be emptied: the printer menu keeps at least 1 "
                                      "printer setup");
            stored.count = 0;
            printer_changed_ = true;
            return;
        }
        // As the editor stores it: the 21 bytes of a zeroed parse result.
        std::uint8_t result[kParseResultSize] = {};
        parse_setup_string(pc->c_str(), result);
        if (result[0] == 0) return fail(line, what + ": can't translate that");
        if (result[0] > kSetupCodesMax)
            return fail(line, what + " can only be up to 20 codes long");
        const int count = static_cast<std::int8_t>(stored.count);
        if (count == result[0] && std::memcmp(stored.codes, result + 1, result[0]) == 0) return;
        std::memcpy(&stored, result, sizeof stored);
        printer_changed_ = true;
    }

    struct GivenEntry {
        bool given = false;
        int line = 0;
        std::string utf8;
    };
    GivenEntry given_[kEditedEntries];
    VariableArea& next_;
    std::vector<Problem>& problems_;
    bool printer_changed_ = false;
};

int line_of(const toml::source_region& r) {
    return static_cast<int>(r.begin.line);
}

}  // namespace

std::string show(const LoadedArea& loaded, const ColorCaps* colors) {
    const VariableArea& a = loaded.settings;
    std::string out;
    char buf[160];
    std::snprintf(buf, sizeof buf, "# Vantip version %s, variable area at offset %d.\n",
                  loaded.version, loaded.marker_offset);
    out += buf;
    out += "# Change what you need and apply it with: vadeziro-settings apply FILE SETTINGS\n\n";
    for (const ColorField& f : kColorFields)
        line_with_comment(out, std::string(f.name) + " = " + std::to_string(a.*f.field),
                          colours_in_words(a.*f.field), in_colors(a.*f.field, colors));
    out += '\n';
    out += "shell_program = " + quoted(utf8_of(a.shell_program, kNameFieldSize)) + "\n";
    out += "help_file = " + quoted(utf8_of(a.help_file, kNameFieldSize)) + "\n";
    std::string key_comment;
    if (lookup_key(a.hot_key) == kUnknownKeyIndex) {
        std::snprintf(buf, sizeof buf, "code 0x%04X, kept as it is", a.hot_key);
        key_comment = buf;
    }
    line_with_comment(out, "hot_key = " + quoted(hot_key_shown(a.hot_key)), key_comment);
    out += "printer_name = " + quoted(utf8_of(a.printer_name, kPrinterNameSize)) + "\n\n";

    std::snprintf(buf, sizeof buf,
                  "# setup_count = %u: the printer menu entries in use, worked out from the\n"
                  "# setup strings.\n",
                  a.setup_count);
    out += buf;
    out += "menu_entries = [\n";
    for (std::size_t i = 0; i < kEditedEntries; ++i)
        out += "    " + quoted(entry_shown(a.menu_entries[i])) + ",\n";
    out += "]\n";
    out += "setup_strings = [\n";
    for (std::size_t i = 0; i < kEditedEntries; ++i)
        line_with_comment(out, "    " + literal(setup_shown(a.setup_strings[i])) + ",",
                          setup_comment(a.setup_strings[i]));
    out += "]\n";
    return out;
}

std::vector<Field> fields(const VariableArea& a) {
    std::vector<Field> out;
    for (const ColorField& f : kColorFields) {
        const std::string n = std::to_string(a.*f.field);
        out.push_back({f.name, false, {{n, n}}});
    }
    const auto string_field = [&](const char* key, const std::string& utf8) {
        out.push_back({key, false, {{quoted(utf8), utf8}}});
    };
    string_field("shell_program", utf8_of(a.shell_program, kNameFieldSize));
    string_field("help_file", utf8_of(a.help_file, kNameFieldSize));
    string_field("hot_key", hot_key_shown(a.hot_key));
    string_field("printer_name", utf8_of(a.printer_name, kPrinterNameSize));
    Field entries{"menu_entries", true, {}}, setups{"setup_strings", true, {}};
    for (std::size_t i = 0; i < kEditedEntries; ++i) {
        const std::string entry = entry_shown(a.menu_entries[i]);
        const std::string setup = setup_shown(a.setup_strings[i]);
        entries.values.push_back({quoted(entry), entry});
        setups.values.push_back({literal(setup), setup});
    }
    out.push_back(std::move(entries));
    out.push_back(std::move(setups));
    return out;
}

std::string show_json(const LoadedArea& loaded) {
    toml::table root;
    for (const ColorField& f : kColorFields)
        root.insert(f.name, std::int64_t{loaded.settings.*f.field});
    for (const Field& f : fields(loaded.settings)) {
        if (f.array) {
            toml::array values;
            for (const FieldValue& v : f.values) values.push_back(v.plain);
            root.insert(f.key, std::move(values));
        } else if (!root.contains(f.key)) {
            root.insert(f.key, f.values[0].plain);
        }
    }
    std::ostringstream out;
    out << toml::json_formatter{root} << "\n";
    return out.str();
}

constexpr std::size_t kParserMessageShown = 160;

bool apply(std::string_view text, VariableArea& area, std::vector<Problem>& problems) {
    if (!readable_within_bounds(text, problems)) return false;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        std::string message(e.description());
        if (message.find("exceeded maximum nested value depth") != std::string::npos)
            message = "values nested more than " + std::to_string(TOML_MAX_NESTED_VALUES) +
                      " deep: settings nest one array deep";
        // The parser's own words may quote the text at length.
        problems.push_back({line_of(e.source()), cut_printable(message, kParserMessageShown, "")});
        return false;
    }
    VariableArea next = area;
    Reader reader(next, problems);
    for (auto&& [key, node] : root) {
        const int line = line_of(key.source()) > 0 ? line_of(key.source()) : line_of(node.source());
        reader.key(key.str(), node, line);
    }
    if (problems.empty() && reader.printer_changed()) {
        VariableArea recounted = next;
        recompute_setup_count(recounted);
        reader.check_entries_kept(recounted);
        next = recounted;
    }
    if (!problems.empty()) {
        std::stable_sort(problems.begin(), problems.end(),
                         [](const Problem& x, const Problem& y) { return x.line < y.line; });
        return false;
    }
    area = next;
    return true;
}

std::string printable(std::string_view text) {
    std::string out;
    each_printable(text, [&](const std::string& piece) { out += piece; });
    return out;
}

std::string echoed(std::string_view value, char quote) {
    const char q[] = {quote, '\0'};
    return cut_printable(value, kEchoShown, q);
}

std::vector<Change> changes(const VariableArea& before, const VariableArea& after) {
    std::vector<Change> out;
    // A field is named when its bytes differ; where both read the same as
    // text, the bytes are shown beside it.
    auto note = [&](std::string field, const void* b, const void* a, std::size_t size,
                    std::string bs, std::string as) {
        if (std::memcmp(b, a, size) == 0) return;
        if (bs == as) {
            bs += " (bytes " + bytes_text(b, size) + ")";
            as += " (bytes " + bytes_text(a, size) + ")";
        }
        out.push_back({std::move(field), std::move(bs), std::move(as)});
    };
    for (const ColorField& f : kColorFields)
        note(f.name, &(before.*f.field), &(after.*f.field), 1, std::to_string(before.*f.field),
             std::to_string(after.*f.field));
    note("shell_program", before.shell_program, after.shell_program, kNameFieldSize,
         quoted(utf8_of(before.shell_program, kNameFieldSize)),
         quoted(utf8_of(after.shell_program, kNameFieldSize)));
    note("help_file", before.help_file, after.help_file, kNameFieldSize,
         quoted(utf8_of(before.help_file, kNameFieldSize)),
         quoted(utf8_of(after.help_file, kNameFieldSize)));
    if (before.hot_key != after.hot_key) {
        char b[16], a[16];
        std::snprintf(b, sizeof b, " (0x%04X)", before.hot_key);
        std::snprintf(a, sizeof a, " (0x%04X)", after.hot_key);
        std::string bs = quoted(hot_key_shown(before.hot_key)),
                    as = quoted(hot_key_shown(after.hot_key));
        if (bs == as) bs += b, as += a;
        out.push_back({"hot_key", bs, as});
    }
    note("printer_name", before.printer_name, after.printer_name, kPrinterNameSize,
         quoted(utf8_of(before.printer_name, kPrinterNameSize)),
         quoted(utf8_of(after.printer_name, kPrinterNameSize)));
    note("setup_count", &before.setup_count, &after.setup_count, 1,
         std::to_string(before.setup_count), std::to_string(after.setup_count));
    for (std::size_t i = 0; i < kMenuEntryCount; ++i) {
        const std::string at = "[" + std::to_string(i) + "]";
        note("menu_entries" + at, before.menu_entries[i], after.menu_entries[i], kMenuEntrySize,
             quoted(entry_shown(before.menu_entries[i])),
             quoted(entry_shown(after.menu_entries[i])));
    }
    for (std::size_t i = 0; i < kSetupStringCount; ++i) {
        const SetupString &b = before.setup_strings[i], &a = after.setup_strings[i];
        note("setup_strings[" + std::to_string(i) + "]", &b, &a, sizeof b, literal(setup_shown(b)),
             literal(setup_shown(a)));
    }
    return out;
}

}  // namespace vz::settings
