// A dump written gzip-compressed: GTKWave opens a .vcd.gz as it opens a
// .vcd, and a waveform dump is mostly repeated text that shrinks many times.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace app {

// Whether this build can compress (it was built with zlib).
bool gzip_available();

// Whether a --vcd name asks for the compressed form (it ends in ".gz").
bool wants_gzip(const std::string& path);

// A stream whose bytes go to `write(sink, ...)` as one gzip member, made
// whole when the stream is closed or the program ends. nullptr with `error`
// when it cannot be set up.
using SinkWrite = ssize_t (*)(void* sink, const char* data, std::size_t size);
FILE* open_gzip_stream(void* sink, SinkWrite write, std::string& error);

}  // namespace app
