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

#include "sim/chip_registers.h"
#include "sim/instruction.h"

namespace sim {

class InstructionCache {
 public:
  // What the processor's fast path may run without looking further.
  enum class Plain : uint8_t {
    kNo,
    kRegister,  // a register operation from storage to storage
    kBranch,    // JUMP, CALL or RETURN that does not wait for a request
  };

  struct Record {
    uint32_t addr = 1;  // never an instruction's (misaligned) address: empty
    uint32_t words[3] = {};
    Plain plain = Plain::kNo;
    uint8_t src = 0, dest = 0;  // kRegister: the registers read and written
    uint32_t target = 0;        // kBranch: where JUMP and CALL go, resolved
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
    classify(r);
    return r;
  }

 private:
  static void classify(Record& r) {
    const Instruction& in = r.in;
    r.plain = Plain::kNo;
    if (in.op == Op::kRegister) {
      r.src = in.form == RegisterForm::kFromFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      r.dest = in.form == RegisterForm::kToFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      if (chip::storage(r.src) && chip::storage(r.dest)) r.plain = Plain::kRegister;
    } else if ((in.op == Op::kJump || in.op == Op::kCall || in.op == Op::kReturn) && !in.wait) {
      r.plain = Plain::kBranch;
      r.target = in.relative ? r.addr + 4u * in.words + in.addr : in.addr;
    }
  }

  // The stored script has 75 instructions; a power of two larger than any
  // script's working set keeps collisions rare.
  static constexpr uint32_t kRecords = 1024;
  std::array<Record, kRecords> records_{};
};

}  // namespace sim
