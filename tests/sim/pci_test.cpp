// The PCI function: identity, decoding of the register block by the command
// register and the base registers, and the order functions are listed in.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

TEST(PciFunction, ListsControllersInOrderWithTheirIdentity) {
  sim::Machine m;
  m.add_controller({.device_id = 1});
  m.add_controller({.device_id = 4, .io_base = 0xE800, .mem_base = 0xD8000});
  uint8_t bus = 9, devfn = 9;
  ASSERT_TRUE(m.pci_function(1, bus, devfn));
  EXPECT_EQ(bus, 0);
  EXPECT_EQ(devfn, 1 << 3);
  EXPECT_FALSE(m.pci_function(2, bus, devfn));
  EXPECT_EQ(m.pci_config_read(0, 0, 0x00), 0x00011000u);
  EXPECT_EQ(m.pci_config_read(0, 1 << 3, 0x00), 0x00041000u);
  EXPECT_EQ(m.pci_config_read(0, 1 << 3, 0x10), 0xE801u);  // bit 0: I/O space
  EXPECT_EQ(m.pci_config_read(0, 1 << 3, 0x14), 0xD8000u);
  EXPECT_EQ(m.pci_config_read(0, 2 << 3, 0x00), 0xFFFFFFFFu);
  EXPECT_EQ(m.pci_config_read(1, 0, 0x00), 0xFFFFFFFFu);
}

TEST(PciFunction, BaseRegistersSizeA256ByteBlock) {
  sim::Machine m;
  m.add_controller({});
  m.pci_config_write(0, 0, 0x10, 0xFFFFFFFF);
  EXPECT_EQ(m.pci_config_read(0, 0, 0x10), 0xFFFFFF01u);
  m.pci_config_write(0, 0, 0x14, 0xFFFFFFFF);
  EXPECT_EQ(m.pci_config_read(0, 0, 0x14), 0xFFFFFF00u);
  m.pci_config_write(0, 0, 0x00, 0);  // identity is read-only
  EXPECT_EQ(m.pci_config_read(0, 0, 0x00), 0x00011000u);
}

TEST(PciFunction, CommandRegisterSwitchesPortAndWindowDecoding) {
  sim::Machine m;
  m.add_controller({.io_decode = false, .mem_decode = false});
  platform::install(&m);
  EXPECT_EQ(m.pci_config_read(0, 0, 0x04) & 0xFFFF, 0x0004u);
  m.io_write8(0xD834, 0x5A);
  EXPECT_EQ(m.io_read8(0xD834), 0xFF);
  EXPECT_EQ(m.mem_read8(0xDFE34), 0xFF);

  // As the program does when nothing is enabled: a base of its own, then
  // I/O, bus master, parity and SERR on.
  m.pci_config_write(0, 0, 0x10, 0x4000);
  m.pci_config_write(0, 0, 0x04, m.pci_config_read(0, 0, 0x04) | 0x145);
  EXPECT_EQ(m.pci_config_read(0, 0, 0x04) & 0xFFFF, 0x0145u);
  m.io_write8(0x4034, 0x5A);
  EXPECT_EQ(m.io_read8(0x4034), 0x5A);
  EXPECT_EQ(m.io_read8(0xD834), 0xFF);
  EXPECT_EQ(m.mem_read8(0xDFE34), 0xFF);

  m.pci_config_write(0, 0, 0x04, 0x0002);  // window only
  EXPECT_EQ(m.mem_read8(0xDFE34), 0x5A);
  EXPECT_EQ(m.io_read8(0x4034), 0xFF);
  platform::install(nullptr);
}

TEST(PciFunction, WindowOutsideAdapterSpaceIsNotDecoded) {
  sim::Machine m;
  m.add_controller({.mem_base = 0x50000});
  dos::memory()[0x50034] = 0x77;
  EXPECT_EQ(m.mem_read8(0x50034), 0x77);  // RAM answers
}

TEST(PciFunction, BusMasterOffMeansTheScriptCannotBeFetched) {
  Rig rig(Rig::Access::kPorts, {.bus_master = false});
  Stop s = rig.run(0x000);
  EXPECT_EQ(s.dstat, 0x20);
  EXPECT_EQ(s.offset, 0u);
}

}  // namespace
}  // namespace simtest
