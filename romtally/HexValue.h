#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace trelvin::romtally {

// A failure that ends the program: the text goes to standard error as it
// stands and the exit code is 1.
class ToolError : public std::exception {
public:
    explicit ToolError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    // The whole text; it may hold a NUL (an illegal NUL character shown).
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace detail {
// Digit values of the upper-cased characters; -1 for every other character.
struct HexTable {
    int8_t value[256];
    constexpr HexTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = static_cast<int8_t>(10 + i);
            value['a' + i] = static_cast<int8_t>(10 + i);  // upper-cased first
        }
    }
};
inline constexpr HexTable kHex{};

// The byte of every pair of characters, indexed by first << 8 | second;
// -1 when either is not a hex digit. Records are read a pair at a time.
struct PairTable {
    int16_t value[65536];
    constexpr PairTable() : value() {
        for (int i = 0; i < 65536; ++i) {
            const int hi = kHex.value[i >> 8], lo = kHex.value[i & 0xFF];
            value[i] = static_cast<int16_t>(hi < 0 || lo < 0 ? -1 : hi << 4 | lo);
        }
    }
};
extern const PairTable kPairs;
}  // namespace detail

// The hexadecimal error: "Illegal character" with the line counter of the
// pass (0 while the command line is read).
[[noreturn]] void ThrowIllegalCharacter(long line, char c);

// Reads a value: upper-cased, every character 0-9 or A-F, accumulated as
// value * 16 + digit with the bits past the 32nd lost. An empty text is 0.
uint32_t ParseHexValue(std::string_view text, long line);

// The hexadecimal error for the first character of text[0], text[1] that is
// not a hex digit.
[[noreturn]] void ThrowIllegalPair(const char* text, long line);

// Two hex digits at text[0], text[1].
inline uint8_t ParseHexByte(const char* text, long line) {
    const int value = detail::kPairs.value[static_cast<unsigned char>(text[0]) << 8 | static_cast<unsigned char>(text[1])];
    if (value < 0) [[unlikely]]
        ThrowIllegalPair(text, line);
    return static_cast<uint8_t>(value);
}

// Eight hex digits at text[0..7] into four bytes, in one go: out holds them
// in memory order. Returns false, with nothing reported, when one of them is
// not a hex digit; the caller then reads the pairs one by one to report the
// first bad one.
inline bool ParseHexBytes4(const char* text, uint32_t& out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    uint64_t x;
    std::memcpy(&x, text, 8);
    if (x & kHigh) return false;
    // High bit of each lane set where lo <= lane <= hi (lanes below 80h).
    auto inRange = [&](uint64_t v, uint64_t lo, uint64_t hi) {
        return ((v | kHigh) - lo * kOnes) & ~(v + (0x7F - hi) * kOnes) & kHigh;
    };
    const uint64_t digit = inRange(x, '0', '9');
    const uint64_t letter = inRange(x | 0x20 * kOnes, 'a', 'f');
    if ((digit | letter) != kHigh) return false;
    const uint64_t nibbles = (x & 0x0F * kOnes) + (letter >> 7) * 9;
    // First digit of each pair (the even lanes) is the high nibble.
    uint64_t bytes = (nibbles & 0x00FF00FF00FF00FFu) << 4 | (nibbles >> 8 & 0x00FF00FF00FF00FFu);
    bytes = (bytes | bytes >> 8) & 0x0000FFFF0000FFFFu;
    bytes = (bytes | bytes >> 16) & 0xFFFFFFFFu;
    out = static_cast<uint32_t>(bytes);
    return true;
#else
    uint8_t four[4];
    for (int i = 0; i < 4; ++i) {
        const int16_t v = detail::kPairs.value[static_cast<unsigned char>(text[2 * i]) << 8 |
                                               static_cast<unsigned char>(text[2 * i + 1])];
        if (v < 0) return false;
        four[i] = static_cast<uint8_t>(v);
    }
    std::memcpy(&out, four, 4);
    return true;
#endif
}

// Sixteen hex digits at text[0..15] into eight bytes at out[0..7], whose sum
// is added to sum. Returns false, with nothing written, when one of them is
// not a hex digit.
inline bool ParseHexBytes8(const char* text, uint8_t* out, unsigned& sum) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Signed compares: characters from 80h up are negative and fail both.
    auto inRange = [](__m128i v, char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    const __m128i digit = inRange(x, '0', '9');
    const __m128i letter = inRange(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'f');
    if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
    const __m128i nibbles =
        _mm_add_epi8(_mm_and_si128(x, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
    // Each 16-bit lane holds a pair, its first digit in the low byte.
    const __m128i values = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nibbles, 4), _mm_set1_epi16(0x00F0)),
                                        _mm_srli_epi16(nibbles, 8));
    const __m128i bytes = _mm_packus_epi16(values, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
    return true;
#else
    uint32_t first, second;
    if (!ParseHexBytes4(text, first) || !ParseHexBytes4(text + 8, second)) return false;
    std::memcpy(out, &first, 4);
    std::memcpy(out + 4, &second, 4);
    const uint32_t lanes = (first & 0x00FF00FFu) + (first >> 8 & 0x00FF00FFu) + (second & 0x00FF00FFu) +
                           (second >> 8 & 0x00FF00FFu);
    sum += (lanes & 0xFFFF) + (lanes >> 16);
    return true;
#endif
}

// Writes byte as two upper-case hex digits at out[0], out[1].
inline void PutHexByte(char* out, uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 0x0F];
}

}  // namespace trelvin::romtally
