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
    kIfPhaseAndData,
    // The same that first waits for the target's request, and compares the
    // phase (and maybe the data): the fast path runs the wait itself.
    kWaitIfPhase,
    kWaitIfPhaseAndData,
  };

  // What the fast path reads, 32 bytes; the whole decoding is kept apart
  // (instruction()), for the slow path.
  struct Record {
    uint32_t addr = 1;  // never an instruction's (misaligned) address: empty
    uint32_t words[3] = {};
    uint32_t target = 0;  // JUMP and CALL: where they go, resolved
    uint32_t count = 0;   // memory move: the bytes to move
    Fast fast = Fast::kNo;
    uint8_t src = 0, dest = 0;  // register operation: the registers read and written
    uint8_t data = 0;           // register operation: the operand; branches: the data compared
    Op op = Op::kIllegal;       // branches: JUMP, CALL or RETURN
    uint8_t phase = 0;          // branches: the phase compared
    uint8_t mask = 0;           // branches: data bits left out of the comparison
    bool if_true = false;       // branches: act when the comparison holds
  };

  // Script bytes whose instructions all have records of their own; the
  // records repeat beyond (two instructions this far apart share one).
  static constexpr uint32_t kSpan = 8192;

  // The instruction at `addr`, whose bytes are at `p` (12 readable bytes;
  // the third word counts only for a memory move).
  const Record& at(uint32_t addr, const uint8_t* p) {
    const Record& r = at_two(addr, p);
    return r.fast == Fast::kMemoryMove ? third_word(r, p) : r;
  }

  // at() with the first two words checked only: a memory move's record is
  // then used after third_word(), the fast path's way to leave that test to
  // the one form that needs it.
  const Record& at_two(uint32_t addr, const uint8_t* p) {
    const uint32_t slot = (addr / kBytesPerSlot) & (kRecords - 1);
    Record& r = records_[slot];
    uint64_t w01, r01;
    std::memcpy(&w01, p, 8);
    std::memcpy(&r01, r.words, 8);
    if (r.addr == addr && r01 == w01) return r;
    return refill(slot, addr, p);
  }
  // The memory move of `r` (from at_two(addr, p)) with its third word as `p` has it.
  const Record& third_word(const Record& r, const uint8_t* p) {
    uint32_t w2;
    std::memcpy(&w2, p + 8, 4);
    if (r.words[2] == w2) return r;
    return refill(uint32_t(&r - records_.data()), r.addr, p);
  }

  // The whole decoding of a record that at() returned.
  const Instruction& instruction(const Record& r) const { return decoded_[&r - records_.data()]; }

 private:
  // Instructions are two words or more, so no two of them start within 8 bytes.
  static constexpr uint32_t kBytesPerSlot = 8;
  static constexpr uint32_t kRecords = kSpan / kBytesPerSlot;

  [[gnu::noinline]] const Record& refill(uint32_t slot, uint32_t addr, const uint8_t* p) {
    Record& r = records_[slot];
    Instruction& in = decoded_[slot];
    uint32_t w[3];
    std::memcpy(w, p, sizeof w);
    const bool same_form = r.addr == addr && r.words[0] == w[0];
    std::memcpy(r.words, w, sizeof w);
    if (same_form) {
      // Only the operands changed (the stored script rewrites a data-entry
      // offset every block): of the record, only a branch's target follows.
      set_operands(in, w);
      if (r.fast >= Fast::kTaken) r.target = target(r, in);
      return r;
    }
    r.addr = addr;
    in = decode(w);
    classify(r, in);
    return r;
  }

  static uint32_t target(const Record& r, const Instruction& in) {
    return in.relative ? r.addr + 4u * in.words + in.addr : in.addr;
  }

  static void classify(Record& r, const Instruction& in) {
    r.fast = Fast::kNo;
    r.op = in.op;
    r.data = in.data;
    r.phase = in.phase;
    r.mask = in.mask;
    r.if_true = in.if_true;
    r.count = in.count;
    if (in.op == Op::kRegister) {
      r.src = in.form == RegisterForm::kFromFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      r.dest = in.form == RegisterForm::kToFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      // By operator code (Alu): 000 load, 010 OR, 011 XOR, 100 AND, 110 ADD.
      static constexpr Fast kByAlu[8] = {Fast::kLoad, Fast::kNo, Fast::kOr,  Fast::kXor,
                                         Fast::kAnd,  Fast::kNo, Fast::kAdd, Fast::kNo};
      if (chip::storage(r.src) && chip::storage(r.dest)) r.fast = kByAlu[uint8_t(in.alu) & 7];
    } else if (in.op == Op::kJump || in.op == Op::kCall || in.op == Op::kReturn) {
      r.target = target(r, in);
      if (in.wait) {
        if (in.compare_phase)
          r.fast = in.compare_data ? Fast::kWaitIfPhaseAndData : Fast::kWaitIfPhase;
      } else if (in.compare_phase) {
        // The data too when compare_data is set (kIfPhaseAndData).
        r.fast = in.compare_data ? Fast::kIfPhaseAndData : Fast::kIfPhase;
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

  std::array<Record, kRecords> records_{};
  std::array<Instruction, kRecords> decoded_{};
};

}  // namespace sim
