// The gzip stream of the waveform dump (see gzip_stream.h), on zlib where
// the build has it.
#include "app/gzip_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(VYX_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace app {

bool wants_gzip(const std::string& path) {
  return path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
}

#if defined(VYX_HAVE_ZLIB)

namespace {

// The fastest level: the dump is written while the session runs, and on
// waveform text it already saves most of the bytes.
constexpr int kLevel = 1;
constexpr std::size_t kChunk = 64 << 10;

struct Gzip {
  z_stream z{};
  void* sink = nullptr;
  SinkWrite write = nullptr;
  unsigned char out[kChunk];
  char in[kChunk];  // the stream's buffer: given, so that its size holds
};

// Every open stream, so the ones still open at exit are finished then: the
// dump is written up to the program's last moment and never closed before.
std::vector<FILE*>& open_streams() {
  static std::vector<FILE*> streams;
  return streams;
}

// Runs deflate with `flush` until it needs more input (or, finishing, until
// the member is complete), handing each full chunk to the sink.
void pump(Gzip& g, int flush) {
  for (;;) {
    g.z.next_out = g.out;
    g.z.avail_out = sizeof g.out;
    const int status = deflate(&g.z, flush);
    const std::size_t made = sizeof g.out - g.z.avail_out;
    if (made > 0) g.write(g.sink, reinterpret_cast<const char*>(g.out), made);
    if (status == Z_STREAM_END || status == Z_STREAM_ERROR) return;
    if (g.z.avail_out != 0 && (flush == Z_NO_FLUSH || status == Z_BUF_ERROR)) return;
  }
}

ssize_t gzip_write(void* cookie, const char* data, std::size_t size) {
  Gzip& g = *static_cast<Gzip*>(cookie);
  g.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  g.z.avail_in = uInt(size);
  pump(g, Z_NO_FLUSH);
  return ssize_t(size);
}

int gzip_close(void* cookie) {
  std::unique_ptr<Gzip> g(static_cast<Gzip*>(cookie));
  g->z.next_in = nullptr;
  g->z.avail_in = 0;
  pump(*g, Z_FINISH);
  deflateEnd(&g->z);
  return 0;
}

void finish_open_streams() {
  for (FILE* f : open_streams()) std::fclose(f);
  open_streams().clear();
}

}  // namespace

bool gzip_available() {
  return true;
}

FILE* open_gzip_stream(void* sink, SinkWrite write, std::string& error) {
  auto g = std::make_unique<Gzip>();
  g->sink = sink;
  g->write = write;
  // 15 + 16: the largest window, with a gzip header and trailer.
  if (deflateInit2(&g->z, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "cannot set up compression";
    return nullptr;
  }
  cookie_io_functions_t io{};
  io.write = gzip_write;
  io.close = gzip_close;
  FILE* f = fopencookie(g.get(), "w", io);
  if (f == nullptr) {
    error = std::strerror(errno);
    deflateEnd(&g->z);
    return nullptr;
  }
  std::setvbuf(f, g->in, _IOFBF, sizeof g->in);
  g.release();
  if (open_streams().empty()) std::atexit(finish_open_streams);
  open_streams().push_back(f);
  return f;
}

#else

bool gzip_available() {
  return false;
}

FILE* open_gzip_stream(void*, SinkWrite, std::string& error) {
  error = "this build has no zlib, so it writes no compressed dumps";
  return nullptr;
}

#endif

}  // namespace app
