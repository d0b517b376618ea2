// Room in standard output's buffer (see screen_room.h).
#include "platform/screen_room.h"

#include <atomic>
#include <cstdio>

namespace dos {

// The stream's put area is the part of its buffer from _IO_write_ptr to
// _IO_write_end, as the C library's own putc_unlocked reads it: a stream that
// is line-buffered, unbuffered or not writing keeps it empty, so every byte
// it takes goes through the library's checks. A byte-oriented stream only.
// The stream's lock is not taken, as putc_unlocked takes none: the program
// prints from one thread.
char* screen_room(std::size_t least) {
#if defined(__GLIBC__)
  FILE* const s = stdout;
  if (s->_mode > 0 || s->_IO_write_ptr == nullptr || s->_IO_write_end <= s->_IO_write_ptr)
    return nullptr;
  if (std::size_t(s->_IO_write_end - s->_IO_write_ptr) >= least) return s->_IO_write_ptr;
#else
  (void)least;
#endif
  return nullptr;
}

void screen_advance(char* end) {
#if defined(__GLIBC__)
  // A signal that ends the program writes out the stream's buffer up to
  // this pointer (console.cpp): the text must be in place before it moves.
  std::atomic_signal_fence(std::memory_order_release);
  stdout->_IO_write_ptr = end;
#else
  (void)end;
#endif
}

}  // namespace dos
