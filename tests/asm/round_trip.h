// The assembler held to the disassembler: words listed, the listing
// assembled, the result listed again must read the same, and every bit the
// assembler sets must show in the listing. Shared by the test and the fuzzer.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/asm/assembler.h"
#include "sim/chip/instruction.h"
#include "sim/observe/disasm.h"

namespace asm_test {

// The disassembly of `words` from offset 0, one instruction a line; a last
// instruction short of its words is left out.
inline std::vector<std::string> listing(const std::vector<uint32_t>& words) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < words.size();) {
    const std::size_t n = std::size_t(sim::instruction_words(words[i]));
    if (i + n > words.size()) break;
    lines.push_back(sim::disassemble(uint32_t(i * 4), &words[i]));
    i += n;
  }
  return lines;
}

// Empty when the round trip holds, else what broke it.
inline std::string round_trip(const std::vector<uint32_t>& words,
                              std::vector<uint32_t>* assembled = nullptr) {
  const std::vector<std::string> text = listing(words);
  sim::assembler::Program program;
  std::vector<sim::assembler::Error> errors;
  if (!sim::assembler::assemble(text, program, errors)) {
    const std::size_t i = std::size_t(errors.front().line - 1);
    return "'" + text[i] + "' refused: " + errors.front().message;
  }
  std::vector<uint32_t> again;
  for (std::size_t i = 0; i < program.words(); ++i) again.push_back(program.word(i));
  if (assembled) *assembled = again;
  const std::vector<std::string> back = listing(again);
  if (back != text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i >= back.size()) return "'" + text[i] + "' is missing";
      if (back[i] != text[i]) return "'" + text[i] + "' came back as '" + back[i] + "'";
    }
    return "the listing grew";
  }
  // No bit the listing leaves out: clearing any bit that is set changes it.
  for (std::size_t i = 0, line = 0; i < again.size(); ++line) {
    const int n = sim::instruction_words(again[i]);
    for (int w = 0; w < n; ++w) {
      for (int b = 0; b < 32; ++b) {
        if ((again[i + std::size_t(w)] >> b & 1) == 0) continue;
        std::vector<uint32_t> changed(again.begin() + long(i), again.begin() + long(i) + n);
        changed[std::size_t(w)] &= ~(1u << b);
        if (sim::instruction_words(changed[0]) != n) continue;  // another kind of instruction
        if (sim::disassemble(uint32_t(i * 4), changed.data()) == text[line]) {
          std::ostringstream why;
          why << "'" << text[line] << "' sets bit " << b << " of word " << w
              << ", which the listing does not show";
          return why.str();
        }
      }
    }
    i += std::size_t(n);
  }
  return "";
}

}  // namespace asm_test
