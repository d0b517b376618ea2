// Decoded instructions kept by their address, so that a script's loop is
// decoded once rather than at every pass.
//
// A record is used only while memory still holds the words it was decoded
// from: every fetch compares them. The host patches script words before each
// start, the stored script's memory moves rewrite its own operands every
// block, and DMA may land anywhere; none of them can leave a stale record,
// because nothing needs to tell the cache about a write.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "sim/instruction.h"

namespace sim {

class InstructionCache {
 public:
  struct Record {
    uint32_t addr = 1;  // never an instruction's (misaligned) address: empty
    uint32_t words[3] = {};
    Instruction in;
  };

  // The instruction at `addr`, whose bytes are at `p` (12 readable bytes;
  // the third word counts only for a memory move).
  const Record& at(uint32_t addr, const uint8_t* p) {
    Record& r = records_[(addr >> 2) & (kRecords - 1)];
    uint32_t w[3];
    std::memcpy(w, p, 8);
    if (r.addr == addr && r.words[0] == w[0] && r.words[1] == w[1]) {
      if (r.in.words == 2) return r;
      std::memcpy(&w[2], p + 8, 4);
      if (r.words[2] == w[2]) return r;
    } else {
      std::memcpy(&w[2], p + 8, 4);
    }
    r.addr = addr;
    std::memcpy(r.words, w, sizeof w);
    r.in = decode(w);
    return r;
  }

 private:
  // The stored script has 75 instructions; a power of two larger than any
  // script's working set keeps collisions rare.
  static constexpr uint32_t kRecords = 1024;
  std::array<Record, kRecords> records_{};
};

}  // namespace sim
