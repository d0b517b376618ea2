// Chip set-up as register accesses, and start-up on a simulated machine.
#include "PCIEXP/siop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PCIEXP/script.h"
#include "TOOLS/tools.h"
#include "platform/hardware.h"
#include "tests/pciexp/recording_bus.h"
#include "tests/support/scenario.h"

namespace {

class InitSiop : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_reset();
    MEM_MAP = 0;
    TARN_SEG = 0xE800;
    platform::install(&bus);
  }
  void TearDown() override {
    platform::install(nullptr);
    tools_reset();
  }
  RecordingBus bus;
};

// Registers hold other bits before the set-up: they must survive, and
// SEL_TIMEOUT is written whatever it held.
TEST_F(InitSiop, ReadModifyWritesInOrderWithTheResetDelays) {
  bus.store = {{0xE804, 0x80}, {0xE84A, 0x00}, {0xE803, 0x04}, {0xE801, 0x20}, {0xE818, 0x01},
               {0xE838, 0x02}, {0xE800, 0x41}, {0xE84E, 0x10}, {0xE848, 0xAA}};
  init_siop();
  const std::vector<Access> expected = {
      {'i', 0xE814, 0x00}, {'o', 0xE814, 0x40},  // ISTAT reset begins
      {'i', 0xE814, 0x40}, {'o', 0xE814, 0x00},  // and ends
      {'i', 0xE804, 0x80}, {'o', 0xE804, 0x87},  // own id 7
      {'i', 0xE84A, 0x00}, {'o', 0xE84A, 0x80},  // RESPONSE_ID was 0
      {'i', 0xE803, 0x04}, {'o', 0xE803, 0x37},  // SCNTL3
      {'i', 0xE801, 0x20}, {'o', 0xE801, 0x28},  // RST asserted
      {'d', 1, 0},                               //
      {'i', 0xE801, 0x28}, {'o', 0xE801, 0x20},  // RST released
      {'d', 300, 0},                             //
      {'i', 0xE818, 0x01}, {'o', 0xE818, 0x81},  // CHIP_TEST0
      {'i', 0xE838, 0x02}, {'o', 0xE838, 0x82},  // DMA_MODE
      {'i', 0xE800, 0x41}, {'o', 0xE800, 0x4D},  // SCSI_CTL0
      {'i', 0xE804, 0x87}, {'o', 0xE804, 0xE7},  // selection answers
      {'i', 0xE84E, 0x10}, {'o', 0xE84E, 0x12},  // SCSI_TEST2
      {'o', 0xE848, 0x0F},                       // SEL_TIMEOUT, not read
  };
  EXPECT_EQ(bus.log, expected);
}

TEST_F(InitSiop, NonZeroResponseIdIsLeftAlone) {
  bus.store[0xE84A] = 0x40;
  init_siop();
  int accesses = 0;
  for (const Access& a : bus.log)
    if (a.address == 0xE84A) {
      ++accesses;
      EXPECT_EQ(a.op, 'i');
    }
  EXPECT_EQ(accesses, 1);
  EXPECT_EQ(bus.store[0xE84A], 0x40);
}

std::string first_lines(const std::string& text, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n && pos != std::string::npos; ++i) {
    pos = text.find('\n', pos);
    if (pos != std::string::npos) ++pos;
  }
  return text.substr(0, pos);
}

// Start-up on the default machine (one disk at id 0): the table and script
// lines, the self-test's done_init, then the probe; the bus reset the chip
// drove itself leaves a condition that is cleared, not reported.
TEST(StartUp, SelfTestLineComesBeforeTheProbeInEitherAccessMode) {
  for (bool ports : {false, true}) {
    vyx_test::Scenario s({}, "\n");
    s.attach_disk(0);
    if (ports) s.use_ports();
    init_system();
    const std::string script_at = dos::far_text(SCRIPT.ptr()).c_str();
    EXPECT_EQ(first_lines(s.output(), 6),
              "buffer_table address = " + std::string(dos::far_text(buffer_table).c_str()) +
                  "\n"
                  "SCRIPT address = " +
                  script_at +
                  "\nsize = 616\n"
                  "Script interrupt #00000001 was received.\n"
                  "Sending Test Unit Ready Command to ID #0...   \n"
                  "Script interrupt #00000000 was received.\n")
        << (ports ? "ports" : "window");
  }
}

// A controller that cannot fetch its script (bus mastering off) fails the
// self-test; start-up reports it and goes on to the probe.
TEST(StartUp, FailedSelfTestGoesOnToTheProbe) {
  sim::ControllerConfig config;
  config.bus_master = false;
  vyx_test::Scenario s(config, "\n");
  init_system();
  std::string text = s.output();
  std::string expected = "a bus fault occured\n";  // the self-test
  for (int id = 0; id <= 6; ++id)
    expected += "Sending Test Unit Ready Command to ID #" + std::to_string(id) +
                "...   \na bus fault occured\nSCSI ID #" + std::to_string(id) +
                " Not Responding.\n";
  expected += "\nHit any key to continue.\n";
  ASSERT_GT(text.size(), expected.size());
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

}  // namespace
