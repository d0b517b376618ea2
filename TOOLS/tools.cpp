#include "TOOLS/tools.h"

#include <cstdio>

#include "platform/dosrt.h"
#include "platform/ports.h"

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
  far_ptr<void> block = dos::heap_alloc(uint16_t(size + 3));
  if (block.is_null()) {
    std::printf("Out of memory\n");
    dos::exit(1);
  }
  uint16_t r = block.off() & 3;
  if (r == 0) return block;
  return far_ptr<void>(block.seg(), uint16_t(block.off() + (4 - r)));
}

void print_buffer(far_ptr<unsigned char> buffer, uint16_t length) {
  for (int16_t j = 0; uint16_t(j) < length; ++j) {
    if (j % 16 == 0) std::printf("\n%3x: ", j);
    std::printf("%02x ", buffer[uint16_t(j)]);
    if (j % 16 == 15) {
      std::printf("   ");
      for (int k = j - 15; k <= j; ++k) {
        unsigned char c = buffer[uint16_t(k)];
        std::printf("%c", (c >= 0x20 && c <= 0x7E) ? c : '.');
      }
    }
  }
  std::printf("\n\n");
}
