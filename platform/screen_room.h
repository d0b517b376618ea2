// Text written straight into standard output's own buffer, for output put
// together by hand in bulk (the hex dump): made in place, it is not built in
// a buffer of its own first and then copied into the stream's.
#pragma once

#include <cstddef>

namespace dos {

// Where at least `least` bytes of text can be written at the end of what
// standard output holds, or nullptr where the stream lends no room: when it
// is not fully buffered (a terminal reads it), when its buffer has less
// left, or with a C library whose streams this does not know. Nothing
// written there is output until screen_advance.
char* screen_room(std::size_t least);

// The text from the pointer screen_room gave up to `end` is output, after
// everything the stream held before it.
void screen_advance(char* end);

}  // namespace dos
