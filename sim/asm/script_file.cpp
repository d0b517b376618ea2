/*
 * Brings a script from disk into memory, either as source for the assembler or as ready-made hex
 * words, with the contents and not the file name deciding which. Both entry points, assemble_file
 * and load_script, read the whole file through read_lines first, so its size limits apply before
 * anything is parsed. Source then goes through assemble_lines, which prints its own errors, while
 * word files are packed straight into the image. Failures end up on standard error under the
 * `shown` name, and the caller gets only a status.
 */
#include "sim/asm/script_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/observe/disasm.h"

namespace sim::assembler {
namespace {

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Every error, up to kMostErrors: a file of nothing but bad lines (a binary
// without NUL bytes) would otherwise bury the terminal.
constexpr std::size_t kMostErrors = 1000;

void report(const char* path, const std::vector<Error>& errors) {
  for (std::size_t i = 0; i < errors.size() && i < kMostErrors; ++i)
    std::fprintf(stderr, "%s:%d: %s\n", path, errors[i].line, errors[i].message.c_str());
  if (errors.size() > kMostErrors)
    std::fprintf(stderr, "%s: %zu more errors not shown\n", path, errors.size() - kMostErrors);
}

bool assemble_lines(const char* path, const std::vector<std::string>& lines, Program& out) {
  std::vector<Error> errors;
  if (assemble(lines, out, errors)) return true;
  report(path, errors);
  return false;
}

// The comment lines write_words puts before the words: "# ORG 0x00020000"
// and "# ENTRY name 0x010". Words that --assemble wrote run where their
// source put them, with its entries.
void read_header(const std::string& line, Program& out) {
  // %63s leaves room for the terminating NUL.
  char name[64];
  unsigned value;
  // %n does not count towards sscanf's result, so `end` is compared with the line's length to
  // insist that nothing follows the number: "# ORG 0x00020000" gives 16 of 16. A line that fails
  // this, or whose value is not a multiple of 4, stays an ordinary comment.
  int end = 0;
  if (std::sscanf(line.c_str(), "# ORG 0x%8x%n", &value, &end) == 1 &&
      std::size_t(end) == line.size() && value % 4 == 0) {
    out.load = value;
  } else if (std::sscanf(line.c_str(), "# ENTRY %63s 0x%8x%n", name, &value, &end) == 2 &&
             std::size_t(end) == line.size() && value % 4 == 0) {
    out.entries.push_back({name, value});
  }
}

}  // namespace

// `error` must be empty on entry, since a leftover message would stop the loop before its first
// byte. After a failure `lines` may hold a partial file.
bool read_lines(const char* path, std::vector<std::string>& lines, std::string& error,
                const char* shown) {
  const std::string name = shown != nullptr ? shown : path;
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  lines.clear();
  std::string line;
  std::size_t total = 0;
  // True from a line's first byte until its newline, so a last line without a newline is kept and
  // a final newline adds no empty line.
  bool open_line = false;
  int c;
  while (error.empty() && (c = std::getc(in)) != EOF) {
    open_line = true;
    // The limits are checked as bytes arrive, so an endless stream stops here and not when memory
    // runs out.
    if (++total > kMostFileBytes) {
      error = name + ": larger than 16 MiB: not a script";
    } else if (c == '\0') {
      error = name + ":" + std::to_string(lines.size() + 1) + ": a NUL byte: not a text file";
    } else if (c == '\n' && lines.size() == kMostLines) {
      error = name + ": more than " + std::to_string(kMostLines) + " lines: not a script";
    } else if (c == '\n') {
      lines.push_back(std::move(line));
      // A moved-from string has no guaranteed contents, so it is emptied before the next line is
      // gathered.
      line.clear();
      open_line = false;
    } else if (line.size() == kMostLineBytes) {
      error = name + ":" + std::to_string(lines.size() + 1) + ": a line of more than " +
              std::to_string(kMostLineBytes) + " characters: not a script";
    } else {
      line.push_back(char(c));
    }
  }
  // getc returns EOF for a read error as well as at the end, and only ferror tells them apart. It
  // has to be asked before fclose.
  if (error.empty() && std::ferror(in)) error = "cannot read " + name + ": " + std::strerror(errno);
  std::fclose(in);
  if (open_line) lines.push_back(std::move(line));
  return error.empty();
}

bool holds_words(const std::vector<std::string>& lines) {
  bool any = false;
  for (const std::string& line : lines) {
    const std::string text = trimmed(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    uint32_t word;
    if (!parse_word(text, word)) return false;
    any = true;
  }
  // An empty or comment-only file is not words, so load_script hands it to the assembler.
  return any;
}

int assemble_file(const char* path, FILE* out, const char* shown) {
  if (shown == nullptr) shown = path;
  std::vector<std::string> lines;
  std::string error;
  if (!read_lines(path, lines, error, shown)) {
    std::fprintf(stderr, "vyxdiag: %s\n", error.c_str());
    return 1;
  }
  Program program;
  // Nothing is written until the whole source has assembled, which keeps `out` empty after an
  // error.
  if (!assemble_lines(shown, lines, program)) return 1;
  write_words(program, out);
  return 0;
}

bool load_script(const char* path, Program& out, const char* shown) {
  if (shown == nullptr) shown = path;
  std::vector<std::string> lines;
  std::string error;
  if (!read_lines(path, lines, error, shown)) {
    std::fprintf(stderr, "vyxdiag: %s\n", error.c_str());
    return false;
  }
  if (!holds_words(lines)) return assemble_lines(shown, lines, out);
  // Starts from the default load address and drops entries left from an earlier script.
  out = Program{};
  for (const std::string& line : lines) {
    const std::string text = trimmed(line.substr(0, line.find('#')));
    uint32_t word;
    if (text.empty()) {
      // Header lines count only before the first word; later ones are plain comments. The raw line
      // is passed because `text` has lost everything from the '#'.
      if (out.image.empty()) read_header(line, out);
      continue;
    }
    if (!parse_word(text, word)) continue;
    if (out.image.size() + 4 > kMostBytes) {
      std::fprintf(stderr, "vyxdiag: %s: more words than the host memory holds\n", shown);
      return false;
    }
    // Lowest byte first, the order Program::word reads back: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.image.push_back(uint8_t(word >> (8 * i)));
  }
  return true;
}

}  // namespace sim::assembler
