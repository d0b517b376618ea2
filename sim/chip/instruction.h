// The script processor's instruction formats, decoded once into a small
// struct that the executor switches on and the disassembler prints.
//
//   bits 31-30  class
//   00  block move       29 indirect (not this chip)  28 table-indirect
//                        27 move (must be set)  26-24 phase  23-0 count
//                        word 1: address, or the table entry's offset
//   01  I/O              29-27 operation: 000 SELECT, 001 WAIT DISCONNECT,
//                        010 WAIT RESELECT, 011 SET, 100 CLEAR
//                        26 relative alternative  25 table-indirect
//                        24 ATN (SELECT)  23-16 id, or 23-0 table offset
//                        6 ACK, 3 ATN (SET, CLEAR); word 1: alternative
//       register op      29-27 form: 101 SCSI_FIRST_BYTE op data -> register,
//                        110 register op data -> SCSI_FIRST_BYTE,
//                        111 register op data -> register
//                        26-24 operator: 000 load, 010 OR, 011 XOR,
//                        100 AND, 110 ADD  22-16 register  15-8 data
//   10  transfer of      29-27 000 JUMP, 001 CALL, 010 RETURN, 011 INT
//       control          26-24 phase  23 relative  19 act when true
//                        18 compare data  17 compare phase  16 wait for REQ
//                        15-8 mask (set bits not compared)  7-0 data
//                        word 1: target, or the INT's code
//   11  memory move      23-0 count; word 1 source, word 2 destination
// Anything else is illegal.
#pragma once

#include <cstdint>

namespace sim {

enum class Op : uint8_t {
  kIllegal,
  kMove,  // block move
  kSelect,
  kWaitDisconnect,
  kWaitReselect,
  kSet,
  kClear,
  kRegister,
  kJump,
  kCall,
  kReturn,
  kInt,
  kMemoryMove,
};

// What a register operation computes with.
enum class Alu : uint8_t { kLoad = 0, kOr = 2, kXor = 3, kAnd = 4, kAdd = 6 };

// Where a register operation reads and writes.
enum class RegisterForm : uint8_t {
  kFromFirstByte = 5,  // SCSI_FIRST_BYTE op data -> register
  kToFirstByte = 6,    // register op data -> SCSI_FIRST_BYTE
  kInPlace = 7,        // register op data -> register
};

struct Instruction {
  Op op = Op::kIllegal;
  uint8_t words = 2;      // 2, or 3 for a memory move
  uint8_t phase = 0;      // block move: the phase; transfer: the phase compared
  bool table = false;     // block move, SELECT: operands from the table at DSA
  bool relative = false;  // the target or alternative is relative to the next instruction
  bool atn = false;       // SELECT with ATN; SET/CLEAR ATN
  bool ack = false;       // SET/CLEAR ACK
  // Register operation.
  RegisterForm form = RegisterForm::kInPlace;
  Alu alu = Alu::kLoad;
  uint8_t reg = 0;
  uint8_t data = 0;  // also the data a transfer compares
  // Transfer of control.
  bool wait = false;  // wait for the target's request first
  bool compare_phase = false;
  bool compare_data = false;
  bool if_true = false;  // act when the comparison holds (else when it fails)
  uint8_t mask = 0;      // data bits left out of the comparison
  // Block move and memory move: the count; SELECT from the table: the entry
  // offset; direct SELECT: the id in bits 23-16.
  uint32_t count = 0;
  uint32_t addr = 0;   // word 1
  uint32_t addr2 = 0;  // word 2 (memory move destination)

  bool operator==(const Instruction&) const = default;
};

// Words of the instruction whose first word is `w0`: 3 for a memory move, else 2.
constexpr int instruction_words(uint32_t w0) {
  return (w0 >> 30) == 3 ? 3 : 2;
}

// Decodes the instruction in `w` (instruction_words(w[0]) words). A register
// operation that would write a register scripts may not write decodes as
// illegal, like every word outside the formats.
Instruction decode(const uint32_t* w);

// The words of `in` (instruction_words of the result: 3 for a memory move,
// else 2), such that decode() gives `in` back for every legal instruction.
// Bits that decode() does not keep are 0; kIllegal gives two zero words.
void encode(const Instruction& in, uint32_t* w);

// Puts the operand words `w1` and `w2` of `w` (word 2 counts for a memory
// move only) into `in`, which was decoded from the same word 0: `in` is then
// decode(w), without decoding word 0 again.
// Word 0 alone decides the form and every field but the operands; register
// operations and illegal words have none.
inline void set_operands(Instruction& in, uint32_t w1, uint32_t w2) {
  if (in.op == Op::kRegister || in.op == Op::kIllegal) return;
  in.addr = w1;
  if (in.op == Op::kMemoryMove) in.addr2 = w2;
}

// The SELECT id of a direct selection (bits 23-16 of word 0).
constexpr uint8_t select_id(const Instruction& in) {
  return uint8_t(in.count >> 16);
}

// The selection word of the table (SELECT from the table): SCNTL3 in bits
// 31-24, the target id in 23-16, SYNC_XFER in 15-8.
struct SelectionWord {
  uint8_t scntl3, id, sync_xfer;
};
constexpr SelectionWord selection_word(uint32_t word) {
  return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8)};
}

}  // namespace sim
