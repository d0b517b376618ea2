// The medium behind a disk: a byte range that can be read, written and
// zeroed. A disk uses only this interface, so tests can put a disk on memory
// or on an image that fails on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::disk {

// Host calls an image made, for benchmarks and tests.
struct ImageStats {
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t bytes_written = 0;
};

class Image {
 public:
  virtual ~Image() = default;
  // Size in bytes.
  virtual uint64_t size() const = 0;
  virtual bool writable() const = 0;
  // Exactly `n` bytes at `offset` (within size()); false when the host failed.
  virtual bool read(uint64_t offset, void* dst, std::size_t n) = 0;
  // Exactly `n` bytes at `offset`; when it returns true the data is in the
  // file, so it survives the end of this program.
  virtual bool write(uint64_t offset, const void* src, std::size_t n) = 0;
  // The whole medium reads as zeros afterwards, without writing every byte
  // where the host allows that.
  virtual bool zero_all() = 0;
  virtual const ImageStats& stats() const = 0;
};

// An image in memory, for tests and scratch disks.
class MemoryImage : public Image {
 public:
  explicit MemoryImage(uint64_t size, bool writable = true) : bytes_(size), writable_(writable) {}
  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  bool read(uint64_t offset, void* dst, std::size_t n) override;
  bool write(uint64_t offset, const void* src, std::size_t n) override;
  bool zero_all() override;
  const ImageStats& stats() const override { return stats_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_;
  ImageStats stats_;
};

struct FileImageRequest {
  std::string path;
  uint64_t create_size = 0;  // size of a new image when the file is missing
  bool readonly = false;
};

// Opens (or creates, sparse) and locks an image file. On failure returns
// nullptr and one line naming the image in `error`.
std::unique_ptr<Image> open_file_image(const FileImageRequest& request, std::string& error);

}  // namespace sim::disk
