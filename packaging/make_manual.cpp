// Writes the manual page or the bash completion at build time:
//
//   make_manual man|completion FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "packaging/manual.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "completion") != 0)) {
    std::fprintf(stderr, "usage: make_manual man|completion FILE\n");
    return 2;
  }
  // The text is complete before the file is opened, so an exception while building it leaves an
  // existing file as it was.
  const std::string text =
      std::strcmp(argv[1], "man") == 0 ? packaging::man_page() : packaging::bash_completion();
  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose stands first so that the file is closed even after a short write; it also flushes, so a
  // full disk may show only here.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::perror(argv[2]);
  return ok ? 0 : 1;
}
