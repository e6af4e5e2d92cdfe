#include "settings/settings_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "console/console.hpp"
#include "editors/key_table.hpp"
#include "editors/rules.hpp"
#include "settings/toml.hpp"
#include "settings/toml_bound.hpp"

namespace vz::settings {

// PC text, up to its NUL or `max` bytes, in UTF-8.
std::string utf8_of(const char* pc, std::size_t max) {
    std::string out;
    // The limit matters for a field that is full to its last byte and so has no NUL; without it
    // the loop would run on into the next field.
    for (std::size_t i = 0; i < max && pc[i] != '\0'; ++i) {
        char enc[4];
        out.append(enc, utf8_encode(cp437_glyph(static_cast<std::uint8_t>(pc[i])), enc));
    }
    return out;
}

namespace {

constexpr int kCommentColumn = 32;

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
    // Each byte takes four characters, a backslash and three digits, so four bytes and the closing
    // NUL need 17.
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
    // The limit covers only the pieces of the text, not the quotes, the dots or the length. With a
    // limit of 4, abcdef in double quotes becomes "abcd..." (6 characters): the fifth piece takes
    // the width to 5 and sets `cut`.
    std::string shown = quote;
    std::size_t width = 0;
    bool cut = false;
    const std::size_t count = each_printable(text, [&](const std::string& piece) {
        // With an empty `quote` nothing is escaped here, so a backslash in the text stays single.
        std::string p = *quote != '\0' && (piece == quote || piece == "\\") ? "\\" + piece : piece;
        width += p[0] == '\\' ? p.size() : 1;  // an escape, or one character
        if (width > max) cut = true;
        // A piece goes in whole or not at all, so an escape is never split. The width only grows,
        // so nothing is added after the cut, but the walk goes on because the total count is still
        // needed.
        if (!cut) shown += p;
    });
    if (!cut) return shown + quote;
    return shown + "..." + quote + " (" + std::to_string(count) + " characters)";
}

}  // namespace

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

namespace {

// The renditions that draw a comment in a PC attribute's colours and then
// return to the terminal's own; none without colours.
struct Rendition {
    std::string on, off;
};

// `on` and `off` are either both filled or both empty. Without a sequence to return to the
// terminal's own colours none is started, or the colour would run on into the following lines.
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
        // Text of 32 bytes or more still gets one blank before the "#". `hot_key = "F1"` is 14
        // bytes long, so 18 blanks follow it. The colour sequences come after the "#" and so do
        // not disturb the alignment.
        const std::size_t pad = text.size() < kCommentColumn ? kCommentColumn - text.size() : 1;
        out.append(pad, ' ');
        out += "# " + r.on + comment + r.off;
    }
    out += '\n';
}

// A JSON string.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", static_cast<unsigned char>(c));
            out += u;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A toml++ node as a value: its kind, what it holds, and the line it begins
// on (or the line of what holds it). The parser's limit on nesting bounds the
// recursion.
Value value_of(const toml::node& node, int line) {
    Value v;
    v.line = node.source().begin.line > 0 ? static_cast<int>(node.source().begin.line) : line;
    switch (node.type()) {
        case toml::node_type::string:
            v.type = Value::Type::string;
            v.text = node.as_string()->get();
            break;
        case toml::node_type::integer:
            v.type = Value::Type::integer;
            v.integer = node.as_integer()->get();
            break;
        case toml::node_type::floating_point: v.type = Value::Type::floating; break;
        case toml::node_type::boolean: v.type = Value::Type::boolean; break;
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: v.type = Value::Type::date_time; break;
        case toml::node_type::array:
            v.type = Value::Type::array;
            for (const toml::node& e : *node.as_array()) v.elements.push_back(value_of(e, v.line));
            break;
        case toml::node_type::table: v.type = Value::Type::table; break;
        case toml::node_type::none: break;
    }
    return v;
}

int line_of(const toml::source_region& r) {
    return static_cast<int>(r.begin.line);
}

// Whether a text that TOML refuses begins as JSON does: with "{", which no
// TOML text can, or with "[" before what begins a JSON value ("{", "[",
// "]", a quote, a digit or a minus) on a first line that is no TOML table
// header. Blanks, line ends and a byte order mark first are skipped.
bool looks_like_json(std::string_view text, int& line) {
    line = 1;
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (; i < text.size() && std::strchr(" \t\r\n", text[i]) != nullptr; ++i)
        if (text[i] == '\n') ++line;
    if (i == text.size() || (text[i] != '{' && text[i] != '[')) return false;
    if (text[i] == '{') return true;
    const std::size_t value = text.find_first_not_of(" \t\r\n", i + 1);
    if (value == std::string_view::npos || std::strchr("{[]\"-0123456789", text[value]) == nullptr)
        return false;
    return !is_toml(text.substr(i, text.find('\n', i) - i));
}

constexpr std::size_t kParserMessageShown = 160;

// The parser's refusal in this program's words: a key it names by its own
// rendering is named as typed, and the nesting limit as it is.
std::string parser_refusal(const toml::parse_error& e, std::string_view text,
                           const Reading& reading) {
    const std::string message(e.description());
    if (message.find("exceeded maximum nested value depth") != std::string::npos) return too_deep();
    const bool twice = message.find("cannot redefine existing") != std::string::npos;
    const bool closed = message.find("into existing inline table") != std::string::npos;
    if (twice || closed) {
        const std::string typed =
            typed_key_at(text, reading, static_cast<int>(e.source().begin.line),
                         static_cast<int>(e.source().begin.column));
        const std::string key = typed.empty() ? "a key" : "key " + typed_shown(typed);
        return key +
               (twice ? " is given twice" : " adds to an inline table, which TOML keeps whole");
    }
    // The parser's own words may quote the text at length.
    return cut_printable(message, kParserMessageShown, "");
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
    bool attributes = true;  // the attributes come first, then a blank line
    for (const Field& f : settings_fields()) {
        if (attributes && f.kind != Kind::attribute) out += '\n';
        attributes = f.kind == Kind::attribute;
        const std::string key = f.key;
        if (f.kind == Kind::setup_count) {
            out += "\n# " + key + " = " + shown(a, f).toml +
                   ": the printer menu entries in use, worked out from the\n# setup strings.\n";
        } else if (f.elements > 0) {
            out += key + " = [\n";
            for (std::size_t i = 0; i < f.elements; ++i) {
                const Shown s = shown(a, f, i);
                line_with_comment(out, "    " + s.toml + ",", s.comment);
            }
            out += "]\n";
        } else {
            const Shown s = shown(a, f);
            const Rendition r =
                f.kind == Kind::attribute ? in_colors(attribute_of(a, f), colors) : Rendition{};
            line_with_comment(out, key + " = " + s.toml, s.comment, r);
        }
    }
    return out;
}

std::string show_json(const LoadedArea& loaded) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const Field& f : settings_fields()) {
        if (f.kind == Kind::setup_count) continue;
        std::string value;
        if (f.elements == 0) {
            const Shown s = shown(loaded.settings, f);
            value = f.kind == Kind::attribute ? s.plain : json_string(s.plain);
        } else {
            value = "[\n";
            for (std::size_t i = 0; i < f.elements; ++i)
                value += "        " + json_string(shown(loaded.settings, f, i).plain) +
                         (i + 1 < f.elements ? ",\n" : "\n");
            value += "    ]";
        }
        members.emplace_back(f.key, std::move(value));
    }
    std::sort(members.begin(), members.end());
    std::string out = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i)
        out += "    " + json_string(members[i].first) + " : " + members[i].second +
               (i + 1 < members.size() ? ",\n" : "\n");
    return out + "}\n";
}

bool apply(std::string_view text, VariableArea& area, std::vector<Problem>& problems) {
    const std::size_t known = problems.size();
    Reading reading;
    toml::table root;
    bool read = readable_within_bounds(text, problems, &reading);
    if (read) {
        try {
            root = toml::parse(text);
        } catch (const toml::parse_error& e) {
            problems.push_back({line_of(e.source()), parser_refusal(e, text, reading)});
            read = false;
        }
    }
    if (int line = 1; !read && looks_like_json(text, line)) {
        problems.resize(known);
        problems.push_back({line, "looks like JSON: give --format=json"});
    }
    if (!read) return false;
    // The parser has refused a key given twice, named as typed above; here
    // each key stands for itself.
    std::vector<Entry> entries;
    for (auto&& [key, node] : root) {
        const int line = line_of(key.source()) > 0 ? line_of(key.source()) : line_of(node.source());
        entries.push_back({std::string(key.str()), std::string(key.str()), std::nullopt,
                           value_of(node, line), line});
    }
    return apply_entries(entries, area, problems);
}

// Unlike echoed, this neither cuts the text nor doubles its backslashes, so the result is for
// reading and cannot be turned back into the original.
std::string printable(std::string_view text) {
    std::string out;
    each_printable(text, [&](const std::string& piece) { out += piece; });
    return out;
}

std::string echoed(std::string_view value, char quote) {
    // A NUL as `quote` makes this an empty string, and the text is then shown without quotes and
    // without escaped backslashes.
    const char q[] = {quote, '\0'};
    return cut_printable(value, kEchoShown, q);
}

std::string typed_shown(std::string_view typed) {
    return cut_printable(typed, kEchoShown, "");
}

std::string too_deep() {
    return "values nested more than " + std::to_string(kMaxNesting) +
           " deep: settings nest one array deep";
}

}  // namespace vz::settings
