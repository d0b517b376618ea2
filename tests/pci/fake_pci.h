// A PC with nothing but PCI functions: each has a configuration space whose
// base address registers behave as a 256-byte I/O block and a memory window;
// every configuration access is logged. Plus a harness that captures the
// program's console output and turns dos::exit into an exception.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pcibios.h"
#include "tests/support/empty_hardware.h"

namespace pcitest {

struct Function {
  uint8_t bus = 0;
  uint8_t devfn = 0;
  uint32_t config[64] = {};
  bool bar0_writable = true;
};

struct ConfigAccess {
  char kind;  // 'r' or 'w'
  uint8_t bus, devfn, reg;
  uint32_t value;
  bool operator==(const ConfigAccess&) const = default;
};

class FakePci : public vyx_test::EmptyHardware {
 public:
  std::vector<Function> functions;
  std::vector<ConfigAccess> log;

  // Adds a function of `vendor`:`device` at bus:devfn with the command
  // register (status half 0x0200), I/O base register and memory base.
  Function& add(uint16_t vendor, uint16_t device, uint8_t bus, uint8_t devfn, uint32_t command,
                uint32_t bar0, uint32_t bar1);
  // A controller function of the program's vendor at the next free slot.
  Function& add_controller(uint16_t device, uint32_t command = 0x3, uint32_t bar0 = 0xD801,
                           uint32_t bar1 = 0xDFE00);
  std::vector<ConfigAccess> writes() const;

  bool pci_function(int index, uint8_t& bus, uint8_t& devfn) override;
  uint32_t pci_config_read(uint8_t bus, uint8_t devfn, uint8_t reg) override;
  void pci_config_write(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) override;

 private:
  Function* find(uint8_t bus, uint8_t devfn);
};

struct Exited {
  int status;
};

// What a run of program code wrote, and how it ended.
struct Output {
  std::string out;  // standard output (or both streams, merged)
  std::string err;  // standard error (empty when merged)
  int exit_status;  // -1 when the code returned
};
// Runs `body` with `input` on the console. `merged` sends both streams to
// one file, to check that their order survives buffering.
Output capture(const std::string& input, const std::function<void()>& body, bool merged = false);

// Resets the PCI and tools modules, installs the fake and a 32-bit BIOS.
class PciTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  FakePci pci;
};

}  // namespace pcitest
