#include "TOOLS/tools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TOOLS/hex_rows.h"
#include "platform/console.h"
#include "platform/dosrt.h"
#include "platform/ports.h"
#include "platform/screen_room.h"

using dos::far_ptr;

uint16_t MEM_MAP = 1;
uint16_t TARN_SEG = 0xD800;
uint16_t seg = 0xD800;
uint16_t off = 0x7E00;

void tools_reset() {
  MEM_MAP = 1;
  TARN_SEG = 0xD800;
  seg = 0xD800;
  off = 0x7E00;
}

void write_reg(int T_reg, unsigned char data) {
  if (MEM_MAP == 1)
    dos::pokeb(seg, uint16_t(off + T_reg), data);
  else
    dos::outportb(uint16_t(TARN_SEG + T_reg), data);
}

unsigned char read_reg(int T_reg) {
  if (MEM_MAP == 1) return dos::peekb(seg, uint16_t(off + T_reg));
  return dos::inportb(uint16_t(TARN_SEG + T_reg));
}

void write_long_reg(int reg, uint32_t addr) {
  for (int k = 0; k < 4; ++k)
    write_reg(reg + k, static_cast<unsigned char>((addr >> (8 * k)) & 0xFF));
}

far_ptr<void> my_malloc(uint16_t size) {
  // The three bytes of slack are added in 32 bits: in 16 bits a size of
  // 0xFFFE or 0xFFFF would wrap to a block of one or two bytes.
  far_ptr<void> block = dos::heap_alloc(uint32_t(size) + 3);
  if (block.is_null()) {
    std::printf("Out of memory\n");
    dos::exit(1);
  }
  uint16_t r = block.off() & 3;
  if (r == 0) return block;
  return far_ptr<void>(block.seg(), uint16_t(block.off() + (4 - r)));
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

char* put_hex(char* out, unsigned char v) {
  if (v >= 0x10) *out++ = kHexDigits[v >> 4];
  *out++ = kHexDigits[v & 0xF];
  return out;
}

char* put_hex2(char* out, unsigned char v) {
  out[0] = kHexDigits[v >> 4];
  out[1] = kHexDigits[v & 0xF];
  return out + 2;
}

char* put_text(char* out, const char* text, std::size_t n) {
  std::memcpy(out, text, n);
  return out + n;
}

namespace {

// The row header "\n%3x: " for index j, with j as the signed 16-bit int of the
// dump's loop: from 0x8000 on it is negative and printed as a 32-bit value.
char* put_row_header(char* out, uint16_t j) {
  *out++ = '\n';
  if (j >= 0x8000) return out + std::sprintf(out, "%3x: ", unsigned(int(int16_t(j))));
  int digits = j >= 0x1000 ? 4 : j >= 0x100 ? 3 : j >= 0x10 ? 2 : 1;
  for (int pad = digits; pad < 3; ++pad) *out++ = ' ';
  for (int d = digits - 1; d >= 0; --d) *out++ = kHexDigits[(j >> (4 * d)) & 0xF];
  *out++ = ':';
  *out++ = ' ';
  return out;
}

// One row: the header, the byte pairs and, for a full row, the character
// column. Only a full row gets it, and (as the loop's signed index has it)
// only below index 0x8000.
char* put_row(char* out, uint16_t j, const unsigned char* bytes, unsigned count) {
  out = put_row_header(out, j);
  for (unsigned i = 0; i < count; ++i) {
    out = put_hex2(out, bytes[i]);
    *out++ = ' ';
  }
  if (count == 16 && j < 0x8000) {
    out[0] = out[1] = out[2] = ' ';
    out += 3;
    for (unsigned i = 0; i < 16; ++i)
      *out++ = (bytes[i] >= 0x20 && bytes[i] <= 0x7E) ? char(bytes[i]) : '.';
  }
  return out;
}

}  // namespace

// Rows are formatted into blocks of text, each made where standard output
// keeps what it is to write when the stream has the room (else here, and
// handed over in one call): a printf per byte made the dump cost a hundred
// times the command it shows. Full rows that lie within the segment, nearly
// all of them, come from the tables of hex_rows.
void print_buffer(far_ptr<unsigned char> buffer, uint16_t length) {
  constexpr std::size_t kRowMost = 96;  // "\n" + header (<= 10) + 48 + 3 + 16
  constexpr uint32_t kChunkRows = 128;
  char own[kChunkRows * kRowMost + 2];
  uint32_t start = 0;
  for (bool last = false; !last;) {
    const uint32_t rows_left = (length - start + 15) / 16;
    const uint32_t chunk_rows = std::min(rows_left, kChunkRows);
    last = chunk_rows == rows_left;
    char* const room = dos::screen_room(chunk_rows * kRowMost + (last ? 2 : 0));
    char* const text = room != nullptr ? room : own;
    char* out = text;
    for (uint32_t rows = 0; rows < chunk_rows;) {
      const uint16_t j = uint16_t(start);
      const far_ptr<unsigned char> row = buffer + j;
      const uint32_t full =
          start >= 0x8000 ? 0
                          : std::min<uint32_t>({(length - start) / 16, (0x8000 - start) / 16,
                                                (0x10000u - row.off()) / 16, chunk_rows - rows});
      if (full > 0) {
        out = hex_rows::put_full_rows(out, row.host(), j, unsigned(full));
        rows += full;
        start += 16 * full;
      } else {
        // The row's bytes; index arithmetic stays inside the 64 KiB segment,
        // as a far pointer's does, so a row that crosses its end wraps.
        const unsigned count = std::min<uint32_t>(16, length - start);
        unsigned char bytes[16];
        for (unsigned i = 0; i < count; ++i) bytes[i] = row[i];
        out = put_row(out, j, bytes, count);
        ++rows;
        start += 16;
      }
    }
    if (last) {
      *out++ = '\n';
      *out++ = '\n';
    }
    if (room != nullptr)
      dos::screen_advance(out);
    else
      dos::console_write(own, std::size_t(out - own));
  }
}
