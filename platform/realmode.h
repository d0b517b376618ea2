// Real-mode memory of the simulated PC: the 1 MiB + 64 KiB address space the
// program and the controller's DMA share, far pointers into it, the fixed
// placement of the program's statics, the run-time heap and a stack region for
// locals whose addresses are handed to the controller.
//
// Map (physical):
//   0x00000-0x004FF  interrupt vectors, BIOS data (reserved)
//   0x01000-0x10FFF  the program's data segment DS = 0x0100:
//                      statics from DS:0x0000 upwards in construction order,
//                      the near heap after them, the stack below DS:0xFFFF
//   up to 0x9FFFF    conventional memory
//   0xA0000-0xFFFFF  adapter space (device windows are decoded there)
//   0x100000-0x10FFEF  RAM above 1 MiB, reachable with segment 0xFFFF
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace dos {

constexpr uint32_t kMemSize = 0x10FFF0;    // last byte is 0x10FFEF
constexpr uint16_t kDataSegment = 0x0100;  // DS of the program
constexpr uint16_t kStackTop = 0xFFF0;     // initial SP (offset in DS)
constexpr uint16_t kStackSize = 0x1000;    // bytes reserved for the stack region

// The host bytes of the whole address space (kMemSize plus a few bytes of
// padding so a multi-byte access at the very top stays inside the arena).
// Inline: every far pointer access goes through it.
alignas(16) inline uint8_t memory_bytes[kMemSize + 16];
inline uint8_t* memory() {
  return memory_bytes;
}

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
  return uint32_t(seg) * 16u + off;
}

// A segment:offset pair pointing at T in real-mode memory. Index arithmetic
// changes the offset only, in 16 bits, as a far pointer does.
template <class T>
class far_ptr {
 public:
  constexpr far_ptr() = default;
  constexpr far_ptr(uint16_t seg, uint16_t off) : seg_(seg), off_(off) {}

  constexpr uint16_t seg() const { return seg_; }
  constexpr uint16_t off() const { return off_; }
  constexpr uint32_t phys() const { return linear(seg_, off_); }
  constexpr bool is_null() const { return seg_ == 0 && off_ == 0; }
  explicit constexpr operator bool() const { return !is_null(); }

  T* host() const { return reinterpret_cast<T*>(memory() + phys()); }
  std::add_lvalue_reference_t<T> operator*() const { return *host(); }
  T* operator->() const { return host(); }
  std::add_lvalue_reference_t<T> operator[](std::size_t i) const {
    return *reinterpret_cast<T*>(memory() + linear(seg_, uint16_t(off_ + i * sizeof(T))));
  }
  far_ptr operator+(std::ptrdiff_t n) const {
    return far_ptr(seg_, uint16_t(off_ + n * std::ptrdiff_t(sizeof(T))));
  }
  template <class U>
  far_ptr<U> as() const {
    return far_ptr<U>(seg_, off_);
  }
  friend constexpr bool operator==(far_ptr a, far_ptr b) {
    return a.seg_ == b.seg_ && a.off_ == b.off_;
  }

 private:
  uint16_t seg_ = 0;
  uint16_t off_ = 0;
};

// "%p" of a far pointer: SSSS:OOOO, upper-case hex.
struct FarText {
  char text[10];
  const char* c_str() const { return text; }
};
FarText far_text(uint16_t seg, uint16_t off);
template <class T>
FarText far_text(far_ptr<T> p) {
  return far_text(p.seg(), p.off());
}

// --- program statics -------------------------------------------------------

// Reserves `bytes` in the data segment, aligned to `align`, in the order of
// the calls (static construction order, fixed by the link order). Returns the
// offset in DS.
uint16_t place_static(std::size_t bytes, std::size_t align);

// A static array the controller may address. Lives in DS at a fixed place.
template <class T, std::size_t N>
class static_array {
 public:
  static_array() : off_(place_static(sizeof(T) * N, alignof(T))) {
    std::memset(data(), 0, sizeof(T) * N);
  }
  static_array(std::initializer_list<T> init) : static_array() {
    std::size_t i = 0;
    for (const T& v : init) data()[i++] = v;
    std::memcpy(init_, data(), sizeof(init_));
  }
  static_array(const static_array&) = delete;
  static_array& operator=(const static_array&) = delete;

  far_ptr<T> ptr() const { return far_ptr<T>(kDataSegment, off_); }
  operator far_ptr<T>() const { return ptr(); }
  T* data() const { return reinterpret_cast<T*>(memory() + linear(kDataSegment, off_)); }
  T& operator[](std::size_t i) const { return data()[i]; }
  static constexpr std::size_t size() { return N; }
  // Puts the initial contents back (tests run many scenarios in one process).
  void reset() { std::memcpy(data(), init_, sizeof(init_)); }

 private:
  uint16_t off_;
  T init_[N] = {};
};

// --- heap --------------------------------------------------------------------

// The run-time heap (near heap in DS, after the statics). Returns a null
// far pointer when exhausted or when `bytes` cannot fit in the segment at
// all. Blocks are never freed by the program.
far_ptr<void> heap_alloc(uint32_t bytes);
// Test hooks: start the heap afresh; cap the bytes it may hand out; make the
// next block start at a given offset.
void heap_reset();
void heap_set_limit(uint32_t bytes);
void heap_place_next(uint16_t off);

// --- stack region ---------------------------------------------------------

// A local array at a fixed place in the stack region, released when the scope
// ends (strictly LIFO), for locals whose physical address the controller uses.
uint16_t stack_push(std::size_t bytes);
void stack_pop(uint16_t off, std::size_t bytes);

template <class T, std::size_t N>
class local_array {
 public:
  local_array() : off_(stack_push(sizeof(T) * N)) {}
  ~local_array() { stack_pop(off_, sizeof(T) * N); }
  local_array(const local_array&) = delete;
  local_array& operator=(const local_array&) = delete;

  far_ptr<T> ptr() const { return far_ptr<T>(kDataSegment, off_); }
  operator far_ptr<T>() const { return ptr(); }
  T* data() const { return reinterpret_cast<T*>(memory() + linear(kDataSegment, off_)); }
  T& operator[](std::size_t i) const { return data()[i]; }
  static constexpr std::size_t size() { return N; }

 private:
  uint16_t off_;
};

}  // namespace dos
