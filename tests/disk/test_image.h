// Images for tests: memory that fails on demand and notes any access outside
// the medium.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/disk/disk.h"
#include "sim/disk/image.h"

namespace disk_test {

class TestImage : public sim::disk::MemoryImage {
 public:
  explicit TestImage(uint64_t size) : MemoryImage(size) {}
  // Host failures for accesses that touch [fail_from, fail_to).
  uint64_t fail_from = UINT64_MAX, fail_to = UINT64_MAX;
  bool fail_reads = false, fail_writes = false, fail_zero = false;
  bool out_of_range = false;  // some access reached past the medium

  bool read(uint64_t offset, void* dst, std::size_t n) override {
    note(offset, n);
    if (fail_reads && hits(offset, n)) return false;
    return MemoryImage::read(offset, dst, n);
  }
  // A failing write stores what comes before the failing range, as a host
  // write cut short does.
  std::size_t write(uint64_t offset, const void* src, std::size_t n) override {
    note(offset, n);
    if (fail_writes && hits(offset, n)) {
      std::size_t before = offset < fail_from ? std::size_t(fail_from - offset) : 0;
      return MemoryImage::write(offset, src, before) == before ? before : 0;
    }
    return MemoryImage::write(offset, src, n);
  }
  bool zero_all() override { return !fail_zero && MemoryImage::zero_all(); }

 private:
  bool hits(uint64_t offset, std::size_t n) const {
    return offset < fail_to && offset + n > fail_from;
  }
  void note(uint64_t offset, std::size_t n) {
    if (offset > size() || n > size() - offset) out_of_range = true;
  }
};

// A disk on a TestImage of `size` bytes; `image` is left pointing at it.
inline std::unique_ptr<sim::disk::Disk> test_disk(const sim::disk::DiskOptions& o, uint64_t size,
                                                  TestImage** image = nullptr) {
  auto owned = std::make_unique<TestImage>(size);
  if (image) *image = owned.get();
  std::string error;
  return sim::disk::make_disk(o, std::move(owned), error);
}

}  // namespace disk_test
