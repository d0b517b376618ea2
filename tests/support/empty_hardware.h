// A PC with nothing on its buses and no PCI functions: reads give 0xFF,
// writes go nowhere, delays take no time, and nothing ever waits forever.
// Test machines derive from it and override only what they model.
#pragma once

#include <cstdint>

#include "platform/hardware.h"

namespace vyx_test {

class EmptyHardware : public platform::Hardware {
 public:
  uint8_t io_read8(uint16_t) override { return 0xFF; }
  void io_write8(uint16_t, uint8_t) override {}
  uint8_t mem_read8(uint32_t) override { return 0xFF; }
  void mem_write8(uint32_t, uint8_t) override {}
  bool pci_function(int, uint8_t&, uint8_t&) override { return false; }
  uint32_t pci_config_read(uint8_t, uint8_t, uint8_t) override { return 0xFFFFFFFF; }
  void pci_config_write(uint8_t, uint8_t, uint8_t, uint32_t) override {}
  void delay_ms(unsigned) override {}
  bool idle_forever() override { return false; }
};

}  // namespace vyx_test
