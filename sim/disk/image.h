// The medium behind a disk: a byte range that can be read, written and
// zeroed. A disk uses only this interface, so tests can put a disk on memory
// or on an image that fails on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
  // `n` bytes at `offset`; returns how many of them, from the first on, are
  // in the file, so that they survive the end of this program: `n`, or fewer
  // when the host failed (a full filesystem, an I/O error).
  virtual std::size_t write(uint64_t offset, const void* src, std::size_t n) = 0;
  // The whole medium reads as zeros afterwards, without writing every byte
  // where the host allows that.
  virtual bool zero_all() = 0;
  virtual const ImageStats& stats() const = 0;
};

// An image in memory holding every byte, for tests that look at the medium.
class MemoryImage : public Image {
 public:
  explicit MemoryImage(uint64_t size, bool writable = true) : bytes_(size), writable_(writable) {}
  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  bool read(uint64_t offset, void* dst, std::size_t n) override;
  std::size_t write(uint64_t offset, const void* src, std::size_t n) override;
  bool zero_all() override;
  const ImageStats& stats() const override { return stats_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_;
  ImageStats stats_;
};

// An image in memory that holds only what was written, for scratch disks:
// a page is allocated on its first write, a page never written reads as
// zeros, so memory follows the blocks written, not the size. A write the
// host has no memory for fails like a write to a full filesystem.
class SparseImage : public Image {
 public:
  // The page for a disk of `block`-byte blocks: the block itself, or as
  // many blocks as make 512 bytes at least (a page per byte would cost far
  // more in bookkeeping than in data), so a scattered one-block write holds
  // little more than its block.
  static constexpr std::size_t page_for_block(std::size_t block) {
    return block == 0 ? 512 : (512 + block - 1) / block * block;
  }
  explicit SparseImage(uint64_t size, bool writable = true, std::size_t page_bytes = 512)
      : size_(size), writable_(writable), page_(page_bytes == 0 ? 512 : page_bytes) {}
  std::size_t page_bytes() const { return page_; }
  uint64_t size() const override { return size_; }
  bool writable() const override { return writable_; }
  bool read(uint64_t offset, void* dst, std::size_t n) override;
  std::size_t write(uint64_t offset, const void* src, std::size_t n) override;
  bool zero_all() override;
  const ImageStats& stats() const override { return stats_; }
  // Bytes of pages held.
  uint64_t held() const { return uint64_t(pages_.size()) * page_; }

 private:
  uint64_t size_;
  bool writable_;
  std::size_t page_;
  std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> pages_;  // by page number
  ImageStats stats_;
};

struct FileImageRequest {
  std::string path;
  uint64_t create_size = 0;  // size of a new image when the file is missing
  bool readonly = false;
  bool mapped = true;  // reads through a mapping where the host gives one; else pread
};

// Opens (or creates, sparse) and locks an image file. On failure returns
// nullptr and one line naming the image in `error`.
std::unique_ptr<Image> open_file_image(const FileImageRequest& request, std::string& error);

}  // namespace sim::disk
