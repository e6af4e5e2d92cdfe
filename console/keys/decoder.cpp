#include "console/keys/decoder.hpp"

#include <cstring>
#include <string_view>

#include "console/pc/cp437.hpp"

namespace vz {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Modifier bits as xterm and kitty count them (the parameter minus one).
constexpr unsigned kModShift = 1, kModAlt = 2, kModCtrl = 4;
constexpr unsigned kModOther = 8 | 16 | 32;  // super, hyper, meta
constexpr unsigned kModCapsLock = 64, kModNumLock = 128;

// A keystroke before it is given its PC code.
struct Key {
    enum class Kind : std::uint8_t { letter, function, fixed, printable } kind;
    char ch;       // letter 'a'..'z', or the printable character
    int fn;        // function key 1..12
    KeyCode code;  // fixed keys: the plain code
    unsigned mods;
};

Key letter(char c, unsigned mods) {
    return {Key::Kind::letter, c, 0, 0, mods};
}
Key function(int n, unsigned mods) {
    return {Key::Kind::function, 0, n, 0, mods};
}
Key fixed(KeyCode code, unsigned mods) {
    return {Key::Kind::fixed, 0, 0, code, mods};
}
Key printable(char c, unsigned mods) {
    return {Key::Kind::printable, c, 0, 0, mods};
}
Key unknown() {
    return fixed(kKeyUnknown, 0);
}

// The PC code of a key, or kKeyUnknown for a chord the table of the PC
// keyboard has no single-modifier code for.
KeyCode to_pc(const Key& k) {
    const unsigned mods = k.mods & ~(kModNumLock);
    if (mods & kModOther) return kKeyUnknown;
    const bool shift = mods & kModShift, alt = mods & kModAlt, ctrl = mods & kModCtrl;
    const unsigned m = mods & ~kModCapsLock;  // Caps Lock matters to letters only
    switch (k.kind) {
        case Key::Kind::letter: {
            // Like the BIOS: Alt and Ctrl codes ignore Shift and Caps Lock;
            // Caps Lock turns a plain letter into its Shift code and back.
            if (alt && ctrl) return kKeyUnknown;
            if (alt) return letter_code(k.ch, KeyMod::alt);
            if (ctrl) return letter_code(k.ch, KeyMod::ctrl);
            const bool upper = shift != static_cast<bool>(mods & kModCapsLock);
            return letter_code(k.ch, upper ? KeyMod::shift : KeyMod::plain);
        }
        case Key::Kind::function: {
            if (k.fn > 10) {
                if (m != 0) return kKeyUnknown;
                return k.fn == 11 ? kKeyF11 : kKeyF12;
            }
            switch (m) {
                case 0: return function_key_code(k.fn, KeyMod::plain);
                case kModShift: return function_key_code(k.fn, KeyMod::shift);
                case kModAlt: return function_key_code(k.fn, KeyMod::alt);
                case kModCtrl: return function_key_code(k.fn, KeyMod::ctrl);
                default: return kKeyUnknown;
            }
        }
        case Key::Kind::fixed: {
            if (m == 0) return k.code;
            if (k.code == kKeyEnter && m == kModCtrl) return kKeyCtrlEnter;
            if (k.code == kKeyEnter && m == kModAlt) return kKeyAltEnter;
            if (k.code == kKeyTab && m == kModShift) return kKeyShiftTab;
            return kKeyUnknown;
        }
        case Key::Kind::printable: {
            const unsigned scan = scan_of_char(k.ch);
            const unsigned chord = m & ~kModShift;  // the character carries the Shift
            if (chord == 0)
                return static_cast<KeyCode>(scan * 256u + static_cast<unsigned char>(k.ch));
            if (chord == kModAlt) return static_cast<KeyCode>(scan * 256u);
            return kKeyUnknown;
        }
    }
    return kKeyUnknown;
}

DecodeResult key_result(KeyCode code, std::size_t used) {
    DecodeResult r;
    r.status = DecodeStatus::key;
    r.code = code;
    r.used = used;
    return r;
}

DecodeResult need_more() {
    return DecodeResult{};
}

DecodeResult reply_result(ReplyKind kind, int value, std::size_t used) {
    DecodeResult r;
    r.status = DecodeStatus::reply;
    r.reply = kind;
    r.value = value;
    r.used = used;
    return r;
}

// A key named by a Unicode code point with xterm/kitty modifier bits
// (kitty's unshifted key code, or modifyOtherKeys' character).
Key key_from_codepoint(unsigned cp, unsigned mods) {
    if (cp >= 'a' && cp <= 'z') return letter(static_cast<char>(cp), mods);
    if (cp >= 'A' && cp <= 'Z') return letter(static_cast<char>(cp - 'A' + 'a'), mods | kModShift);
    switch (cp) {
        case 13: return fixed(kKeyEnter, mods);
        case 9: return fixed(kKeyTab, mods);
        case 8:
        case 127: return fixed(kKeyBackspace, mods);
        case 27: return fixed(kKeyEsc, mods);
        default: break;
    }
    if (cp >= 0x20 && cp < 0x7F) return printable(static_cast<char>(cp), mods);
    return unknown();
}

// 8th-bit meta: a letter with bit 7 set (a byte, or its Latin-1 code point)
// is that letter with Alt; with Shift, too, it is the Alt code.
Key meta_letter(unsigned c) {
    if (c >= 0xE1 && c <= 0xFA) return letter(static_cast<char>(c - 0x80), kModAlt);
    if (c >= 0xC1 && c <= 0xDA) return letter(static_cast<char>(c - 0x60), kModAlt);
    return unknown();
}

// One keystroke that does not start with ESC. Sets used.
DecodeResult decode_plain(const std::uint8_t* data, std::size_t len, bool final,
                          const DecoderConfig& config, Key& out) {
    const std::uint8_t b = data[0];
    std::size_t used = 1;
    if (b == 0x0D) {
        out = fixed(kKeyEnter, 0);
    } else if (b == 0x09) {
        out = config.disambiguated ? fixed(kKeyTab, 0) : letter('i', kModCtrl);
    } else if (b == 0x08) {
        out = config.disambiguated ? fixed(kKeyBackspace, 0) : letter('h', kModCtrl);
    } else if (b == 0x7F) {
        out = fixed(kKeyBackspace, 0);
    } else if (b >= 0x01 && b <= 0x1A) {
        out = letter(static_cast<char>(b + 0x60), kModCtrl);
    } else if (b < 0x20) {
        out = unknown();  // Ctrl+@, Ctrl+\, Ctrl+], Ctrl+^, Ctrl+_
    } else if (b < 0x80) {
        out = key_from_codepoint(b, 0);
    } else if (!config.utf8) {
        out = meta_letter(b);
    } else {
        const Utf8Char c = first_utf8_char(data, len);
        used = c.used;
        if (c.kind == Utf8Char::Kind::unfinished && !final) return need_more();
        out = c.kind == Utf8Char::Kind::character ? meta_letter(c.cp) : unknown();
    }
    return key_result(kKeyUnknown, used);
}

// Parameters of a control sequence: numbers split by ';', sub-parameters by ':'.
struct Params {
    static constexpr int kMax = 8, kSubMax = 3;
    long v[kMax][kSubMax];  // -1: absent
    int count = 0;

    long get(int i, long dflt, int sub = 0) const {
        return (i < count && v[i][sub] >= 0) ? v[i][sub] : dflt;
    }
};

void parse_params(const std::uint8_t* p, std::size_t n, Params& out) {
    int i = 0, sub = 0;
    for (int k = 0; k < Params::kMax; ++k)
        for (int s = 0; s < Params::kSubMax; ++s) out.v[k][s] = -1;
    out.count = n > 0 ? 1 : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t c = p[k];
        if (c == ';') {
            if (++i >= Params::kMax) return;
            sub = 0;
            out.count = i + 1;
        } else if (c == ':') {
            ++sub;
        } else if (c >= '0' && c <= '9' && sub < Params::kSubMax) {
            long& slot = out.v[i][sub];
            if (slot < 0) slot = 0;
            if (slot < 100000) slot = slot * 10 + (c - '0');
        }
    }
}

// xterm's modifier parameter (1 + bits) as bits; absent means none.
unsigned mods_from_param(long p) {
    return p > 1 ? static_cast<unsigned>(p - 1) & 0xFF : 0;
}

// The key of a "CSI n ~" sequence (vt220 and rxvt numbering).
Key tilde_key(long n, unsigned mods, const DecoderConfig& config) {
    switch (n) {
        case 1:
        case 7: return fixed(kKeyHome, mods);
        case 2: return fixed(kKeyInsert, mods);
        case 3: return fixed(kKeyDelete, mods);
        case 4:
        case 8: return fixed(kKeyEnd, mods);
        case 5: return fixed(kKeyPageUp, mods);
        case 6: return fixed(kKeyPageDown, mods);
        case 11: return function(1, mods);
        case 12: return function(2, mods);
        case 13: return function(3, mods);
        case 14: return function(4, mods);
        case 15: return function(5, mods);
        case 17: return function(6, mods);
        case 18: return function(7, mods);
        case 19: return function(8, mods);
        case 20: return function(9, mods);
        case 21: return function(10, mods);
        case 23:
            return config.f11_f20_are_shift ? function(1, mods | kModShift) : function(11, mods);
        case 24:
            return config.f11_f20_are_shift ? function(2, mods | kModShift) : function(12, mods);
        case 25: return function(3, mods | kModShift);
        case 26: return function(4, mods | kModShift);
        case 28: return function(5, mods | kModShift);
        case 29: return function(6, mods | kModShift);
        case 31: return function(7, mods | kModShift);
        case 32: return function(8, mods | kModShift);
        case 33: return function(9, mods | kModShift);
        case 34: return function(10, mods | kModShift);
        default: return unknown();
    }
}

// Shift applied twice (an rxvt "$" on a string that already means Shift) is
// a chord with no PC code.
Key add_mods(Key k, unsigned extra) {
    if ((k.mods & extra) != 0) return unknown();
    k.mods |= extra;
    return k;
}

Key letter_key_final(std::uint8_t final_byte, unsigned mods) {
    switch (final_byte) {
        case 'A': return fixed(kKeyUp, mods);
        case 'B': return fixed(kKeyDown, mods);
        case 'C': return fixed(kKeyRight, mods);
        case 'D': return fixed(kKeyLeft, mods);
        case 'H': return fixed(kKeyHome, mods);
        case 'F': return fixed(kKeyEnd, mods);
        case 'P': return function(1, mods);
        case 'Q': return function(2, mods);
        case 'R': return function(3, mods);
        case 'S': return function(4, mods);
        case 'M': return fixed(kKeyEnter, mods);  // keypad Enter (SS3 M)
        case 'Z': return fixed(kKeyTab, mods | kModShift);
        default: return unknown();
    }
}

DecodeResult decode_csi(const std::uint8_t* data, std::size_t len, bool final,
                        const DecoderConfig& config) {
    // Linux console F1-F5: ESC [ [ A..E
    if (len >= 3 && data[2] == '[') {
        if (len < 4) return final ? key_result(kKeyUnknown, len) : need_more();
        const std::uint8_t c = data[3];
        return key_result(c >= 'A' && c <= 'E' ? to_pc(function(c - 'A' + 1, 0)) : kKeyUnknown, 4);
    }
    std::size_t i = 2;
    std::uint8_t priv = 0;
    if (i < len && data[i] >= '<' && data[i] <= '?') priv = data[i++];
    const std::size_t params_start = i;
    while (i < len && data[i] >= 0x30 && data[i] <= 0x3F) ++i;
    const std::size_t params_end = i;
    std::uint8_t inter = 0;
    bool rxvt_dollar = false;
    while (i < len && data[i] >= 0x20 && data[i] <= 0x2F) {
        inter = data[i++];
        // rxvt ends Shift+Fn with a bare '$' after a plain number.
        if (inter == '$' && priv == 0 && params_end > params_start) {
            rxvt_dollar = true;
            break;
        }
    }
    // A sequence is cut at the longest length kept waiting, wherever its end
    // may lie, so that how the bytes arrive cannot change where it ends.
    if (i >= kMaxKeySequence) return key_result(kKeyUnknown, kMaxKeySequence);
    if (!rxvt_dollar) {
        if (i >= len) {
            if (final) return key_result(kKeyUnknown, len);
            return need_more();
        }
        const std::uint8_t f = data[i];
        if (f < 0x40 || f > 0x7E) return key_result(kKeyUnknown, i);  // broken off
        ++i;
    }
    const std::uint8_t f = rxvt_dollar ? '$' : data[i - 1];
    const std::size_t used = i;

    Params p;
    parse_params(data + params_start, params_end - params_start, p);

    if (priv != 0) {
        if (priv == '?' && f == 'u')
            return reply_result(ReplyKind::kitty_flags, static_cast<int>(p.get(0, 0)), used);
        if (priv == '?' && f == 'c') return reply_result(ReplyKind::device_attributes, 0, used);
        if (priv == '>' && f == 'm' && p.get(0, -1) == 4)
            return reply_result(ReplyKind::modify_other_keys, static_cast<int>(p.get(1, 0)), used);
        return reply_result(ReplyKind::other, 0, used);
    }
    if (inter != 0 && !rxvt_dollar) return key_result(kKeyUnknown, used);

    Key k = unknown();
    switch (f) {
        case '~': {
            const long n = p.get(0, 0);
            if (n == 200) return reply_result(ReplyKind::paste_begin, 0, used);
            if (n == 201) return reply_result(ReplyKind::paste_end, 0, used);
            if (n == 27) {  // modifyOtherKeys: CSI 27 ; mods ; code ~
                k = key_from_codepoint(static_cast<unsigned>(p.get(2, 0)),
                                       mods_from_param(p.get(1, 1)));
            } else {
                k = tilde_key(n, mods_from_param(p.get(1, 1)), config);
            }
            break;
        }
        case '^': k = add_mods(tilde_key(p.get(0, 0), 0, config), kModCtrl); break;
        case '$': k = add_mods(tilde_key(p.get(0, 0), 0, config), kModShift); break;
        case '@':
            k = add_mods(add_mods(tilde_key(p.get(0, 0), 0, config), kModCtrl), kModShift);
            break;
        case 'u':
            k = key_from_codepoint(static_cast<unsigned>(p.get(0, 0)),
                                   mods_from_param(p.get(1, 1)));
            break;
        case 'I':
        case 'O': return reply_result(ReplyKind::other, 0, used);  // focus in/out
        default:
            // xterm: CSI 1 ; m P, or CSI P with no parameters.
            if (p.count == 0 || p.get(0, 1) == 1)
                k = letter_key_final(f, mods_from_param(p.get(1, 1)));
            break;
    }
    return key_result(to_pc(k), used);
}

DecodeResult decode_ss3(const std::uint8_t* data, std::size_t len, bool final) {
    std::size_t i = 2;
    unsigned mods = 0;
    while (i < len && i < kMaxKeySequence && data[i] >= '0' && data[i] <= '9')
        mods = mods * 10 + (data[i++] - '0');
    if (i >= kMaxKeySequence) return key_result(kKeyUnknown, kMaxKeySequence);
    if (i >= len) {
        if (!final) return need_more();
        if (len == 2) return key_result(letter_code('o', KeyMod::alt), 2);  // Alt+Shift+O
        return key_result(kKeyUnknown, len);
    }
    const std::uint8_t f = data[i];
    if (f < 0x40 || f > 0x7E) return key_result(kKeyUnknown, i);
    return key_result(to_pc(letter_key_final(f, mods_from_param(mods))), i + 1);
}

// A DECRQSS answer, ESC P {0|1} $ r text ESC \: whether the SGR it reports
// holds a 24-bit foreground (38;2 or 38:2), or the cursor style (N SP q). Called with data[1] ==
// 'P' and a digit after it.
DecodeResult decode_dcs_report(const std::uint8_t* data, std::size_t len, bool final) {
    static constexpr char kIntro[] = "$r";
    std::size_t i = 3;
    for (std::size_t k = 0; k < 2; ++k, ++i) {
        if (i >= len) return final ? key_result(kKeyUnknown, len) : need_more();
        if (data[i] != static_cast<std::uint8_t>(kIntro[k])) return key_result(kKeyUnknown, i);
    }
    for (; i + 1 < len && i + 1 < kMaxKeySequence; ++i) {
        if (data[i] != kEsc || data[i + 1] != '\\') continue;
        const std::string_view text(reinterpret_cast<const char*>(data + 5), i - 5);
        if (text.size() >= 2 && text.substr(text.size() - 2) == " q") {
            int style = data[2] == '1' && text.size() > 2 ? 0 : -1;
            for (std::size_t k = 0; style >= 0 && k + 2 < text.size(); ++k)
                style = text[k] >= '0' && text[k] <= '9' && style < 100
                            ? style * 10 + (text[k] - '0')
                            : -1;
            return reply_result(ReplyKind::cursor_style, style, i + 2);
        }
        const bool direct = data[2] == '1' && (text.find("38;2;") != std::string_view::npos ||
                                               text.find("38:2:") != std::string_view::npos);
        return reply_result(ReplyKind::sgr_report, direct ? 1 : 0, i + 2);
    }
    if (i + 1 >= kMaxKeySequence) return key_result(kKeyUnknown, kMaxKeySequence);
    return final ? key_result(kKeyUnknown, len) : need_more();
}

// ESC followed by a keystroke: that keystroke with Alt.
DecodeResult decode_alt_prefixed(const std::uint8_t* data, std::size_t len, bool final,
                                 const DecoderConfig& config) {
    if (data[1] == 'P' && len > 2 && (data[2] == '0' || data[2] == '1'))
        return decode_dcs_report(data, len, final);
    if (data[1] == 'P' && len == 2 && !final) return need_more();  // perhaps an answer
    if (data[1] == kEsc) {
        // Only a sequence can follow a second ESC (rxvt's Alt+F1 is ESC ESC [ 11 ~);
        // anything else makes the first ESC Alt+Esc, a chord with no code.
        if (len == 2) return final ? key_result(kKeyUnknown, 2) : need_more();
        if (data[2] != '[' && data[2] != 'O') return key_result(kKeyUnknown, 2);
        const DecodeResult sub = decode_key(data + 1, len - 1, final, config);
        if (sub.status == DecodeStatus::need_more) return sub;
        if (sub.status == DecodeStatus::reply || sub.used == 1)
            return key_result(kKeyUnknown, 1 + sub.used);
        // The sequence's code with Alt added: of the sequences, only a plain
        // function key has an Alt code.
        const KeyCode c = sub.code;
        for (int n = 1; n <= 10; ++n)
            if (c == function_key_code(n, KeyMod::plain))
                return key_result(function_key_code(n, KeyMod::alt), 1 + sub.used);
        return key_result(kKeyUnknown, 1 + sub.used);
    }
    Key k = unknown();
    DecodeResult r = decode_plain(data + 1, len - 1, final, config, k);
    if (r.status == DecodeStatus::need_more) return r;
    if (k.kind == Key::Kind::letter && (k.mods & kModAlt) == 0) {
        k.mods |= kModAlt;
    } else if (k.kind == Key::Kind::printable) {
        k.mods |= kModAlt;
    } else {
        k = unknown();  // Alt with Enter, Esc, Backspace, a Ctrl letter or a meta byte
    }
    return key_result(to_pc(k), 1 + r.used);
}

DecodeResult decode_builtin(const std::uint8_t* data, std::size_t len, bool final,
                            const DecoderConfig& config) {
    if (data[0] != kEsc) {
        Key k = unknown();
        DecodeResult r = decode_plain(data, len, final, config, k);
        if (r.status == DecodeStatus::need_more) return r;
        return key_result(to_pc(k), r.used);
    }
    if (len == 1) return final ? key_result(kKeyEsc, 1) : need_more();
    if (data[1] == '[') return decode_csi(data, len, final, config);
    if (data[1] == 'O') return decode_ss3(data, len, final);
    return decode_alt_prefixed(data, len, final, config);
}

}  // namespace

DecodeResult decode_key(const std::uint8_t* data, std::size_t len, bool final,
                        const DecoderConfig& config) {
    if (len == 0) return need_more();
    // The terminal's own key strings first, longest match winning; while the
    // bytes so far begin a longer one, wait for more.
    std::size_t best_len = 0;
    KeyCode best_code = kKeyUnknown;
    bool longer_possible = false;
    for (std::size_t i = 0; i < config.term_key_count; ++i) {
        const char* s = config.term_keys[i].bytes;
        const std::size_t n = std::strlen(s);
        if (n == 0) continue;
        if (n <= len) {
            if (std::memcmp(data, s, n) == 0 && n > best_len) {
                best_len = n;
                best_code = config.term_keys[i].code;
            }
        } else if (std::memcmp(data, s, len) == 0) {
            longer_possible = true;
        }
    }
    if (longer_possible && !final && best_len > 0) return need_more();
    if (best_len > 0) return key_result(best_code, best_len);
    return decode_builtin(data, len, final, config);
}

}  // namespace vz
