/*
 * Turns the words of one script instruction into an Instruction. decode picks the format from bits
 * 31-30 of the first word and passes two words to the helper for it, but fills in a memory move
 * itself from three. An encoding that a helper does not accept comes back as a default
 * Instruction, with no field taken from the words. No address is passed in, so relative addresses
 * stay displacements.
 */
#include "sim/instruction.h"

#include "sim/chip_registers.h"

namespace sim {
namespace {

// The field must be narrower than 32 bits, since a shift by 32 is undefined; the widest used here
// is 24.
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
  in.addr = w1;
  return in;
}

Instruction register_operation(uint32_t w0) {
  Instruction in;
  in.form = RegisterForm(bits(w0, 29, 27));
  in.reg = uint8_t(bits(w0, 22, 16));
  in.data = uint8_t(bits(w0, 15, 8));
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
  // With kToFirstByte the named register is only read, so the refusal is for the other forms,
  // which write it.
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
  // Codes 5 to 7 are register operations, with this same field as their form; leaving here also
  // keeps the index within kOps.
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
  in.relative = bit(w0, 23);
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

Instruction decode(const uint32_t* w) {
  switch (bits(w[0], 31, 30)) {
    case 0b00:
      return block_move(w[0], w[1]);
    case 0b01:
      return io_operation(w[0], w[1]);
    case 0b10:
      return transfer_of_control(w[0], w[1]);
    // The third word is read only here, so two readable words are enough for the other formats.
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
