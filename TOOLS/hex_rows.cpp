// The hex dump's full rows, from tables rather than a formatter: the dump
// is most of what a Read costs the host, a few characters per data byte.
#include "TOOLS/hex_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VYX_HEX_ROWS_VECTOR 1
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

#if VYX_HEX_ROWS_VECTOR

// Where each of the 48 pair characters comes from, in three registers of
// sixteen: the two hex digits of byte k (interleaved, as unpacking the high
// and the low digits leaves them) and then a space, given by an index of -1:
// a zero byte, made a space by ORing ' ' into every character, which leaves
// the digits as they are (all of them have that bit set). Characters 0-15
// come from bytes 0-5, 16-31 from bytes 5-10 and 32-47 from bytes 10-15, so
// each register takes the pairs from byte 0, 5 or 8 on.
struct Spread {
  alignas(16) std::array<std::array<int8_t, 16>, 3> index{};
  constexpr Spread() {
    constexpr int kFirstByte[3] = {0, 5, 8};
    for (int c = 0; c < 48; ++c) {
      const int k = c / 3, r = c % 3;
      index[c / 16][c % 16] = r == 2 ? int8_t(-1) : int8_t(2 * (k - kFirstByte[c / 16]) + r);
    }
  }
};
constexpr Spread kSpread;

// The constants of the loop, loaded once.
struct Vectors {
  __m128i digits, nibble, shift, limit, dots, space, spread[3];
};

// A row's header and its text: three registers of pairs and the character
// column.
template <int Width>
[[gnu::always_inline]] __attribute__((target("sse4.1"))) inline char* put_row_text(
    char* out, uint16_t j, __m128i text0, __m128i text1, __m128i text2, __m128i shown) {
  std::memcpy(out, kHeaders.text[j >> 4].data(), 8);
  out += Width;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), text1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), text2);
  std::memcpy(out + 48, "    ", 4);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 51), shown);
  return out + 67;
}

// `rows` full rows whose headers are all `Width` characters wide, so that
// every store lies at a fixed distance from the row's start. Built for the
// SSE4.1 instruction set; inlined into the forms below, each compiled for
// its own.
template <int Width>
[[gnu::always_inline]] __attribute__((target("sse4.1"))) inline char* put_rows(
    char* out, const unsigned char* bytes, uint16_t j, unsigned rows, const Vectors& k) {
  for (unsigned row = 0; row < rows; ++row, bytes += 16, j = uint16_t(j + 16)) {
    // One load gives both columns.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_shuffle_epi8(k.digits, _mm_and_si128(_mm_srli_epi16(v, 4), k.nibble));
    const __m128i low = _mm_shuffle_epi8(k.digits, _mm_and_si128(v, k.nibble));
    const __m128i pairs0 = _mm_unpacklo_epi8(high, low);         // bytes 0-7
    const __m128i pairs1 = _mm_unpackhi_epi8(high, low);         // bytes 8-15
    const __m128i pairs5 = _mm_alignr_epi8(pairs1, pairs0, 10);  // bytes 5-12
    const __m128i text0 = _mm_or_si128(_mm_shuffle_epi8(pairs0, k.spread[0]), k.space);
    const __m128i text1 = _mm_or_si128(_mm_shuffle_epi8(pairs5, k.spread[1]), k.space);
    const __m128i text2 = _mm_or_si128(_mm_shuffle_epi8(pairs1, k.spread[2]), k.space);
    // v + 0x60 as a signed byte is below -33 exactly for 0x20..0x7E.
    const __m128i printable = _mm_cmplt_epi8(_mm_add_epi8(v, k.shift), k.limit);
    const __m128i shown = _mm_blendv_epi8(k.dots, v, printable);
    out = put_row_text<Width>(out, j, text0, text1, text2, shown);
  }
  return out;
}

[[gnu::always_inline]] __attribute__((target("sse4.1"))) inline Vectors constants() {
  Vectors k;
  k.digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigits));
  k.nibble = _mm_set1_epi8(0x0F);
  k.shift = _mm_set1_epi8(0x60);
  k.limit = _mm_set1_epi8(-33);
  k.dots = _mm_set1_epi8('.');
  k.space = _mm_set1_epi8(' ');
  for (int i = 0; i < 3; ++i)
    k.spread[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.index[i].data()));
  return k;
}

// How many of `rows` rows from index j have three-digit headers: those
// below index 0x1000 (the rest have four).
unsigned narrow_rows(uint16_t j, unsigned rows) {
  return j >= 0x1000 ? 0 : std::min(rows, unsigned(0x1000 - j) / 16);
}

[[gnu::always_inline]] __attribute__((target("sse4.1"))) inline char* put_full_rows_vector_form(
    char* out, const unsigned char* bytes, uint16_t j, unsigned rows) {
  const Vectors k = constants();
  const unsigned narrow = narrow_rows(j, rows);
  out = put_rows<6>(out, bytes, j, narrow, k);
  return put_rows<7>(out, bytes + 16 * narrow, uint16_t(j + 16 * narrow), rows - narrow, k);
}

// The same code twice: in the AVX encoding (three operands, so no register
// copies) it takes about a quarter less time than in SSE's.
__attribute__((target("sse4.1"))) char* put_full_rows_sse41(char* out, const unsigned char* bytes,
                                                            uint16_t j, unsigned rows) {
  return put_full_rows_vector_form(out, bytes, j, rows);
}

__attribute__((target("avx"))) char* put_full_rows_avx(char* out, const unsigned char* bytes,
                                                       uint16_t j, unsigned rows) {
  return put_full_rows_vector_form(out, bytes, j, rows);
}

// The same constant in both halves of a 256-bit register.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i both(__m128i x) {
  return _mm256_broadcastsi128_si256(x);
}

// Two rows at a time, one in each half of a 256-bit register: AVX2's byte
// shuffles, unpacks and shifts work on the two halves alike, so the steps
// are those of put_rows, and take about a quarter less time than the AVX
// form's. An odd row left over goes through put_rows.
template <int Width>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline char* put_row_pairs(
    char* out, const unsigned char* bytes, uint16_t j, unsigned rows, const Vectors& one) {
  const __m256i digits = both(one.digits), nibble = both(one.nibble), shift = both(one.shift);
  const __m256i limit = both(one.limit), dots = both(one.dots), space = both(one.space);
  const __m256i spread[3] = {both(one.spread[0]), both(one.spread[1]), both(one.spread[2])};
  for (; rows >= 2; rows -= 2, bytes += 32, j = uint16_t(j + 32)) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high =
        _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, nibble));
    const __m256i pairs0 = _mm256_unpacklo_epi8(high, low);
    const __m256i pairs1 = _mm256_unpackhi_epi8(high, low);
    const __m256i pairs5 = _mm256_alignr_epi8(pairs1, pairs0, 10);
    const __m256i text0 = _mm256_or_si256(_mm256_shuffle_epi8(pairs0, spread[0]), space);
    const __m256i text1 = _mm256_or_si256(_mm256_shuffle_epi8(pairs5, spread[1]), space);
    const __m256i text2 = _mm256_or_si256(_mm256_shuffle_epi8(pairs1, spread[2]), space);
    const __m256i printable = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(v, shift));  // as above
    const __m256i shown = _mm256_blendv_epi8(dots, v, printable);
    out = put_row_text<Width>(out, j, _mm256_castsi256_si128(text0), _mm256_castsi256_si128(text1),
                              _mm256_castsi256_si128(text2), _mm256_castsi256_si128(shown));
    out =
        put_row_text<Width>(out, uint16_t(j + 16), _mm256_extracti128_si256(text0, 1),
                            _mm256_extracti128_si256(text1, 1), _mm256_extracti128_si256(text2, 1),
                            _mm256_extracti128_si256(shown, 1));
  }
  return put_rows<Width>(out, bytes, j, rows, one);
}

__attribute__((target("avx2"))) char* put_full_rows_avx2(char* out, const unsigned char* bytes,
                                                         uint16_t j, unsigned rows) {
  const Vectors k = constants();
  const unsigned narrow = narrow_rows(j, rows);
  out = put_row_pairs<6>(out, bytes, j, narrow, k);
  return put_row_pairs<7>(out, bytes + 16 * narrow, uint16_t(j + 16 * narrow), rows - narrow, k);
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

std::vector<RowsFunction> put_full_rows_vectors() {
  std::vector<RowsFunction> forms;
#if VYX_HEX_ROWS_VECTOR
  if (__builtin_cpu_supports("avx2")) forms.push_back(put_full_rows_avx2);
  if (__builtin_cpu_supports("avx")) forms.push_back(put_full_rows_avx);
  if (__builtin_cpu_supports("sse4.1")) forms.push_back(put_full_rows_sse41);
#endif
  return forms;
}

char* put_full_rows(char* out, const unsigned char* bytes, uint16_t j, unsigned rows) {
  static const RowsFunction f = [] {
    const std::vector<RowsFunction> forms = put_full_rows_vectors();
    return forms.empty() ? put_full_rows_portable : forms.front();
  }();
  return f(out, bytes, j, rows);
}

}  // namespace hex_rows
