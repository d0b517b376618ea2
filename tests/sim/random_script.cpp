// The random script generator (random_script.h).
#include "tests/sim/random_script.h"

namespace simtest {

RandomScript ScriptGenerator::make(uint32_t base, int instructions) {
  s_ = {};
  s_.base = base;
  planned_ = instructions;
  for (int i = 0; i < instructions; ++i) {
    const uint32_t kind = below(100);
    if (kind < 30) {
      emit_register();
    } else if (kind < 62) {
      emit_transfer();
    } else if (kind < 80) {
      emit_memory_move();
    } else if (kind < 88 && p_.bus) {
      emit_bus();
    } else if (kind < 94) {
      emit_illegal();
    } else {
      s_.words.push_back(any());  // whatever a stray word decodes as
      s_.words.push_back(any());
    }
  }
  s_.words.push_back(0x98080000);  // INT 0xE0D
  s_.words.push_back(0xE0D);
  return s_;
}

// Storage the script computes on, mostly; now and then a register scripts
// may not write, or one that is more than storage.
uint8_t ScriptGenerator::some_register() {
  if (chance(8)) return uint8_t(pick({0x0C, 0x14, 0x2C, 0x2F, 0x42, 0x43, 0x01, 0x0B, 0x49}));
  return uint8_t(pick({0x08, 0x08, 0x34, 0x35, 0x36, 0x37, 0x1C, 0x1D, 0x10, 0x38, 0x50, 0x7F}));
}

// A branch target: an instruction of the script, mostly.
uint32_t ScriptGenerator::some_target() {
  const uint32_t in_script = s_.base + 8 * below(uint32_t(planned_ + 1));
  if (chance(90)) return in_script;
  return pick({in_script + 2, in_script + 4, 0xC0000, 0x10FFF8, 0xFFFFFFF8, p_.window});
}

uint32_t ScriptGenerator::some_address(bool for_io) {
  const uint32_t reg = pick({0x34, 0x34, 0x36, 0x1C, 0x10, 0x08, 0x50, 0x0C, 0x14, 0xFC});
  switch (below(10)) {
    case 0:
    case 1:
      return s_.base + 4 * below(uint32_t(2 * planned_ + 2));  // the script's own words
    case 2:
    case 3:
    case 4:
      return p_.scratch + below(32);
    case 5:
    case 6:
      return (for_io ? p_.io_base : p_.window) + reg;
    case 7:
      return (for_io ? p_.window : p_.io_base) + reg;  // the other space's idea
    case 8:
      return pick({0xC0000, 0x9FFFE, 0x10FFEE, 0xFFFFFFFE, 0x10000});
    default:
      return any();
  }
}

void ScriptGenerator::emit_register() {
  if (chance(15)) {
    // DMA_MODE = value: which spaces the memory moves address.
    s_.words.push_back(0x78380000 | pick({0x00, 0x10, 0x20, 0x30}) << 8);
    s_.words.push_back(0);
    return;
  }
  const uint32_t form = pick({5, 6, 7, 7});
  const uint32_t alu = chance(90) ? pick({0, 2, 3, 4, 6}) : pick({1, 5, 7});
  const uint32_t w0 = 0x40000000 | form << 27 | alu << 24 | uint32_t(some_register()) << 16 |
                      uint32_t(some_data()) << 8 | (chance(5) ? 0x800000 : 0);
  s_.words.push_back(w0);
  s_.words.push_back(0);
}

void ScriptGenerator::emit_transfer() {
  const uint32_t op = chance(95) ? pick({0, 0, 0, 1, 2, 3}) : 4 + below(4);
  const bool relative = chance(50);
  const uint32_t phase = below(8);
  const uint32_t w0 = 0x80000000 | op << 27 | phase << 24 | (relative ? 0x800000 : 0) |
                      below(2) << 19 |  // act when the condition holds, or when it fails
                      below(2) << 18 |  // compare the data
                      below(2) << 17 |  // compare the phase
                      (chance(35) ? 1u << 16 : 0) |  // wait for the request first
                      (chance(75) ? 0 : uint32_t(some_data()) << 8) | some_data();
  const uint32_t next = s_.base + 4 * uint32_t(s_.words.size()) + 8;
  uint32_t w1;
  if (op == 3) {
    w1 = pick({0, 1, 0xFF01, any()});
  } else {
    const uint32_t target = some_target();
    w1 = relative ? target - next : target;
  }
  s_.words.push_back(w0);
  s_.words.push_back(w1);
}

void ScriptGenerator::emit_memory_move() {
  const uint32_t n = chance(95) ? pick({4, 4, 4, 8, 1, 2, 3, 0, 16}) : below(300);
  s_.words.push_back(0xC0000000 | n | (chance(5) ? any() & 0x3F000000 : 0));
  s_.words.push_back(some_address(chance(50)));
  s_.words.push_back(some_address(chance(50)));
}

// The bus instructions, with operands the rig's table and target make sense of.
void ScriptGenerator::emit_bus() {
  const uint32_t next = s_.base + 4 * uint32_t(s_.words.size()) + 8;
  const uint32_t alt = some_target();
  switch (below(6)) {
    case 0:  // SELECT with ATN from the table's device entry, relative alternative
      s_.words.push_back(0x47000018);
      s_.words.push_back(alt - next);
      return;
    case 1:  // MOVE in a phase from a table entry
      s_.words.push_back(0x18000000 | below(8) << 24);
      s_.words.push_back(8 * pick({0, 1, 2, 4, 7, 8}));
      return;
    case 2:
      s_.words.push_back(0x48000000);  // WAIT DISCONNECT
      s_.words.push_back(0);
      return;
    case 3:
      s_.words.push_back(0x54000000);  // WAIT RESELECT, relative alternative
      s_.words.push_back(alt - next);
      return;
    case 4:  // SET or CLEAR, ACK and/or ATN
      s_.words.push_back(pick({0x58000000, 0x60000000}) | pick({0x40, 0x08, 0x48}));
      s_.words.push_back(0);
      return;
    default:  // a direct move of a few bytes into the scratch RAM
      s_.words.push_back(0x08000000 | below(8) << 24 | (1 + below(4)));
      s_.words.push_back(p_.scratch + below(32));
      return;
  }
}

void ScriptGenerator::emit_illegal() {
  s_.words.push_back(pick({0x00000000,     // a block move without its move bit
                           0x38000000,     // an indirect block move
                           0x79340000,     // register operator 001
                           0x7D340000,     // register operator 101
                           0xA0080000,     // transfer of control 100
                           0xB8080000,     // transfer of control 111
                           0x7814AA00,     // a write of ISTAT
                           0x782C0000}));  // a write of SCRIPT_PTR
  s_.words.push_back(any());
}

}  // namespace simtest
