// Fuzzes the key decoder with arbitrary byte streams. Decoding all the bytes
// at once and decoding them as the keyboard reader does, one byte at a time,
// must give the same keys: how read() splits the input never matters.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/keys/decoder.hpp"
#include "editors/key_table.hpp"

using namespace vz;

namespace {

struct Event {
    DecodeStatus status;
    KeyCode code;
    std::size_t used;
    bool operator==(const Event& o) const {
        return status == o.status && code == o.code && used == o.used;
    }
};

Event checked(const DecodeResult& r, std::size_t available) {
    if (r.status == DecodeStatus::need_more) std::abort();
    if (r.used == 0 || r.used > available) std::abort();
    if (r.status == DecodeStatus::key) {
        const std::size_t i = lookup_key(r.code);
        if (i < kKeyCount && key_codes[i] != r.code) std::abort();
        if (r.code == kKeyEnter && i != kUnknownKeyIndex) std::abort();
    }
    return {r.status, r.code, r.used};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    DecoderConfig config;
    config.utf8 = data[0] & 1;
    config.disambiguated = data[0] & 2;
    config.f11_f20_are_shift = data[0] & 4;
    static const TermKeyString kKeys[] = {
        {"\x1bOP", 0x3B00}, {"\x1b[25~", 0x5600}, {"\x1b[[A", 0x3B00}};
    if (data[0] & 8) {
        config.term_keys = kKeys;
        config.term_key_count = 3;
    }
    ++data;
    --size;

    std::vector<Event> whole;
    for (std::size_t pos = 0; pos < size;) {
        DecodeResult r = decode_key(data + pos, size - pos, false, config);
        if (r.status == DecodeStatus::need_more)
            r = decode_key(data + pos, size - pos, true, config);
        whole.push_back(checked(r, size - pos));
        pos += r.used;
    }

    std::vector<Event> split;
    std::size_t start = 0, have = 0;  // the pending bytes: data[start, start + have)
    while (start < size) {
        if (have == 0) have = 1;
        DecodeResult r = decode_key(data + start, have, false, config);
        if (r.status == DecodeStatus::need_more) {
            if (start + have < size) {
                ++have;
                continue;
            }
            r = decode_key(data + start, have, true, config);  // input ended
        }
        split.push_back(checked(r, have));
        start += r.used;
        have -= r.used;
    }
    if (whole.size() != split.size()) std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (!(whole[i] == split[i])) std::abort();
    return 0;
}
