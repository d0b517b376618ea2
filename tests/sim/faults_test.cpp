// Planned controller faults: each strikes only the starts it names and
// leaves in the chip what the failure itself would.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

using sim::ChipFault;

struct FaultCase {
  const char* name;
  ChipFault kind;
  int reg;  // DSTAT or SIST1; 0: no condition at all
  uint8_t bit;
};

class ChipFaults : public ::testing::TestWithParam<FaultCase> {};

// The fault planned for start 2 strikes the selection entry's start only:
// the self-test before it and the command after it run as usual.
TEST_P(ChipFaults, StrikeTheNamedStartOnly) {
  const FaultCase& c = GetParam();
  sim::ControllerConfig config;
  config.faults.rules.push_back({c.kind, 2});
  Rig rig(Rig::Access::kPorts, config);
  rig.attach(0, command_steps());

  Stop self_test = rig.run(0x00);
  EXPECT_EQ(self_test.dstat, 0x04);
  EXPECT_EQ(self_test.code, 1u);

  Stop s = rig.run(0x08);
  EXPECT_EQ(s.dstat, c.reg == kDstat ? c.bit : 0);
  EXPECT_EQ(s.sist0, 0);
  EXPECT_EQ(s.sist1, c.reg == kSist1 ? c.bit : 0);
  EXPECT_EQ(s.offset, 0x08u);  // nothing ran: the pointer is at the start
  EXPECT_FALSE(rig.chip().running());
  if (c.reg == 0) {
    EXPECT_EQ(s.istat & 0x03, 0);
  }
  // A bus fault leaves the PCI status register's master abort bit, a parity
  // error its detected-parity bit.
  uint32_t status = rig.machine.pci_config_read(0, 0, 0x04) >> 16;
  EXPECT_EQ((status & 0x2000) != 0, c.kind == ChipFault::kBusFault);
  EXPECT_EQ((status & 0x8000) != 0, c.kind == ChipFault::kPciParity);

  Stop after = rig.command();
  EXPECT_EQ(after.dstat, 0x04);
  EXPECT_EQ(after.code, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChipFaults,
    ::testing::Values(FaultCase{"illegal", ChipFault::kIllegal, kDstat, 0x01},
                      FaultCase{"watchdog", ChipFault::kWatchdog, kDstat, 0x02},
                      FaultCase{"bus_fault", ChipFault::kBusFault, kDstat, 0x20},
                      FaultCase{"gp_timer", ChipFault::kGpTimer, kSist1, 0x02},
                      FaultCase{"hang", ChipFault::kHang, 0, 0},
                      FaultCase{"pci_parity", ChipFault::kPciParity, kDstat, 0x40}),
    [](const auto& info) { return std::string(info.param.name); });

// A fault for every start strikes each one, except where a rule names that
// start: then the named one applies.
TEST(ChipFaultPlan, EveryStartUnlessOneIsNamed) {
  sim::ControllerConfig config;
  config.faults.rules = {{ChipFault::kWatchdog, 0}, {ChipFault::kIllegal, 2}};
  Rig rig(Rig::Access::kPorts, config);
  EXPECT_EQ(rig.run(0x00).dstat, 0x02);
  EXPECT_EQ(rig.run(0x00).dstat, 0x01);
  EXPECT_EQ(rig.run(0x00).dstat, 0x02);
}

}  // namespace
}  // namespace simtest
