// A bus that answers register reads from a byte store and logs every access
// in order, for checking register sequences without a controller behind it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tests/support/empty_hardware.h"

struct Access {
  char op;           // 'i' port read, 'o' port write, 'r' memory read, 'w' memory write, 'd' delay
  uint32_t address;  // port, physical address, or milliseconds for a delay
  uint8_t value;
  bool operator==(const Access&) const = default;
};

class RecordingBus : public vyx_test::EmptyHardware {
 public:
  std::vector<Access> log;
  std::map<uint32_t, uint8_t> store;  // ports and memory share it: tests use one space

  uint8_t io_read8(uint16_t port) override { return note('i', port, store[port]); }
  void io_write8(uint16_t port, uint8_t v) override { store[port] = note('o', port, v); }
  uint8_t mem_read8(uint32_t phys) override { return note('r', phys, store[phys]); }
  void mem_write8(uint32_t phys, uint8_t v) override { store[phys] = note('w', phys, v); }
  void delay_ms(unsigned ms) override { log.push_back({'d', ms, 0}); }

 private:
  uint8_t note(char op, uint32_t address, uint8_t v) {
    log.push_back({op, address, v});
    return v;
  }
};
