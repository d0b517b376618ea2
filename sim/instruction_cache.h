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
  // How the processor's fast path runs the instruction: one case for each
  // form it can finish without looking further, kNo for the rest.
  enum class Fast : uint8_t {
    kNo,
    // A register operation from storage to storage: dest = src op data.
    kLoad,
    kOr,
    kXor,
    kAnd,
    kAdd,
    // A memory move; the fast path takes only moves between RAM and
    // register storage, and leaves the others to the slow path.
    kMemoryMove,
    // JUMP, CALL or RETURN that does not wait for a request, by what decides
    // it: always taken, never taken, the data alone, or the phase (and maybe
    // the data). The branches come last (the fast path relies on it).
    kTaken,
    kNotTaken,
    kIfData,
    kIfPhase,
  };

  // One cache line each, the fields the fast path reads first.
  struct alignas(64) Record {
    uint32_t addr = 1;  // never an instruction's (misaligned) address: empty
    uint32_t words[3] = {};
    Fast fast = Fast::kNo;
    uint8_t src = 0, dest = 0;  // register operation: the registers read and written
    Op op = Op::kIllegal;       // branches: JUMP, CALL or RETURN
    uint32_t target = 0;        // JUMP and CALL: where they go, resolved
    Instruction in;
  };

  // The instruction at `addr`, whose bytes are at `p` (12 readable bytes;
  // the third word counts only for a memory move).
  const Record& at(uint32_t addr, const uint8_t* p) {
    Record& r = records_[(addr >> 2) & (kRecords - 1)];
    uint64_t w01, r01;
    std::memcpy(&w01, p, 8);
    std::memcpy(&r01, r.words, 8);
    if (r.addr == addr && r01 == w01) {
      if (r.in.words == 2) return r;
      uint32_t w2;
      std::memcpy(&w2, p + 8, 4);
      if (r.words[2] == w2) return r;
    }
    return refill(r, addr, p);
  }

 private:
  [[gnu::noinline]] static const Record& refill(Record& r, uint32_t addr, const uint8_t* p) {
    uint32_t w[3];
    std::memcpy(w, p, sizeof w);
    if (r.addr == addr && r.words[0] == w[0]) {
      // Only the operands changed: the stored script rewrites a data-entry
      // offset every block.
      set_operands(r.in, w);
    } else {
      r.addr = addr;
      r.in = decode(w);
    }
    std::memcpy(r.words, w, sizeof w);
    classify(r);
    return r;
  }

  static void classify(Record& r) {
    const Instruction& in = r.in;
    r.fast = Fast::kNo;
    r.op = in.op;
    if (in.op == Op::kRegister) {
      r.src = in.form == RegisterForm::kFromFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      r.dest = in.form == RegisterForm::kToFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      if (!chip::storage(r.src) || !chip::storage(r.dest)) return;
      switch (in.alu) {
        case Alu::kLoad:
          r.fast = Fast::kLoad;
          return;
        case Alu::kOr:
          r.fast = Fast::kOr;
          return;
        case Alu::kXor:
          r.fast = Fast::kXor;
          return;
        case Alu::kAnd:
          r.fast = Fast::kAnd;
          return;
        case Alu::kAdd:
          r.fast = Fast::kAdd;
          return;
      }
    } else if ((in.op == Op::kJump || in.op == Op::kCall || in.op == Op::kReturn) && !in.wait) {
      r.target = in.relative ? r.addr + 4u * in.words + in.addr : in.addr;
      if (in.compare_phase) {
        r.fast = Fast::kIfPhase;
      } else if (in.compare_data) {
        r.fast = Fast::kIfData;
      } else {
        // Without a comparison the condition holds.
        r.fast = in.if_true ? Fast::kTaken : Fast::kNotTaken;
      }
    } else if (in.op == Op::kMemoryMove) {
      r.fast = Fast::kMemoryMove;
    }
  }

  // The stored script has 75 instructions; a power of two larger than any
  // script's working set keeps collisions rare.
  static constexpr uint32_t kRecords = 1024;
  std::array<Record, kRecords> records_{};
};

}  // namespace sim
