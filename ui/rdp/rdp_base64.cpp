/*
 * Turns Base64 text into bytes through a lookup table built at compile time. No error is reported;
 * text without usable characters gives an empty string.
 */
#include "ui/rdp/rdp_base64.h"

#include <array>
#include <cstdint>

namespace zel::rdp {

namespace {

// 0-63 for the alphabet, 64 for "=", 255 for everything else.
constexpr std::array<std::uint8_t, 256> decodeTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t)
        v = 255;
    for (int i = 0; i < 26; ++i) {
        t[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(i);
        t[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(52 + i);
    t[static_cast<std::size_t>('+')] = 62;
    t[static_cast<std::size_t>('/')] = 63;
    t[static_cast<std::size_t>('=')] = 64;
    return t;
}

constexpr std::array<std::uint8_t, 256> kTable = decodeTable();

} // namespace

std::string base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        // A plain char may be negative, which would index outside the table.
        const std::uint8_t v = kTable[static_cast<unsigned char>(ch)];
        if (v == 64) break;
        if (v == 255) continue;
        // At most 6 bits are left over from before, so 24 are ample. For "TW" the values 19 and 22
        // give 1238 with 12 bits; shifting right by 4 emits 77, "M", and 4 bits remain.
        acc = ((acc << 6) | v) & 0xFFFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFFu);
        }
    }
    return out;
}

} // namespace zel::rdp
