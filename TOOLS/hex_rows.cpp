// The hex dump's full rows, from tables rather than a formatter: the dump
// is most of what a Read costs the host, a few characters per data byte.
#include "TOOLS/hex_rows.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VYX_HEX_ROWS_SSSE3 1
#endif

namespace hex_rows {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The row header for index j below 0x8000, which ends in 0 as a multiple of
// 16: "\n", at least three digits, ": ", from a table of every one, stored
// as eight bytes at once (the last one or two overwritten by the row).
struct Headers {
  std::array<std::array<char, 8>, 0x800> text{};
  constexpr Headers() {
    for (unsigned row = 0; row < 0x800; ++row) {
      const unsigned j = row * 16;
      auto& h = text[row];
      h = {'\n', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      const int digits = j >= 0x1000 ? 4 : 3;  // at least three, as "%3x"
      for (int d = 0; d < digits; ++d) {
        const unsigned v = (j >> (4 * (digits - 1 - d))) & 0xF;
        const bool lead = (j >> (4 * (digits - 1 - d))) == 0 && d < digits - 1;
        h[std::size_t(1 + d)] = lead ? ' ' : kDigits[v];
      }
      h[std::size_t(1 + digits)] = ':';
      h[std::size_t(2 + digits)] = ' ';
    }
  }
};
constexpr Headers kHeaders;

[[gnu::always_inline]] inline char* put_header(char* out, uint16_t j) {
  std::memcpy(out, kHeaders.text[j >> 4].data(), 8);
  return out + (j >= 0x1000 ? 7 : 6);
}

// "hh " for every byte value, and the character column's character.
struct Tables {
  std::array<std::array<char, 4>, 256> pair{};
  std::array<char, 256> shown{};
  constexpr Tables() {
    for (int v = 0; v < 256; ++v) {
      pair[v] = {kDigits[v >> 4], kDigits[v & 0xF], ' ', ' '};
      shown[v] = v >= 0x20 && v <= 0x7E ? char(v) : '.';
    }
  }
};
constexpr Tables kTables;

#if VYX_HEX_ROWS_SSSE3

// Where each of the 48 pair characters comes from: the two hex digits of
// byte k interleaved (bytes 0-7 in the first register, 8-15 in the second)
// and a space after each pair. -1 gives a zero byte, ORed into a space.
struct Spread {
  alignas(16) std::array<std::array<int8_t, 16>, 3> first{}, second{}, spaces{};
  constexpr Spread() {
    for (int c = 0; c < 48; ++c) {
      const int k = c / 3, r = c % 3, at = 2 * k + r;
      int8_t& a = first[c / 16][c % 16];
      int8_t& b = second[c / 16][c % 16];
      a = b = -1;
      spaces[c / 16][c % 16] = r == 2 ? ' ' : 0;
      if (r == 2) continue;
      if (at < 16)
        a = int8_t(at);
      else
        b = int8_t(at - 16);
    }
  }
};
constexpr Spread kSpread;

__m128i load(const std::array<int8_t, 16>& v) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v.data()));
}

__attribute__((target("ssse3"))) char* put_full_rows_ssse3(char* out, const unsigned char* bytes,
                                                           uint16_t j, unsigned rows) {
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigits));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // v + 0x60 as a signed byte is below -33 exactly for 0x20..0x7E.
  const __m128i shift = _mm_set1_epi8(0x60);
  const __m128i limit = _mm_set1_epi8(-33);
  const __m128i dots = _mm_set1_epi8('.');
  __m128i first[3], second[3], spaces[3];
  for (int i = 0; i < 3; ++i) {
    first[i] = load(kSpread.first[i]);
    second[i] = load(kSpread.second[i]);
    spaces[i] = load(kSpread.spaces[i]);
  }
  for (unsigned row = 0; row < rows; ++row, bytes += 16, j = uint16_t(j + 16)) {
    out = put_header(out, j);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
    const __m128i pairs0 = _mm_unpacklo_epi8(high, low);
    const __m128i pairs1 = _mm_unpackhi_epi8(high, low);
    // The first 16 characters come from bytes 0-5 alone, the last 16 from
    // bytes 10-15.
    const __m128i text0 = _mm_or_si128(_mm_shuffle_epi8(pairs0, first[0]), spaces[0]);
    const __m128i text1 = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(pairs0, first[1]), _mm_shuffle_epi8(pairs1, second[1])),
        spaces[1]);
    const __m128i text2 = _mm_or_si128(_mm_shuffle_epi8(pairs1, second[2]), spaces[2]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), text1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), text2);
    std::memcpy(out + 48, "    ", 4);
    const __m128i printable = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
    const __m128i shown =
        _mm_or_si128(_mm_and_si128(printable, v), _mm_andnot_si128(printable, dots));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 51), shown);
    out += 67;
  }
  return out;
}

RowsFunction choose() {
  return __builtin_cpu_supports("ssse3") ? put_full_rows_ssse3 : put_full_rows_portable;
}

#else

RowsFunction choose() {
  return put_full_rows_portable;
}

#endif

}  // namespace

char* put_full_rows_portable(char* out, const unsigned char* bytes, uint16_t j, unsigned rows) {
  for (unsigned row = 0; row < rows; ++row, bytes += 16, j = uint16_t(j + 16)) {
    out = put_header(out, j);
    // Four characters a pair, the fourth overwritten by the next pair.
    for (int i = 0; i < 16; ++i) std::memcpy(out + 3 * i, kTables.pair[bytes[i]].data(), 4);
    std::memcpy(out + 48, "   ", 3);
    for (int i = 0; i < 16; ++i) out[51 + i] = kTables.shown[bytes[i]];
    out += 67;
  }
  return out;
}

RowsFunction put_full_rows_vector() {
  const RowsFunction f = choose();
  return f == put_full_rows_portable ? nullptr : f;
}

char* put_full_rows(char* out, const unsigned char* bytes, uint16_t j, unsigned rows) {
  static const RowsFunction f = choose();
  return f(out, bytes, j, rows);
}

}  // namespace hex_rows
