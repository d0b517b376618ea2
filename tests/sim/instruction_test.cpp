// The decoder's two entries agree: new operand words put into an
// instruction decoded earlier give what decoding the new words gives, for
// every format and for illegal words.
#include "sim/chip/instruction.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Decode, NewOperandsAloneGiveTheFullDecoding) {
  const uint32_t firsts[] = {
      0x1F000000,  // MOVE MESSAGE IN from the table
      0x0A000200,  // MOVE 0x200 COMMAND, direct
      0x38000000,  // illegal: an indirect block move
      0x47000018,  // SELECT ATN from the table
      0x54000000,  // WAIT RESELECT, relative alternative
      0x60000040,  // CLEAR ACK
      0x7E340800,  // SCRATCHA0 += 0x08
      0x79340000,  // illegal: register operator 001
      0x878B0000,  // JUMP relative when MESSAGE IN
      0x88880000,  // CALL relative
      0x90080000,  // RETURN
      0x98080000,  // INT
      0xA0080000,  // illegal: transfer of control 100
      0xC0000004,  // MEMORY MOVE 4
  };
  for (uint32_t w0 : firsts) {
    const uint32_t before[3] = {w0, 0x00000030, 0x000DFE34};
    const uint32_t after[3] = {w0, 0xFFFFFF90, 0x00012340};
    sim::Instruction in = sim::decode(before);
    sim::set_operands(in, after[1], after[2]);
    EXPECT_TRUE(in == sim::decode(after)) << std::hex << w0;
  }
}

}  // namespace
