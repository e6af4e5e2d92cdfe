#include "settings/settings_text.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/cp437.hpp"
#include "editors/editors.hpp"
#include "editors/key_table.hpp"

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

// UTF-8 text as PC characters; false with the reason when a character has
// no PC form or is a NUL.
bool pc_of(std::string_view utf8, std::string& out, std::string& why) {
    Utf8Decoder dec;
    out.clear();
    for (const char ch : utf8) {
        if (dec.feed(static_cast<std::uint8_t>(ch)) != Utf8Decoder::Step::done) continue;
        if (dec.cp == 0) {
            why = "cannot hold a NUL";
            return false;
        }
        const int pc = cp437_from_unicode(dec.cp);
        if (pc <= 0) {
            char enc[4];
            why = "holds \"" + std::string(enc, utf8_encode(dec.cp, enc)) +
                  "\", which the PC character set lacks";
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

// A file name as comment text: printable ASCII as it is, other bytes as \xNN,
// so that the comment is one line of valid UTF-8 whatever the name holds.
std::string comment_text(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

void line_with_comment(std::string& out, const std::string& text, const std::string& comment) {
    out += text;
    if (!comment.empty()) {
        const std::size_t pad = text.size() < kCommentColumn ? kCommentColumn - text.size() : 1;
        out.append(pad, ' ');
        out += "# " + comment;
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
        fail(line, "unknown key \"" + std::string(key) + "\"");
    }

    bool printer_changed() const { return printer_changed_; }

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

    void name(char (&field)[kNameFieldSize], std::string_view key, const toml::node& node,
              int line) {
        std::string utf8;
        const std::optional<std::string> pc = text(std::string(key), node, line, &utf8);
        if (!pc || utf8 == utf8_of(field, kNameFieldSize)) return;
        if (pc->empty() || pc->size() > kNameMax)
            return fail(line, std::string(key) + " must be 1 to 12 characters long");
        std::memcpy(field, pc->c_str(), pc->size() + 1);  // the bytes after the NUL stay
    }

    void hot_key(const toml::node& node, int line) {
        const toml::value<std::string>* s = node.as_string();
        if (s == nullptr) return fail(line, "hot_key must be a string");
        if (s->get() == key_names[kUnknownKeyIndex]) return;  // keeps the loaded code
        for (std::size_t i = 0; i < kKeyCount; ++i) {
            if (s->get() != key_names[i]) continue;
            next_.hot_key = key_codes[i];
            return;
        }
        fail(line, "hot_key \"" + s->get() +
                       "\" is not a hot key: F1 to F10 or a letter a to z, plain or with Alt, "
                       "Ctrl or Shift (\"Alt v\", \"Ctrl F5\", \"Shift a\"), or \"Unknown\"");
    }

    void printer_name(const toml::node& node, int line) {
        std::string utf8;
        const std::optional<std::string> pc = text("printer_name", node, line, &utf8);
        if (!pc || utf8 == utf8_of(next_.printer_name, kPrinterNameSize)) return;
        if (pc->size() > kPrinterTextMax)
            return fail(line, "printer_name must be 20 or fewer characters long");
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

    void menu_entry(std::size_t i, const std::string& what, const toml::node& node, int line) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, node, line, &utf8);
        if (!pc || utf8 == entry_shown(next_.menu_entries[i])) return;
        if (pc->size() > kPrinterTextMax)
            return fail(line, what + " must be 20 or fewer characters long");
        if (is_clear_command(pc->c_str()))
            return fail(line, what +
                                  ": a lone \"X\" is the printer menu's command to clear "
                                  "entries, not a name");
        store_text(next_.menu_entries[i], pc->c_str(), ' ');
        printer_changed_ = true;
    }

    void setup_string(std::size_t i, const std::string& what, const toml::node& node, int line) {
        std::string utf8;
        const std::optional<std::string> pc = text(what, node, line, &utf8);
        SetupString& stored = next_.setup_strings[i];
        if (!pc || utf8 == setup_shown(stored)) return;
        if (pc->empty()) {  // an unused entry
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

    VariableArea& next_;
    std::vector<Problem>& problems_;
    bool printer_changed_ = false;
};

int line_of(const toml::source_region& r) {
    return static_cast<int>(r.begin.line);
}

}  // namespace

std::string show(const LoadedArea& loaded, std::string_view file_name) {
    const VariableArea& a = loaded.settings;
    std::string out;
    char buf[160];
    std::snprintf(buf, sizeof buf, "# %s: Vantip version %s, variable area at offset %d.\n",
                  comment_text(file_name).c_str(), loaded.version, loaded.marker_offset);
    out += buf;
    out += "# Change what you need and apply it with: vadeziro-settings apply FILE SETTINGS\n\n";
    for (const ColorField& f : kColorFields)
        line_with_comment(out, std::string(f.name) + " = " + std::to_string(a.*f.field),
                          colours_in_words(a.*f.field));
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

bool apply(std::string_view text, VariableArea& area, std::vector<Problem>& problems) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        problems.push_back({line_of(e.source()), std::string(e.description())});
        return false;
    }
    VariableArea next = area;
    Reader reader(next, problems);
    for (auto&& [key, node] : root) {
        const int line = line_of(key.source()) > 0 ? line_of(key.source()) : line_of(node.source());
        reader.key(key.str(), node, line);
    }
    if (!problems.empty()) {
        std::stable_sort(problems.begin(), problems.end(),
                         [](const Problem& x, const Problem& y) { return x.line < y.line; });
        return false;
    }
    if (reader.printer_changed()) recompute_setup_count(next);
    area = next;
    return true;
}

std::vector<Change> changes(const VariableArea& before, const VariableArea& after) {
    std::vector<Change> out;
    auto note = [&](std::string field, std::string b, std::string a) {
        if (b != a) out.push_back({std::move(field), std::move(b), std::move(a)});
    };
    for (const ColorField& f : kColorFields)
        note(f.name, std::to_string(before.*f.field), std::to_string(after.*f.field));
    note("shell_program", quoted(utf8_of(before.shell_program, kNameFieldSize)),
         quoted(utf8_of(after.shell_program, kNameFieldSize)));
    note("help_file", quoted(utf8_of(before.help_file, kNameFieldSize)),
         quoted(utf8_of(after.help_file, kNameFieldSize)));
    note("hot_key", quoted(hot_key_shown(before.hot_key)), quoted(hot_key_shown(after.hot_key)));
    note("printer_name", quoted(utf8_of(before.printer_name, kPrinterNameSize)),
         quoted(utf8_of(after.printer_name, kPrinterNameSize)));
    note("setup_count", std::to_string(before.setup_count), std::to_string(after.setup_count));
    for (std::size_t i = 0; i < kEditedEntries; ++i) {
        const std::string at = "[" + std::to_string(i) + "]";
        note("menu_entries" + at, quoted(entry_shown(before.menu_entries[i])),
             quoted(entry_shown(after.menu_entries[i])));
        const SetupString &b = before.setup_strings[i], &a = after.setup_strings[i];
        if (std::memcmp(&b, &a, sizeof b) == 0) continue;
        std::string bs = literal(setup_shown(b)), as = literal(setup_shown(a));
        if (bs == as) {  // only the count byte of an unused string
            bs += " (count byte " + std::to_string(b.count) + ")";
            as += " (count byte " + std::to_string(a.count) + ")";
        }
        out.push_back({"setup_strings" + at, bs, as});
    }
    return out;
}

}  // namespace vz::settings
