// The key decoder: bytes a terminal sends in, PC keyboard codes out.
#include "console/keys/decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vz {
namespace {

// The terminal setups the tables below decode under; config() turns each one into decoder flags.
// kXterm is the baseline, and each of the others differs from it in exactly one flag.
enum Cfg { kXterm, kLinuxRxvt, kProtocol, kLatin };

DecoderConfig config(Cfg c) {
    DecoderConfig d;
    // This decides what the same bytes mean: ESC [ 23 ~ is kKeyF11 under kXterm but Shift F1,
    // 0x5400, under kLinuxRxvt.
    d.f11_f20_are_shift = c == kLinuxRxvt;
    // With this set, a raw tab or backspace byte means the key of that name. Without it they read
    // as Ctrl i (0x1709) and Ctrl h (0x2308). CR is Enter either way.
    d.disambiguated = c == kProtocol;
    // Only kLatin takes a lone high byte as Alt plus a letter: 0xE1 is 'a' (0x61) with the 8th bit
    // set. In UTF-8 the same idea needs two bytes: C3 BA is U+00FA, which is 'z' (0x7A) with that
    // bit, so Alt z.
    d.utf8 = c != kLatin;
    return d;
}

// A true final says no more bytes are coming, so an unfinished sequence must be decided now; false
// lets the decoder answer need_more. The config is built afresh on each call, so cases share no
// settings.
DecodeResult decode(const std::string& s, Cfg c, bool final = true) {
    return decode_key(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), final, config(c));
}

struct KeyCase {
    const char* name;
    std::string bytes;
    Cfg cfg;
    // Table keys hold the PC scan code in the high byte and the character in the low byte: 0x1E41
    // is scan code 1E with 'A'. Function keys and Alt combinations have a zero low byte, as in
    // 0x3B00 for F1.
    KeyCode code;
};

TEST(KeyDecoder, EachTerminalFamilyAndForm) {
    // The modifier parameter is one more than a bit mask, with Shift 1, Alt 2, Ctrl 4 and Caps
    // Lock 64. So 65 is Caps Lock alone and gives 'A' (0x41), while 66 adds Shift, which cancels
    // it and gives 'a' (0x61). The literal for Alt 5 is split because a hex escape would otherwise
    // swallow the digit.
    const KeyCase cases[] = {
        // xterm and its followers
        {"xterm F1", "\x1bOP", kXterm, 0x3B00},
        {"xterm F4", "\x1bOS", kXterm, 0x3E00},
        {"xterm Shift F1", "\x1b[1;2P", kXterm, 0x5400},
        {"xterm Ctrl F3", "\x1b[1;5R", kXterm, 0x6000},
        {"xterm Alt F2", "\x1b[1;3Q", kXterm, 0x6900},
        {"xterm F5", "\x1b[15~", kXterm, 0x3F00},
        {"xterm F10", "\x1b[21~", kXterm, 0x4400},
        {"xterm Shift F10", "\x1b[21;2~", kXterm, 0x5D00},
        {"xterm Ctrl F5", "\x1b[15;5~", kXterm, 0x6200},
        {"xterm Alt F8", "\x1b[19;3~", kXterm, 0x6F00},
        {"SS3 with modifier, Shift F2", "\x1bO2Q", kXterm, 0x5500},
        {"xterm F11 is no table key", "\x1b[23~", kXterm, kKeyF11},
        {"xterm Ctrl+Shift F1 is no table key", "\x1b[1;6P", kXterm, kKeyUnknown},
        {"kitty F3", "\x1b[13~", kProtocol, 0x3D00},
        {"CSI P without parameters", "\x1b[P", kProtocol, 0x3B00},
        // Linux console and rxvt
        {"linux F1", "\x1b[[A", kLinuxRxvt, 0x3B00},
        {"linux F5", "\x1b[[E", kLinuxRxvt, 0x3F00},
        {"linux Shift F1", "\x1b[23~", kLinuxRxvt, 0x5400},
        {"linux Shift F2", "\x1b[24~", kLinuxRxvt, 0x5500},
        {"linux Shift F10", "\x1b[34~", kLinuxRxvt, 0x5D00},
        {"rxvt F1", "\x1b[11~", kLinuxRxvt, 0x3B00},
        {"rxvt Ctrl F1", "\x1b[11^", kLinuxRxvt, 0x5E00},
        {"rxvt Ctrl F10", "\x1b[21^", kLinuxRxvt, 0x6700},
        {"rxvt Alt F1", "\x1b\x1b[11~", kLinuxRxvt, 0x6800},
        {"rxvt Shift F11 is Shift twice", "\x1b[23$", kLinuxRxvt, kKeyUnknown},
        {"rxvt Ctrl+Shift F1", "\x1b[23^", kLinuxRxvt, kKeyUnknown},
        // letters
        {"plain q", "q", kXterm, 0x1071},
        {"Shift a", "A", kXterm, 0x1E41},
        {"Ctrl a", "\x01", kXterm, 0x1E01},
        {"Ctrl s", "\x13", kXterm, 0x1F13},
        {"Ctrl z", "\x1a", kXterm, 0x2C1A},
        {"Ctrl j (line feed)", "\n", kXterm, 0x240A},
        {"Alt h by ESC prefix", "\x1bh", kXterm, 0x2300},
        {"Alt with Shift h gives Alt h", "\x1bH", kXterm, 0x2300},
        {"Alt by 8th bit", "\xe1", kLatin, 0x1E00},
        {"Alt by 8th bit in UTF-8", "\xc3\xba", kXterm, 0x2C00},
        {"Ctrl+Alt a is no table key", "\x1b\x01", kXterm, kKeyUnknown},
        // kitty protocol and modifyOtherKeys
        {"kitty Ctrl m", "\x1b[109;5u", kProtocol, 0x320D},
        {"kitty Alt a", "\x1b[97;3u", kProtocol, 0x1E00},
        {"kitty Shift a", "\x1b[97;2u", kProtocol, 0x1E41},
        {"kitty Caps Lock a", "\x1b[97;65u", kProtocol, 0x1E41},
        {"kitty Caps Lock Shift a", "\x1b[97;66u", kProtocol, 0x1E61},
        {"kitty Ctrl Enter", "\x1b[13;5u", kProtocol, kKeyCtrlEnter},
        {"kitty Esc", "\x1b[27u", kProtocol, kKeyEsc},
        {"modifyOtherKeys Ctrl i", "\x1b[27;5;105~", kProtocol, 0x1709},
        {"modifyOtherKeys Ctrl h", "\x1b[27;5;104~", kProtocol, 0x2308},
        {"modifyOtherKeys Shift a as 65", "\x1b[27;2;65~", kProtocol, 0x1E41},
        {"modifyOtherKeys Ctrl Enter", "\x1b[27;5;13~", kProtocol, kKeyCtrlEnter},
        {"modifyOtherKeys Alt 5", "\x1b[27;3;53~", kProtocol, 0x0600},
        // the ambiguous controls
        {"CR is Enter", "\r", kXterm, kKeyEnter},
        {"CR is Enter with a protocol", "\r", kProtocol, kKeyEnter},
        {"Tab without protocol is Ctrl i", "\t", kXterm, 0x1709},
        {"Tab with protocol", "\t", kProtocol, kKeyTab},
        {"BS without protocol is Ctrl h", "\b", kXterm, 0x2308},
        {"BS with protocol", "\b", kProtocol, kKeyBackspace},
        {"DEL is Backspace", "\x7f", kXterm, kKeyBackspace},
        // keys outside the table
        {"lone Esc", "\x1b", kXterm, kKeyEsc},
        {"Up", "\x1b[A", kXterm, kKeyUp},
        {"Up in application mode", "\x1bOA", kXterm, kKeyUp},
        {"digit", "5", kXterm, 0x0635},
        {"Alt digit",
         "\x1b"
         "5",
         kXterm, 0x0600},
        {"punctuation", ";", kXterm, 0x273B},
        {"Ctrl backslash", "\x1c", kXterm, kKeyUnknown},
        {"unknown CSI", "\x1b[99z", kXterm, kKeyUnknown},
        {"a non-PC character", "\xe2\x82\xac", kXterm, kKeyUnknown},
    };
    for (const KeyCase& c : cases) {
        const DecodeResult r = decode(c.bytes, c.cfg);
        EXPECT_EQ(r.status, DecodeStatus::key) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name << std::hex << " got 0x" << r.code;
        // The whole sequence must be consumed, even for an unknown key; any bytes left behind
        // would be decoded next as typed characters.
        EXPECT_EQ(r.used, c.bytes.size()) << c.name;
    }
}

// Each input is decoded twice, first as possibly unfinished and then as final. ESC O, for example,
// waits because a letter may follow to make a function key, and becomes Alt o (0x1800) once
// nothing does.
TEST(KeyDecoder, IncompleteInputWaitsAndThenDecides) {
    const KeyCase cases[] = {
        {"lone ESC is the Esc key", "\x1b", kXterm, kKeyEsc},
        {"CSI cut short", "\x1b[", kXterm, kKeyUnknown},
        {"parameters cut short", "\x1b[1;5", kXterm, kKeyUnknown},
        {"ESC O alone is Alt with O", "\x1bO", kXterm, 0x1800},
        {"UTF-8 cut short", "\xc3", kXterm, kKeyUnknown},
        {"linux prefix cut short", "\x1b[[", kXterm, kKeyUnknown},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.cfg, false).status, DecodeStatus::need_more) << c.name;
        const DecodeResult r = decode(c.bytes, c.cfg, true);
        EXPECT_EQ(r.status, DecodeStatus::key) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.used, c.bytes.size()) << c.name;
    }
}

TEST(KeyDecoder, SequencesAreConsumedWholeAndAlone) {
    struct Case {
        const char* name;
        std::string bytes;
        // How many bytes belong to the first key; the rest must stay for the next call. In the
        // case broken by ESC, only the four bytes ESC [ 1 ; are used, so the following ESC O P can
        // still decode as F1.
        std::size_t used;
        KeyCode code;
    } const cases[] = {
        {"unknown sequence, then a key", "\x1b[99zq", 5, kKeyUnknown},
        {"sequence broken by ESC", "\x1b[1;\x1bOP", 4, kKeyUnknown},
        {"sequence broken by a control", "\x1b[1\x01", 3, kKeyUnknown},
        {"two keys in a row", "\x1bOPq", 3, 0x3B00},
        {"Alt letter, then a letter", "\x1bxq", 2, 0x2D00},
    };
    for (const Case& c : cases) {
        // Passing false for final shows that a finished or broken sequence is reported at once,
        // without waiting for more input.
        const DecodeResult r = decode(c.bytes, kXterm, false);
        EXPECT_EQ(r.status, DecodeStatus::key) << c.name;
        EXPECT_EQ(r.used, c.used) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
    }
    // A runaway sequence ends as one unknown key once it is too long.
    const std::string runaway = "\x1b[" + std::string(kMaxKeySequence, '1');
    // The input has only parameter digits and no final byte, so without a length limit the decoder
    // would keep answering need_more.
    const DecodeResult r = decode(runaway, kXterm, false);
    EXPECT_EQ(r.status, DecodeStatus::key);
    EXPECT_EQ(r.used, kMaxKeySequence);  // cut where it would be cut however it arrived
}

TEST(KeyDecoder, TerminalRepliesAreNeverKeys) {
    struct Case {
        std::string bytes;
        ReplyKind kind;
        // The meaning depends on kind: the flags for kitty_flags, the second parameter for
        // modify_other_keys, and the style number for cursor_style, or -1 when the answer is a
        // refusal or holds no number. For sgr_report it is 1 when the direct colour form 38:2 or
        // 38;2 comes back, and 0 for the indexed 38;5.
        int value;
    } const cases[] = {
        {"\x1b[?1u", ReplyKind::kitty_flags, 1},
        {"\x1b[?0u", ReplyKind::kitty_flags, 0},
        {"\x1b[?62;22c", ReplyKind::device_attributes, 0},
        {"\x1b[?1;2c", ReplyKind::device_attributes, 0},
        {"\x1b[>4;2m", ReplyKind::modify_other_keys, 2},
        {"\x1b[>0;276;0c", ReplyKind::other, 0},
        {"\x1b[I", ReplyKind::other, 0},
        {"\x1b[200~", ReplyKind::paste_begin, 0},
        {"\x1b[201~", ReplyKind::paste_end, 0},
        {"\x1bP1$r0;38:2::1:2:3m\x1b\\", ReplyKind::sgr_report, 1},
        {"\x1bP1$r38;2;1;2;3m\x1b\\", ReplyKind::sgr_report, 1},
        {"\x1bP1$r0;38;5;16m\x1b\\", ReplyKind::sgr_report, 0},
        {"\x1bP0$r\x1b\\", ReplyKind::sgr_report, 0},
        {"\x1bP1$r4 q\x1b\\", ReplyKind::cursor_style, 4},
        {"\x1bP1$r0 q\x1b\\", ReplyKind::cursor_style, 0},
        {"\x1bP0$r q\x1b\\", ReplyKind::cursor_style, -1},
        {"\x1bP1$rx q\x1b\\", ReplyKind::cursor_style, -1},
    };
    for (const Case& c : cases) {
        const DecodeResult r = decode(c.bytes, kXterm, false);
        // Dropping the leading ESC keeps a failure message from starting a control sequence on the
        // terminal that shows it.
        EXPECT_EQ(r.status, DecodeStatus::reply) << c.bytes.substr(1);
        EXPECT_EQ(r.reply, c.kind) << c.bytes.substr(1);
        EXPECT_EQ(r.value, c.value) << c.bytes.substr(1);
        // For the ESC P answers this includes the closing ESC \, which would otherwise be left
        // over as input of its own.
        EXPECT_EQ(r.used, c.bytes.size()) << c.bytes.substr(1);
    }
}

// ESC P is Alt+Shift+P unless a DECRQSS answer follows.
TEST(KeyDecoder, AltShiftPIsNoAnswer) {
    // The two bytes may still be the start of an answer, so only a final call may settle on the
    // key.
    EXPECT_EQ(decode("\x1bP", kXterm, false).status, DecodeStatus::need_more);
    EXPECT_EQ(decode("\x1bP", kXterm, true).code, letter_code('p', KeyMod::alt));
    // An x cannot continue an answer, so the key is decided without final, and the x is left for
    // the next call.
    const DecodeResult r = decode("\x1bPx", kXterm, false);
    EXPECT_EQ(r.code, letter_code('p', KeyMod::alt));
    EXPECT_EQ(r.used, 2u);
    // Once an answer has begun, it waits for its terminator instead of being split into keys.
    EXPECT_EQ(decode("\x1bP1$r0;38:2", kXterm, false).status, DecodeStatus::need_more);
}

TEST(KeyDecoder, TerminalKeyStringsComeFirst) {
    // The first string is a prefix of the second, which forces a choice between the short match
    // and waiting for the long one.
    const TermKeyString keys[] = {{"\x1b[25~", 0x3D00}, {"\x1b[25~x", 0x4000}};
    DecoderConfig d = config(kXterm);
    // The config is given the array and its length separately, so the count has to be kept in step
    // with the entries above.
    d.term_keys = keys;
    d.term_key_count = 2;
    const auto* b = reinterpret_cast<const std::uint8_t*>("\x1b[25~x");
    EXPECT_EQ(decode_key(b, 5, false, d).status,
              DecodeStatus::need_more);  // a longer one may follow
    // With no more input to come, the shorter match wins.
    EXPECT_EQ(decode_key(b, 5, true, d).code, 0x3D00);
    // All six bytes match the longer string, so it is chosen over its prefix and needs no final
    // call.
    EXPECT_EQ(decode_key(b, 6, false, d).code, 0x4000);
}

}  // namespace
}  // namespace vz
