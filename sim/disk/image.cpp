#include "sim/disk/image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "sim/disk/guarded_copy.h"

namespace sim::disk {

bool MemoryImage::read(uint64_t offset, void* dst, std::size_t n) {
  ++stats_.reads;
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  std::memcpy(dst, bytes_.data() + offset, n);
  return true;
}

std::size_t MemoryImage::write(uint64_t offset, const void* src, std::size_t n) {
  ++stats_.writes;
  if (!writable_ || offset > bytes_.size() || n > bytes_.size() - offset) return 0;
  std::memcpy(bytes_.data() + offset, src, n);
  stats_.bytes_written += n;
  return n;
}

bool MemoryImage::zero_all() {
  if (!writable_) return false;
  std::fill(bytes_.begin(), bytes_.end(), 0);
  return true;
}

bool SparseImage::read(uint64_t offset, void* dst, std::size_t n) {
  ++stats_.reads;
  if (offset > size_ || n > size_ - offset) return false;
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    uint64_t page = offset / page_;
    std::size_t in_page = std::size_t(offset % page_);
    std::size_t k = std::min(n, page_ - in_page);
    auto it = pages_.find(page);
    if (it == pages_.end())
      std::memset(out, 0, k);
    else
      std::memcpy(out, it->second.get() + in_page, k);
    out += k;
    offset += k;
    n -= k;
  }
  return true;
}

std::size_t SparseImage::write(uint64_t offset, const void* src, std::size_t n) {
  ++stats_.writes;
  if (!writable_ || offset > size_ || n > size_ - offset) return 0;
  const auto* in = static_cast<const uint8_t*>(src);
  std::size_t done = 0;
  while (done < n) {
    uint64_t at = offset + done;
    uint64_t page = at / page_;
    std::size_t in_page = std::size_t(at % page_);
    std::size_t k = std::min(n - done, page_ - in_page);
    std::unique_ptr<uint8_t[]>& p = pages_[page];
    if (!p) {
      p.reset(new (std::nothrow) uint8_t[page_]());
      if (!p) {
        pages_.erase(page);
        break;  // out of memory: the rest is not written
      }
    }
    std::memcpy(p.get() + in_page, in + done, k);
    done += k;
  }
  stats_.bytes_written += done;
  return done;
}

bool SparseImage::zero_all() {
  if (!writable_) return false;
  pages_.clear();
  return true;
}

namespace {

// Image files this process has open, so that a lock refused by one of them
// is told apart from one another program holds.
using FileId = std::pair<dev_t, ino_t>;
std::set<FileId>& open_here() {
  static std::set<FileId> files;
  return files;
}

// An image file, written with pwrite. The page cache holds a write once
// pwrite returns, which is enough for it to outlive this process; forcing it
// to the device on every WRITE would cost more than it protects in a
// simulator.
//
// Reads come from a shared read-only mapping of the file where the host
// gives one (else pread): it shows the same page cache that pwrite, hole
// punching and other programs change, and saves a system call per command.
// A page the file no longer has (truncated) or cannot read (I/O error)
// faults; guarded_copy turns that into a failed read, as pread reports it.
// The kernel's one exception, the page that holds the file's end, whose rest
// reads as zeros after a truncation to a size that is not a whole number of
// pages, is checked after each copy (within_file).
class FileImage : public Image {
 public:
  FileImage(int fd, FileId id, uint64_t size, bool writable, bool mapped)
      : fd_(fd), id_(id), size_(size), writable_(writable) {
    open_here().insert(id_);
    if (mapped && size_ > 0 && size_ <= SIZE_MAX) {
      void* p = ::mmap(nullptr, std::size_t(size_), PROT_READ, MAP_SHARED, fd_, 0);
      if (p != MAP_FAILED) map_ = static_cast<const uint8_t*>(p);
    }
  }
  ~FileImage() override {
    if (map_ != nullptr) ::munmap(const_cast<uint8_t*>(map_), std::size_t(size_));
    open_here().erase(id_);
    ::close(fd_);
  }
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  uint64_t size() const override { return size_; }
  bool writable() const override { return writable_; }
  const ImageStats& stats() const override { return stats_; }

  bool read(uint64_t offset, void* dst, std::size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    if (map_ != nullptr) {
      ++stats_.reads;
      return guarded_copy(dst, map_ + offset, n) && within_file(offset + n);
    }
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
      ++stats_.reads;
      ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file shrank under us
      p += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  std::size_t write(uint64_t offset, const void* src, std::size_t n) override {
    if (!writable_ || offset > size_ || n > size_ - offset) return 0;
    auto* p = static_cast<const uint8_t*>(src);
    std::size_t done = 0;
    while (done < n) {
      ++stats_.writes;
      ssize_t put = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;  // a full filesystem, an I/O error
      done += static_cast<std::size_t>(put);
      stats_.bytes_written += static_cast<uint64_t>(put);
    }
    return done;
  }

  // Whether the file still holds every byte before `end`, after a copy
  // from the mapping that did not fault. Only the page holding the file's
  // end reads without a fault past it, so the page after the copy's last
  // one tells: it can be read only while the file goes on past the copy.
  // Where that page lies beyond the mapping, or faults, the file's size says.
  bool within_file(uint64_t end) const {
    static const uint64_t kPage = uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t next_page = ((end - 1) / kPage + 1) * kPage;
    uint8_t probe;
    if (end > 0 && next_page < size_ && guarded_copy(&probe, map_ + next_page, 1)) return true;
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && uint64_t(st.st_size) >= end;
  }

  bool zero_all() override {
    if (!writable_) return false;
    if (size_ == 0) return true;
#ifdef FALLOC_FL_PUNCH_HOLE
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                    static_cast<off_t>(size_)) == 0)
      return true;
#endif
    // No hole punching here: drop the contents and grow the file back sparse.
    return ::ftruncate(fd_, 0) == 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0;
  }

 private:
  int fd_;
  FileId id_;
  uint64_t size_;
  bool writable_;
  const uint8_t* map_ = nullptr;
  ImageStats stats_;
};

std::string failure(const std::string& path, const char* what, int err) {
  return "image " + path + ": " + what + ": " + std::strerror(err);
}

}  // namespace

std::unique_ptr<Image> open_file_image(const FileImageRequest& request, std::string& error) {
  const std::string& path = request.path;
  bool created = false;
  int fd = -1;
  // Non-blocking, so that a FIFO (or a device) named as an image is refused
  // below instead of waiting for a writer at open.
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (request.readonly) {
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
  } else {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0644);
    if (fd >= 0) {
      created = true;
    } else if (errno == EEXIST) {
      fd = ::open(path.c_str(), O_RDWR | kFlags);
    }
  }
  if (fd < 0) {
    error = failure(path, "cannot open", errno);
    return nullptr;
  }
  auto refuse = [&](std::string why) {
    ::close(fd);
    if (created) ::unlink(path.c_str());
    error = std::move(why);
    return nullptr;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(failure(path, "cannot read its size", errno));
  if (!S_ISREG(st.st_mode)) return refuse("image " + path + " is not a regular file");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A writer takes the image for itself; read-only users may share it with
  // each other but not with a writer. flock, unlike fcntl locks, also keeps
  // two disks of this same process off one image.
  if (::flock(fd, (request.readonly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int err = errno;
    if (err != EWOULDBLOCK) return refuse(failure(path, "cannot lock", err));
    if (open_here().contains({st.st_dev, st.st_ino}))
      return refuse("image " + path +
                    " is the image of another target too; targets share an image only "
                    "when all of them are readonly");
    return refuse("image " + path + " is in use by another program");
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (created) {
    // Sparse: the size is set, no byte is written.
    if (::ftruncate(fd, static_cast<off_t>(request.create_size)) != 0)
      return refuse(failure(path, "cannot create", errno));
    size = request.create_size;
  }
  return std::make_unique<FileImage>(fd, FileId{st.st_dev, st.st_ino}, size, !request.readonly,
                                     request.mapped);
}

}  // namespace sim::disk
