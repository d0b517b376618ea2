// A stdio stream into memory, for code that writes to a FILE* (a trace, a
// dump, a listing); text() gives everything written so far.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vyx_test {

class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&buf_, &size_)) {}
  ~MemoryStream() {
    std::fclose(file_);
    std::free(buf_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buf_, size_);
  }

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

}  // namespace vyx_test
