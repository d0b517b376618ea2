// Fuzzes the assembler two ways, by the input's first byte: even, the rest
// is script words whose listing must assemble back to the same listing
// with no bit the listing leaves out; odd, the rest is source, which must
// assemble or be refused with one message per bad line, in line order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/asm/assembler.h"
#include "tests/asm/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    std::vector<uint32_t> words((size - 1) / 4);
    if (!words.empty()) std::memcpy(words.data(), data + 1, words.size() * 4);
    const std::string broken = asm_test::round_trip(words);
    if (!broken.empty()) {
      std::fprintf(stderr, "round trip broken: %s\n", broken.c_str());
      std::abort();
    }
    return 0;
  }
  std::vector<std::string> lines(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back().push_back(char(data[i]));
  }
  sim::assembler::Program program;
  std::vector<sim::assembler::Error> errors;
  const bool ok = sim::assembler::assemble(lines, program, errors);
  if (ok != errors.empty()) std::abort();
  int last = 0;
  for (const auto& e : errors) {
    if (e.line <= last || e.line > int(lines.size()) || e.message.empty()) std::abort();
    last = e.line;
  }
  if (ok && program.image.size() % 4 != 0) std::abort();
  return 0;
}
