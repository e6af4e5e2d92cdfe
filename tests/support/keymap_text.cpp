// loadkeys' text form, the subset that decides which keys send strings.
#include "tests/support/keymap_text.hpp"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace vz::test {
namespace {

// The kernel's own function strings, which "strings as usual" stands for.
struct UsualString {
    const char* name;
    const char* text;
};
constexpr UsualString kUsual[] = {
    {"F1", "\033[[A"},    {"F2", "\033[[B"},     {"F3", "\033[[C"},     {"F4", "\033[[D"},
    {"F5", "\033[[E"},    {"F6", "\033[17~"},    {"F7", "\033[18~"},    {"F8", "\033[19~"},
    {"F9", "\033[20~"},   {"F10", "\033[21~"},   {"F11", "\033[23~"},   {"F12", "\033[24~"},
    {"F13", "\033[25~"},  {"F14", "\033[26~"},   {"F15", "\033[28~"},   {"F16", "\033[29~"},
    {"F17", "\033[31~"},  {"F18", "\033[32~"},   {"F19", "\033[33~"},   {"F20", "\033[34~"},
    {"Find", "\033[1~"},  {"Insert", "\033[2~"}, {"Remove", "\033[3~"}, {"Select", "\033[4~"},
    {"Prior", "\033[5~"}, {"Next", "\033[6~"},   {"Macro", "\033[M"},   {"Pause", "\033[P"},
};

// The editing keys' function numbers, after F1 to F20.
constexpr const char* kNamedFunctions[] = {"Find", "Insert", "Remove", "Select", "Prior",
                                           "Next", "Macro",  "Help",   "Do",     "Pause"};
// F20 is number 19, so Find is 20 and Pause, the tenth name, is 29.
constexpr int kFirstNamedFunction = 20;

// The function number a keysym sends, or -1 when it sends no string.
int function_of(const std::string& sym) {
    // Digits alone must follow the F, so that Find goes on to the names below.
    if (sym.size() > 1 && sym[0] == 'F' &&
        sym.find_first_not_of("0123456789", 1) == std::string::npos) {
        // F1-F20 are 0-19, the named keys 20-29, F21-F245 from 30 on.
        const int n = std::stoi(sym.substr(1));
        if (n >= 1 && n <= 20) return n - 1;
        // The ten named keys lie between F20 and F21, hence 9 and not -1: F21 is 30 and F245 is
        // 254.
        return n >= 21 && n <= 245 ? n + 9 : -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(kNamedFunctions)); ++i)
        if (sym == kNamedFunctions[i]) return kFirstNamedFunction + i;
    return -1;
}

// The keymap entry for a keysym: the function type joined with the function's number, or 0 for a
// keysym that sends no string.
std::uint16_t entry_of(std::string sym) {
    if (!sym.empty() && sym[0] == '+') sym.erase(0, 1);
    if (sym == "Home") sym = "Find";  // loadkeys' synonyms
    if (sym == "End") sym = "Select";
    const int f = function_of(sym);
    return f < 0 ? 0 : static_cast<std::uint16_t>(vt::kKeymapFunctionType | f);
}

// The word's bit in a table number, by its place in kWords: shift is 1 and control 4, so both
// together choose table 5. plain adds no bit, and ~0u says that the word is no modifier.
unsigned modifier_bit(const std::string& word) {
    static const char* const kWords[] = {"shift",  "altgr",  "control", "alt",
                                         "shiftl", "shiftr", "ctrll",   "ctrlr"};
    for (unsigned i = 0; i < std::size(kWords); ++i)
        if (word == kWords[i]) return 1u << i;
    return word == "plain" ? 0 : ~0u;
}

// Expands a list such as 0-2,4 to 0, 1, 2, 4. The written order is kept, because the columns of a
// keycode line are matched to it by position.
bool parse_tables(const std::string& list, std::vector<unsigned>& used) {
    used.clear();
    std::stringstream ss(list);
    std::string part;
    while (std::getline(ss, part, ',')) {
        const auto dash = part.find('-');
        const unsigned lo = static_cast<unsigned>(std::stoul(part.substr(0, dash)));
        const unsigned hi = dash == std::string::npos
                                ? lo
                                : static_cast<unsigned>(std::stoul(part.substr(dash + 1)));
        for (unsigned t = lo; t <= hi; ++t) used.push_back(t);
    }
    return !used.empty();
}

// A quoted string with C escapes (octal, \\, \", \n).
bool parse_quoted(const std::string& s, std::string& out) {
    // Whatever stands before the first quote is skipped, so the caller can pass the whole line.
    const auto open = s.find('"');
    if (open == std::string::npos) return false;
    out.clear();
    for (std::size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] == '"') return true;
        // A backslash that ends the text has nothing to escape and is taken as it is; the string
        // then fails for want of a closing quote.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        if (e >= '0' && e <= '7') {
            int v = 0, n = 0;
            // At most three octal digits are taken: \033 gives 3 * 8 + 3 = 27, and a digit after
            // that is plain text.
            while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7')
                v = v * 8 + (s[i++] - '0'), ++n;
            // The digit loop stops one past the last digit, and the for loop steps on once more.
            --i;
            out += static_cast<char>(v);
        } else {
            out += e == 'n' ? '\n' : e;
        }
    }
    return false;
}

// Clears the whole slot first, so nothing of a longer, earlier string remains. A text that would
// leave no room for the ending zero is not stored, and the slot stays empty.
void set_string(vt::Keymap& km, int f, const std::string& text) {
    std::memset(km.strings[f], 0, vt::kKeymapStringSize);
    if (text.size() < vt::kKeymapStringSize) std::memcpy(km.strings[f], text.data(), text.size());
}

}  // namespace

bool load_keymap_text(const std::string& path, vt::Keymap& km, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    // A zero entry is what entry_of gives for no string, so keys that the file does not mention
    // send none.
    std::memset(&km, 0, sizeof km);
    std::vector<unsigned> used;
    // Until a keymaps line says otherwise, columns go to tables 0, 1, 2 and so on.
    for (unsigned t = 0; t < vt::kKeymapTables; ++t) used.push_back(t);
    std::string line;
    for (int lineno = 1; std::getline(in, line); ++lineno) {
        const auto fail = [&](const char* what) {
            error = std::to_string(lineno) + ": " + what;
            return false;
        };
        std::stringstream ss(line);
        std::vector<std::string> words;
        for (std::string w; ss >> w;) {
            if (w[0] == '#' || w[0] == '!') break;
            words.push_back(w);
        }
        if (words.empty()) continue;
        if (words[0] == "keymaps") {
            // The new list replaces the old one and holds for the keycode lines that follow.
            if (words.size() != 2 || !parse_tables(words[1], used)) return fail("bad keymaps line");
        } else if (words[0] == "strings" && words.size() == 3 && words[2] == "usual") {
            for (const UsualString& u : kUsual) set_string(km, function_of(u.name), u.text);
        } else if (words[0] == "string") {
            std::string text;
            const int f = words.size() >= 3 ? function_of(words[1]) : -1;
            // The text is taken from the line itself, since a quoted string with spaces in it is
            // split over several words.
            if (f < 0 || words[2] != "=" || !parse_quoted(line, text))
                return fail("bad string line");
            set_string(km, f, text);
        } else {
            // [modifiers] keycode N = keysyms
            std::size_t i = 0;
            unsigned table = 0;
            // Kept apart from table because plain gives 0: a line with plain sets table 0 alone,
            // while one with no modifier goes by the keymaps list.
            bool modified = false;
            for (; i < words.size() && words[i] != "keycode"; ++i) {
                const unsigned bit = modifier_bit(words[i]);
                if (bit == ~0u) break;
                table |= bit;
                modified = true;
            }
            // The length is tested first, so words[i] and words[i + 2] exist when they are read.
            if (i + 3 > words.size() || words[i] != "keycode" || words[i + 2] != "=") {
                if (i == 0) continue;  // a directive this reading leaves aside
                return fail("bad keycode line");
            }
            const unsigned key = static_cast<unsigned>(std::stoul(words[i + 1]));
            const std::vector<std::string> syms(words.begin() + static_cast<long>(i) + 3,
                                                words.end());
            if (key >= vt::kKeymapKeys || syms.empty()) return fail("bad keycode line");
            if (modified) {
                // With modifiers the line names one table, so the first keysym counts and the
                // keymaps list does not.
                if (table < vt::kKeymapTables) km.entry[table][key] = entry_of(syms[0]);
            } else if (syms.size() == 1) {
                // A single keysym with no modifier fills every table in the list.
                for (unsigned t : used)
                    if (t < vt::kKeymapTables) km.entry[t][key] = entry_of(syms[0]);
            } else {
                // Column k goes to the k-th listed table, so under keymaps 0-2,4 the fourth keysym
                // lands in table 4. Surplus columns are dropped, and tables without a column keep
                // what they had.
                for (std::size_t k = 0; k < syms.size() && k < used.size(); ++k)
                    if (used[k] < vt::kKeymapTables) km.entry[used[k]][key] = entry_of(syms[k]);
            }
        }
    }
    return true;
}

}  // namespace vz::test
