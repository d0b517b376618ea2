// Host cost of the disk's image work, each beside its floor: a READ through
// the image's mapping beside one with pread, FORMAT UNIT of a large image
// beside punching the same hole by hand, creating one beside a bare
// ftruncate. Images live in a mkdtemp directory that is removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_main.h"
#include "initiator.h"
#include "sim/disk/disk.h"

namespace {

using namespace sim::disk;

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/vyx-disk-bench-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string path;
};

std::unique_ptr<Disk> file_disk(const std::string& path, uint64_t size, std::string& error,
                                bool mapped = true) {
  DiskOptions o;
  o.image = path;
  o.size = size;
  o.unit_attention = false;
  auto image = open_file_image({o.image, o.size, o.readonly, mapped}, error);
  if (!image) return nullptr;
  return make_disk(o, std::move(image), error);
}

double allocated_bytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? double(st.st_blocks) * 512 : -1;
}

// A 10-block READ(6) from an image file, read through its mapping (arg 1)
// or with pread (arg 0): host read calls per command.
void BM_Read10Blocks(benchmark::State& state) {
  TempDir dir;
  std::string error;
  auto d = file_disk(dir.path + "/read.img", 64 << 20, error, state.range(0) != 0);
  if (!d) return state.SkipWithError(error.c_str());
  disk_test::Exchange fill;
  fill.cdb = disk_test::cdb6(0x0A, 1000, 10);
  fill.data_out = vyx_bench::random_bytes(5120);
  uint64_t now = disk_test::run(*d, fill, 0).end;
  disk_test::Exchange x;
  x.cdb = disk_test::cdb6(0x08, 1000, 10);
  uint64_t before = image_of(*d)->stats().reads;
  for (auto _ : state) {
    auto r = disk_test::run(*d, x, now);
    now = r.end;
    if (r.data_in.size() != 5120) return state.SkipWithError("short read");
    benchmark::DoNotOptimize(r.data_in.data());
  }
  state.counters["host_reads_per_read"] =
      double(image_of(*d)->stats().reads - before) / double(state.iterations());
}
BENCHMARK(BM_Read10Blocks)->ArgName("mapped")->Arg(1)->Arg(0);

// FORMAT UNIT of a 4 GiB image holding data: host time, and what is left
// allocated afterwards.
void BM_Format4GiB(benchmark::State& state) {
  TempDir dir;
  std::string error, path = dir.path + "/format.img";
  auto d = file_disk(path, 4ull << 30, error);
  if (!d) return state.SkipWithError(error.c_str());
  disk_test::Exchange fill;
  fill.cdb = disk_test::cdb10(0x2A, 1 << 20, 64);
  fill.data_out = vyx_bench::random_bytes(64 * 512);
  disk_test::Exchange format;
  format.cdb = disk_test::cdb6(0x04, 0, 0);
  uint64_t now = 0;
  double left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    now = disk_test::run(*d, fill, now).end;
    state.ResumeTiming();
    auto r = disk_test::run(*d, format, now);
    now = r.end;
    if (r.status != kGood) return state.SkipWithError("format failed");
    state.PauseTiming();
    left = allocated_bytes(path);
    state.ResumeTiming();
  }
  state.counters["allocated_after"] = left;
}
BENCHMARK(BM_Format4GiB)->Unit(benchmark::kMillisecond);

// Creating a 4 GiB image: bytes written and allocated.
void BM_Create4GiB(benchmark::State& state) {
  TempDir dir;
  std::string path = dir.path + "/create.img";
  double written = 0, allocated = 0;
  for (auto _ : state) {
    std::string error;
    auto d = file_disk(path, 4ull << 30, error);
    if (!d) return state.SkipWithError(error.c_str());
    state.PauseTiming();
    written += double(image_of(*d)->stats().bytes_written);
    allocated = allocated_bytes(path);
    d.reset();
    ::unlink(path.c_str());
    state.ResumeTiming();
  }
  state.counters["bytes_written"] = written;
  state.counters["allocated"] = allocated;
}
BENCHMARK(BM_Create4GiB)->Unit(benchmark::kMicrosecond);

// The floors: the same data written, then the whole file's blocks let go
// with one hole punched; and a 4 GiB file made with one ftruncate.
void BM_PunchHole4GiB(benchmark::State& state) {
  TempDir dir;
  const std::string path = dir.path + "/hole.img";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0 || ::ftruncate(fd, off_t(4ull << 30)) != 0) return state.SkipWithError("no file");
  const auto bytes = vyx_bench::random_bytes(64 * 512);
  for (auto _ : state) {
    state.PauseTiming();
    if (::pwrite(fd, bytes.data(), bytes.size(), off_t(1) << 29) != ssize_t(bytes.size()))
      return state.SkipWithError("write failed");
    state.ResumeTiming();
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(4ull << 30)) != 0)
      return state.SkipWithError("no hole punching here");
  }
  ::close(fd);
}
BENCHMARK(BM_PunchHole4GiB)->Unit(benchmark::kMillisecond);

void BM_Truncate4GiB(benchmark::State& state) {
  TempDir dir;
  const std::string path = dir.path + "/bare.img";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t(4ull << 30)) != 0) return state.SkipWithError("no file");
    ::close(fd);
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Truncate4GiB)->Unit(benchmark::kMicrosecond);

const vyx_bench::Ratio mapped("READ through the mapping / with pread", "BM_Read10Blocks/mapped:1",
                              "BM_Read10Blocks/mapped:0");
const vyx_bench::Ratio format("FORMAT UNIT of 4 GiB / one hole punched", "BM_Format4GiB",
                              "BM_PunchHole4GiB");
const vyx_bench::Ratio create("creating a 4 GiB image / one ftruncate", "BM_Create4GiB",
                              "BM_Truncate4GiB");

}  // namespace
