// Decoded instructions kept by their address, so that a script's loop is
// decoded once rather than at every pass.
//
// A record is only a cache of decode(): it is used only while memory still
// holds the words it was decoded from, which every fetch compares. The
// host patches script words before each start, the stored script's memory
// moves rewrite its own operands every block, and DMA may land anywhere;
// none of them can leave a stale record, because nothing needs to tell the
// cache about a write.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "sim/chip_registers.h"
#include "sim/instruction.h"

namespace sim {

// An instruction as the executor runs it: its decoding, and what follows
// from that and the address it was fetched from, worked out once.
struct Decoded {
  Instruction in;
  uint32_t next = 0;    // the address of the following instruction
  uint32_t target = 0;  // JUMP and CALL: where they go
  // Register operation: the registers read and written, and whether both
  // are plain storage (most are: the operation is then a byte in, a byte out).
  uint8_t src = 0, dest = 0;
  bool on_storage = false;
};

// Works out `d` for the instruction `in` fetched at `addr`.
inline void prepare(Decoded& d, const Instruction& in, uint32_t addr) {
  d.in = in;
  d.next = addr + 4u * in.words;
  d.target = in.relative ? d.next + in.addr : in.addr;
  if (in.op == Op::kRegister) {
    d.src = in.form == RegisterForm::kFromFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
    d.dest = in.form == RegisterForm::kToFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
    d.on_storage = chip::storage(d.src) && chip::storage(d.dest);
  }
}

class InstructionCache {
 public:
  struct Record {
    uint32_t addr = 1;  // never an instruction's (misaligned) address: empty
    uint32_t words[3] = {};
    Decoded d;
  };

  // Script bytes whose instructions all have records of their own; the
  // records repeat beyond (two instructions this far apart share one).
  static constexpr uint32_t kSpan = 8192;

  // The instruction at `addr`, whose bytes are at `p` (12 readable bytes;
  // the third word counts only for a memory move).
  const Record& at(uint32_t addr, const uint8_t* p) {
    const uint32_t slot = (addr / kBytesPerSlot) & (kRecords - 1);
    Record& r = records_[slot];
    uint64_t w01, r01;
    std::memcpy(&w01, p, 8);
    std::memcpy(&r01, r.words, 8);
    if (r.addr == addr && r01 == w01 && (r.d.in.op != Op::kMemoryMove || third_same(r, p)))
      return r;
    return refill(r, addr, p);
  }

 private:
  // Instructions are two words or more, so no two of them start within 8 bytes.
  static constexpr uint32_t kBytesPerSlot = 8;
  static constexpr uint32_t kRecords = kSpan / kBytesPerSlot;

  static bool third_same(const Record& r, const uint8_t* p) {
    uint32_t w2;
    std::memcpy(&w2, p + 8, 4);
    return r.words[2] == w2;
  }

  [[gnu::noinline]] static const Record& refill(Record& r, uint32_t addr, const uint8_t* p) {
    uint32_t w[3];
    std::memcpy(w, p, sizeof w);
    Instruction in;
    if (r.addr == addr && r.words[0] == w[0]) {
      // Only the operands changed (the stored script rewrites a data-entry
      // offset every block): word 0 decides everything else.
      in = r.d.in;
      set_operands(in, w);
    } else {
      in = decode(w);
    }
    r.addr = addr;
    std::memcpy(r.words, w, sizeof w);
    prepare(r.d, in, addr);
    return r;
  }

  std::array<Record, kRecords> records_{};
};

}  // namespace sim
