#include "platform/realmode.h"

#include <cstdio>
#include <cstdlib>

namespace dos {
namespace {

// Statics sit at the bottom of DS; the heap follows them; the stack region
// is the top kStackSize bytes below kStackTop.
struct DataSegment {
  uint16_t statics_end = 0x0000;
  uint32_t heap_next = 0;  // 0 until the first allocation
  uint32_t heap_limit = 0xFFFFFFFF;
  uint32_t heap_used = 0;
  uint16_t sp = kStackTop;
};

DataSegment& ds() {
  static DataSegment d;
  return d;
}

constexpr uint16_t kHeapEnd = kStackTop - kStackSize;

}  // namespace

FarText far_text(uint16_t seg, uint16_t off) {
  FarText t;
  std::snprintf(t.text, sizeof t.text, "%04X:%04X", seg, off);
  return t;
}

uint16_t place_static(std::size_t bytes, std::size_t align) {
  DataSegment& d = ds();
  uint32_t off = (uint32_t(d.statics_end) + align - 1) / align * align;
  if (off + bytes > kHeapEnd || d.heap_next != 0) {
    std::fprintf(stderr, "vyxdiag: data segment full\n");
    std::abort();
  }
  d.statics_end = uint16_t(off + bytes);
  return uint16_t(off);
}

far_ptr<void> heap_alloc(uint32_t bytes) {
  DataSegment& d = ds();
  if (d.heap_next == 0) d.heap_next = (d.statics_end + 1u) & ~1u;
  // Each block is preceded by a 2-byte size word, as a small-model heap does,
  // so block offsets are even but not always multiples of 4.
  uint32_t block = d.heap_next + 2;
  uint32_t end = block + bytes;
  if (bytes == 0 || end > kHeapEnd || d.heap_used + bytes > d.heap_limit) return {};
  d.heap_next = (end + 1) & ~1u;
  d.heap_used += bytes;
  return far_ptr<void>(kDataSegment, uint16_t(block));
}

void heap_reset() {
  DataSegment& d = ds();
  d.heap_next = 0;
  d.heap_used = 0;
  d.heap_limit = 0xFFFFFFFF;
}

void heap_set_limit(uint32_t bytes) {
  ds().heap_limit = bytes;
}

void heap_place_next(uint16_t off) {
  ds().heap_next = uint16_t(off - 2);
}

uint16_t stack_push(std::size_t bytes) {
  DataSegment& d = ds();
  uint32_t size = (bytes + 1) & ~std::size_t(1);
  if (size > uint32_t(d.sp - kHeapEnd)) {
    std::fprintf(stderr, "vyxdiag: stack overflow\n");
    std::abort();
  }
  d.sp = uint16_t(d.sp - size);
  return d.sp;
}

void stack_pop(uint16_t off, std::size_t bytes) {
  DataSegment& d = ds();
  uint32_t size = (bytes + 1) & ~std::size_t(1);
  if (off != d.sp) {
    std::fprintf(stderr, "vyxdiag: stack released out of order\n");
    std::abort();
  }
  d.sp = uint16_t(d.sp + size);
}

}  // namespace dos
