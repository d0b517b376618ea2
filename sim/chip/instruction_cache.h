// Decoded instructions kept by their address, so that a script's loop is
// decoded once rather than at every pass.
//
// A record is only a cache of decode(): it is used only while memory still
// holds the words it was decoded from, which every fetch compares (a memory
// move's third word, which only its handler reads, is compared there). The
// host patches script words before each start, the stored script's memory
// moves rewrite its own operands every block, and DMA may land anywhere;
// none of them can leave a stale record, because nothing needs to tell the
// cache about a write. A record whose first word still holds keeps its
// decoding when an operand word changes: only the operands are taken again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/chip/chip_registers.h"
#include "sim/chip/instruction.h"

namespace sim {

// What the executor reads of an instruction at every pass, worked out once
// from its decoding and its address: 32 bytes, so that a whole script's
// records stay in the processor's nearest cache beside the data a command
// moves. The bus instructions read the full Instruction as well.
struct alignas(32) Decoded {
  // How the executor dispatches it: register operations from storage to
  // storage by operator, and jumps that do not wait by what they compare,
  // so that one dispatch finds the whole operation; every other kind by
  // kind.
  enum class Form : uint8_t {
    kIllegal,
    kLoad,
    kOr,
    kXor,
    kAnd,
    kAdd,
    kRegister,       // a register operation on a register that is more than storage
    kJump,           // a jump that waits, or compares both phase and data
    kJumpOnPhase,    // a jump that compares the phase only, without waiting
    kJumpOnData,     // ... the data only
    kJumpOnNothing,  // ... nothing (always, or never)
    kCall,
    kReturn,
    kInt,
    kMemoryMove,
    kBus,  // block moves, SELECT, the waits, SET and CLEAR
  };

  uint32_t addr = 0;  // where it was fetched (an empty record holds one of another slot)
  uint32_t words[3] = {};
  uint32_t next = 0;  // the address of the following instruction
  uint32_t arg = 0;   // JUMP and CALL: where they go; memory move: the count
  Form form = Form::kIllegal;
  Alu alu = Alu::kLoad;  // register operation
  uint8_t src = 0;       // register operation: the register read
  uint8_t dest = 0;      // ... and written
  uint8_t data = 0;      // register operation: the operand; transfer: the data compared
  uint8_t compared = 0;  // transfer: data bits compared (those the mask leaves in)
  uint8_t phase = 0;     // transfer: the phase compared
  uint8_t flags = 0;     // the k* bits below

  static constexpr uint8_t kWait = 0x01;          // transfer: wait for the request first
  static constexpr uint8_t kComparePhase = 0x02;  // transfer
  static constexpr uint8_t kCompareData = 0x04;   // transfer
  static constexpr uint8_t kIfTrue = 0x08;        // transfer: act when the comparison holds

  bool has(uint8_t flag) const { return (flags & flag) != 0; }
};
static_assert(sizeof(Decoded) == 32);

// Works out `d` for the instruction `in`, decoded from `words` (three, the
// last one only a memory move's), at `addr`.
inline void prepare(Decoded& d, const Instruction& in, const uint32_t* words, uint32_t addr) {
  d.addr = addr;
  std::memcpy(d.words, words, sizeof d.words);
  d.next = addr + 4u * in.words;
  d.alu = in.alu;
  d.data = in.data;
  d.compared = uint8_t(~in.mask);
  d.phase = in.phase;
  d.flags =
      uint8_t((in.wait ? Decoded::kWait : 0) | (in.compare_phase ? Decoded::kComparePhase : 0) |
              (in.compare_data ? Decoded::kCompareData : 0) | (in.if_true ? Decoded::kIfTrue : 0));
  d.src = d.dest = 0;
  d.arg = in.op == Op::kMemoryMove ? in.count : in.relative ? d.next + in.addr : in.addr;
  using Form = Decoded::Form;
  switch (in.op) {
    case Op::kRegister: {
      d.src = in.form == RegisterForm::kFromFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      d.dest = in.form == RegisterForm::kToFirstByte ? uint8_t(chip::kFirstByte) : in.reg;
      // By operator code (Alu): 000 load, 010 OR, 011 XOR, 100 AND, 110 ADD.
      static constexpr Form kByAlu[8] = {Form::kLoad, Form::kRegister, Form::kOr,  Form::kXor,
                                         Form::kAnd,  Form::kRegister, Form::kAdd, Form::kRegister};
      const bool on_storage = chip::storage(d.src) && chip::storage(d.dest);
      d.form = on_storage ? kByAlu[uint8_t(in.alu) & 7] : Form::kRegister;
      break;
    }
    case Op::kJump:
      if (in.wait || (in.compare_phase && in.compare_data)) {
        d.form = Form::kJump;
      } else {
        d.form = in.compare_phase  ? Form::kJumpOnPhase
                 : in.compare_data ? Form::kJumpOnData
                                   : Form::kJumpOnNothing;
      }
      break;
    case Op::kCall:
      d.form = Form::kCall;
      break;
    case Op::kReturn:
      d.form = Form::kReturn;
      break;
    case Op::kInt:
      d.form = Form::kInt;
      break;
    case Op::kMemoryMove:
      d.form = Form::kMemoryMove;
      break;
    case Op::kIllegal:
      d.form = Form::kIllegal;
      break;
    default:
      d.form = Form::kBus;
      break;
  }
}

class InstructionCache {
 public:
  // Script bytes whose instructions all have records of their own; the
  // records repeat beyond (two instructions this far apart share one).
  static constexpr uint32_t kSpan = 8192;

  InstructionCache() {
    // An empty record holds an address that belongs to the next slot, which
    // no lookup in its own slot can match.
    for (uint32_t slot = 0; slot < kRecords; ++slot)
      records_[slot].addr = ((slot + 1) & (kRecords - 1)) * kBytesPerSlot;
  }

  // The record of the instruction at `addr` when memory still holds its
  // first two words at `ram + addr`, else null. Records are made only for
  // aligned addresses whose 12 bytes are all RAM (through at()), so a record
  // found says that much of `addr` too. A memory move's third word is left
  // to its handler, which alone reads it (current_third_word()).
  [[gnu::always_inline]] const Decoded* find(uint32_t addr, const uint8_t* ram) const {
    const Decoded& r = record(addr);
    if (r.addr != addr) return nullptr;
    uint64_t w01, r01;
    std::memcpy(&w01, ram + addr, 8);
    std::memcpy(&r01, r.words, 8);
    return r01 == w01 ? &r : nullptr;
  }

  // The record of the instruction at `addr` when memory still holds its
  // first word but other operands (the stored script rewrites a block
  // move's table offset every block): word 0 decides everything else, so
  // only the operands are brought up to date. Null when there is no record
  // of `addr` or word 0 changed.
  [[gnu::always_inline]] const Decoded* repatch(uint32_t addr, const uint8_t* ram) {
    // The address first: only one with a record is known to be RAM.
    const Decoded& r = record(addr);
    if (r.addr != addr) return nullptr;
    uint32_t w0;
    std::memcpy(&w0, ram + addr, 4);
    if (r.words[0] != w0) return nullptr;
    return &new_operands(slot_of(addr), ram + addr);
  }

  // `r`, found by find(), with the third word of a memory move read again:
  // the same record, brought up to date where memory changed it.
  [[gnu::always_inline]] const Decoded& current_third_word(const Decoded& r, const uint8_t* ram) {
    uint32_t w2;
    std::memcpy(&w2, ram + r.addr + 8, 4);
    return w2 == r.words[2] ? r : new_operands(slot_of(r.addr), ram + r.addr);
  }

  // The instruction at `addr`, whose bytes are at `p` (12 readable bytes;
  // the third word counts only for a memory move).
  const Decoded& at(uint32_t addr, const uint8_t* p) {
    const Decoded& r = record(addr);
    if (r.addr == addr && same_words(r, p)) return r;
    return refill(slot_of(addr), addr, p);
  }

  // The whole decoding of a record that at() returned.
  const Instruction& instruction(const Decoded& r) const {
    return decoded_[std::size_t(&r - records_.data())];
  }

 private:
  // Instructions are two words or more, so no two of them start within 8 bytes.
  static constexpr uint32_t kBytesPerSlot = 8;
  static constexpr uint32_t kRecords = kSpan / kBytesPerSlot;

  static uint32_t slot_of(uint32_t addr) { return (addr / kBytesPerSlot) & (kRecords - 1); }
  // The record of `addr`'s slot, found from the address by one mask: a
  // record's offset in the array is four times that of its bytes. Taken
  // from the cache's own address, which the executor holds anyway, rather
  // than from a pointer to the records that it would have to keep aside.
  const Decoded& record(uint32_t addr) const {
    static_assert(sizeof(Decoded) == 4 * kBytesPerSlot);
    const uint32_t offset = (addr * 4u) & uint32_t((kRecords - 1) * sizeof(Decoded));
    return *reinterpret_cast<const Decoded*>(reinterpret_cast<const char*>(this) +
                                             offsetof(InstructionCache, records_) + offset);
  }

  // Whether `r` was made from the words at `p`: the first two in one load,
  // the third only for a memory move.
  [[gnu::always_inline]] static bool same_words(const Decoded& r, const uint8_t* p) {
    uint64_t w01, r01;
    std::memcpy(&w01, p, 8);
    std::memcpy(&r01, r.words, 8);
    if (r01 != w01) return false;
    if (r.form != Decoded::Form::kMemoryMove) return true;
    uint32_t w2;
    std::memcpy(&w2, p + 8, 4);
    return r.words[2] == w2;
  }

  // The record in `slot`, of the same word 0 as the words at `p`, given
  // the operands at `p`.
  [[gnu::noinline]] const Decoded& new_operands(uint32_t slot, const uint8_t* p) {
    Decoded& r = records_[slot];
    Instruction& in = decoded_[slot];
    uint32_t w1, w2;
    std::memcpy(&w1, p + 4, 4);
    std::memcpy(&w2, p + 8, 4);
    set_operands(in, w1, w2);
    r.words[1] = w1;
    r.words[2] = w2;
    if (in.op != Op::kMemoryMove) r.arg = in.relative ? r.next + in.addr : in.addr;
    return r;
  }

  [[gnu::noinline]] const Decoded& refill(uint32_t slot, uint32_t addr, const uint8_t* p) {
    Decoded& r = records_[slot];
    uint32_t w[3];
    std::memcpy(w, p, sizeof w);
    if (r.addr == addr && r.words[0] == w[0]) return new_operands(slot, p);
    Instruction& in = decoded_[slot];
    in = decode(w);
    prepare(r, in, w, addr);
    return r;
  }

  std::array<Decoded, kRecords> records_{};
  std::array<Instruction, kRecords> decoded_{};
};

}  // namespace sim
