/*
 * Translates between raw script words and the Instruction record, in both directions. decode()
 * picks a group by the top two bits of the first word and hands the words to that group's helper;
 * the I/O group passes its upper opcodes on to the register operations. A helper that meets an
 * encoding it does not accept returns a default-built Instruction, the illegal one. encode() packs
 * a record back into words, so a change to a field's position must be made on both sides.
 */
#include "sim/chip/instruction.h"

#include "sim/chip/chip_registers.h"

namespace sim {
namespace {

// Both ends are inclusive: bits(w, 26, 24) shifts by 24 and masks with 7. A full 32-bit range
// would shift by the word's width, which is undefined.
constexpr uint32_t bits(uint32_t w, int hi, int lo) {
  return (w >> lo) & ((1u << (hi - lo + 1)) - 1);
}
constexpr bool bit(uint32_t w, int n) {
  return (w >> n) & 1u;
}

Instruction block_move(uint32_t w0, uint32_t w1) {
  Instruction in;
  // Bit 27 selects a plain move and bit 29 is not a format of this chip.
  if (!bit(w0, 27) || bit(w0, 29)) return in;
  in.op = Op::kMove;
  in.phase = uint8_t(bits(w0, 26, 24));
  in.table = bit(w0, 28);
  in.count = bits(w0, 23, 0);
  // For a table move this is an offset, which exec_block_move() adds to DSA to find the real count
  // and address.
  in.addr = w1;
  return in;
}

Instruction register_operation(uint32_t w0) {
  Instruction in;
  in.form = RegisterForm(bits(w0, 29, 27));
  in.reg = uint8_t(bits(w0, 22, 16));
  in.data = uint8_t(bits(w0, 15, 8));
  // Codes 1, 5 and 7 are illegal; the others are cast unchanged, so the values of Alu must equal
  // the codes.
  switch (bits(w0, 26, 24)) {
    case 0b000:
    case 0b010:
    case 0b011:
    case 0b100:
    case 0b110:
      in.alu = Alu(bits(w0, 26, 24));
      break;
    default:
      return Instruction{};
  }
  // write_internal() refuses the same registers when the script runs. A fresh record is returned
  // so that no half-filled fields remain.
  if (in.form != RegisterForm::kToFirstByte && chip::refused_to_script(in.reg)) {
    return Instruction{};
  }
  in.op = Op::kRegister;
  return in;
}

Instruction io_operation(uint32_t w0, uint32_t w1) {
  static constexpr Op kOps[] = {Op::kSelect, Op::kWaitDisconnect, Op::kWaitReselect, Op::kSet,
                                Op::kClear};
  const uint32_t op = bits(w0, 29, 27);
  // Must come before the table lookup: kOps has only five entries, and opcodes 5 to 7 use bits 26
  // to 24 as an operator.
  if (op >= 0b101) return register_operation(w0);
  Instruction in;
  in.op = kOps[op];
  in.relative = bit(w0, 26);
  in.addr = w1;
  if (in.op == Op::kSelect) {
    in.table = bit(w0, 25);
    in.atn = bit(w0, 24);
    in.count = bits(w0, 23, 0);
  } else if (in.op == Op::kSet || in.op == Op::kClear) {
    in.ack = bit(w0, 6);
    in.atn = bit(w0, 3);
  }
  return in;
}

Instruction transfer_of_control(uint32_t w0, uint32_t w1) {
  static constexpr Op kOps[] = {Op::kJump, Op::kCall, Op::kReturn, Op::kInt};
  const uint32_t op = bits(w0, 29, 27);
  Instruction in;
  if (op > 0b011) return in;
  in.op = kOps[op];
  in.phase = uint8_t(bits(w0, 26, 24));
  // Only noted here, as decode() is not told the instruction's own address; addr stays the raw
  // second word.
  in.relative = bit(w0, 23);
  // The outcome that takes the transfer. 0x80080000 compares nothing, so its condition stays true,
  // matches this bit and always jumps.
  in.if_true = bit(w0, 19);
  in.compare_data = bit(w0, 18);
  in.compare_phase = bit(w0, 17);
  in.wait = bit(w0, 16);
  in.mask = uint8_t(bits(w0, 15, 8));
  in.data = uint8_t(bits(w0, 7, 0));
  in.addr = w1;
  return in;
}

}  // namespace

// The third word is read only when the top bits are 11, so two words suffice for the other groups.
Instruction decode(const uint32_t* w) {
  switch (bits(w[0], 31, 30)) {
    case 0b00:
      return block_move(w[0], w[1]);
    case 0b01:
      return io_operation(w[0], w[1]);
    case 0b10:
      return transfer_of_control(w[0], w[1]);
    default: {
      Instruction in;
      in.op = Op::kMemoryMove;
      in.words = 3;
      in.count = bits(w[0], 23, 0);
      in.addr = w[1];
      in.addr2 = w[2];
      return in;
    }
  }
}

}  // namespace sim

namespace sim {

// The inverse of decode() for every field it keeps; bits it does not keep
// are written as 0.
void encode(const Instruction& in, uint32_t* w) {
  auto flag = [](bool b, int n) { return uint32_t(b) << n; };
  w[1] = in.addr;
  switch (in.op) {
    case Op::kIllegal:
      w[0] = 0;  // a block move without its move bit
      w[1] = 0;
      return;
    case Op::kMove:
      // The masks keep an oversized field out of its neighbours: a count of 0x1000000 would
      // otherwise set a phase bit.
      w[0] = flag(in.table, 28) | flag(true, 27) | uint32_t(in.phase & 7) << 24 |
             (in.count & 0xFFFFFF);
      return;
    case Op::kSelect:
    case Op::kWaitDisconnect:
    case Op::kWaitReselect:
    case Op::kSet:
    case Op::kClear: {
      // These numbers must follow the order of kOps in io_operation().
      const uint32_t op = in.op == Op::kSelect           ? 0b000
                          : in.op == Op::kWaitDisconnect ? 0b001
                          : in.op == Op::kWaitReselect   ? 0b010
                          : in.op == Op::kSet            ? 0b011
                                                         : 0b100;
      w[0] = 0x40000000u | op << 27 | flag(in.relative, 26);
      if (in.op == Op::kSelect)
        w[0] |= flag(in.table, 25) | flag(in.atn, 24) | (in.count & 0xFFFFFF);
      if (in.op == Op::kSet || in.op == Op::kClear) w[0] |= flag(in.ack, 6) | flag(in.atn, 3);
      return;
    }
    case Op::kRegister:
      // The form is itself opcode 5 to 7: form 7, operator 2, register 0x34 and data 0x10 give
      // 0x7A341000.
      w[0] = 0x40000000u | uint32_t(in.form) << 27 | uint32_t(in.alu) << 24 |
             uint32_t(in.reg & 0x7F) << 16 | uint32_t(in.data) << 8;
      w[1] = 0;
      return;
    case Op::kJump:
    case Op::kCall:
    case Op::kReturn:
    case Op::kInt: {
      const uint32_t op = in.op == Op::kJump     ? 0b000
                          : in.op == Op::kCall   ? 0b001
                          : in.op == Op::kReturn ? 0b010
                                                 : 0b011;
      w[0] = 0x80000000u | op << 27 | uint32_t(in.phase & 7) << 24 | flag(in.relative, 23) |
             flag(in.if_true, 19) | flag(in.compare_data, 18) | flag(in.compare_phase, 17) |
             flag(in.wait, 16) | uint32_t(in.mask) << 8 | in.data;
      return;
    }
    case Op::kMemoryMove:
      w[0] = 0xC0000000u | (in.count & 0xFFFFFF);
      // The other cases leave w[2] untouched.
      w[2] = in.addr2;
      return;
  }
}

}  // namespace sim
