// The PC behind the program: what a real machine's buses, BIOS and clock do.
// The program never sees this interface; it calls the functions of ports.h,
// pcibios.h, console.h and dosrt.h, which reach the installed Hardware.
// The simulated machine implements it; a real-hardware back end could too.
#pragma once

#include <cstdint>

namespace platform {

class Hardware {
 public:
  virtual ~Hardware() = default;

  // 8-bit I/O port space. Where no device decodes the port, reads give 0xFF.
  virtual uint8_t io_read8(uint16_t port) = 0;
  virtual void io_write8(uint16_t port, uint8_t value) = 0;

  // A host byte access to physical memory through the memory bus: RAM, or a
  // device window decoded in adapter space; 0xFF where nothing answers.
  virtual uint8_t mem_read8(uint32_t phys) = 0;
  virtual void mem_write8(uint32_t phys, uint8_t value) = 0;

  // PCI configuration mechanism: functions on bus 0 found by the BIOS in
  // this order. `index` counts functions; returns false past the last one.
  virtual bool pci_function(int index, uint8_t& bus, uint8_t& devfn) = 0;
  virtual uint32_t pci_config_read(uint8_t bus, uint8_t devfn, uint8_t reg) = 0;
  virtual void pci_config_write(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) = 0;

  // Waits `ms` milliseconds of machine time.
  virtual void delay_ms(unsigned ms) = 0;

  // True when nothing the machine is doing can end without the operator:
  // the console's key test on piped input only reports a key then.
  virtual bool idle_forever() = 0;
};

// The machine the program runs on. Install one before the program starts.
void install(Hardware* hw);
Hardware& hardware();

}  // namespace platform
