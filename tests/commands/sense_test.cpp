// Mode sense (both forms, short replies), request sense and format unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "TOOLS/tools.h"
#include "platform/hardware.h"
#include "sim/chip/controller.h"
#include "tests/commands/bus_log.h"
#include "tests/support/scenario.h"

namespace {

using sim::Phase;
using sim::disk::DiskOptions;
using T = sim::ScriptedTarget;

// Shared by the mode sense tests and not cleared between them, so a test may only rely on bytes
// its own call has filled. The size is a boundary too: 5120 is accepted as a length and 5121 is
// refused.
dos::static_array<unsigned char, 5120> mode_data;

const char kDone[] = "Script interrupt #00000000 was received.\n";
// A short reply prints the mismatch first, then the recovery's own normal ending. The tests
// compare output() whole, and it gives only the text printed since the call before.
const char kShortThenDone[] =
    "Phase mismatch at script address 198\nExpecting STATUS phase.\n"
    "Script interrupt #00000000 was received.\n";

// The length picks the command form: up to 255 fits the one-byte field of 0x1A, while 256 needs
// the two-byte field of 0x5A. `cdb` is the complete block expected on the bus.
struct SenseCase {
  const char* name;
  int16_t page, length;
  std::vector<uint8_t> cdb;
  bool short_reply;  // the disk has less than `length` bytes for the page
};

class ModeSense : public ::testing::TestWithParam<SenseCase> {};

TEST_P(ModeSense, BlockFormAndShortReplyRecovered) {
  const SenseCase& c = GetParam();
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.attach_disk(0, vyx_test::quiet_disk());
  s.bring_up_attached(0, 2047, 512);
  EXPECT_EQ(d_mode_sense(0, c.page, c.length, mode_data.ptr(), uint16_t(mode_data.size())), 0);
  EXPECT_EQ(bus.commands, (std::vector<std::vector<uint8_t>>{c.cdb}));
  EXPECT_EQ(s.output(), c.short_reply ? kShortThenDone : kDone);
  EXPECT_EQ(bus.selections, 1);  // the recovery does not select again
  EXPECT_EQ(bus.settings, (std::vector<uint8_t>{0x00}));
  // With fewer than 4 bytes asked for, the header is incomplete and mode_data may still hold an
  // earlier test's bytes.
  if (c.length >= 4) {
    // The header's mode data length counts the bytes after itself.
    unsigned total = c.length > 255 ? (mode_data[0] << 8 | mode_data[1]) + 2 : mode_data[0] + 1;
    if (c.short_reply) {
      EXPECT_LT(total, unsigned(c.length));
    }
    EXPECT_EQ(mode_data[c.length > 255 ? 7 : 3], 8) << "one block descriptor";
  }
  s.machine().set_observer(nullptr);
}

// 255 and 256 sit on either side of the switch of forms; 300 is 0x01, 0x2C. Twelve asks for less
// than the disk has, so the request is filled and needs no recovery. Page 0x7F is 0x3F with the
// page control bits 0x40, which ask for the changeable values.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ModeSense,
    ::testing::Values(
        SenseCase{"None", 0x3F, 0, {0x1A, 0, 0x3F, 0, 0x00, 0}, false},
        SenseCase{"Twelve", 0x3F, 12, {0x1A, 0, 0x3F, 0, 0x0C, 0}, false},
        SenseCase{"Max6", 0x3F, 255, {0x1A, 0, 0x3F, 0, 0xFF, 0}, true},
        SenseCase{"Min10", 0x3F, 256, {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0x00, 0}, true},
        SenseCase{"Ten300", 0x3F, 300, {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0x2C, 0}, true},
        SenseCase{"Changeable", 0x7F, 255, {0x1A, 0, 0x7F, 0, 0xFF, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Passes every access on to the machine and keeps the values written to
// one register (the chip clears CHIP_TEST3's discard bit itself).
class RegisterTap : public platform::Hardware {
 public:
  RegisterTap(platform::Hardware& hw, uint32_t phys) : hw_(hw), phys_(phys) {}
  std::vector<uint8_t> written;
  uint8_t io_read8(uint16_t port) override { return hw_.io_read8(port); }
  void io_write8(uint16_t port, uint8_t v) override { hw_.io_write8(port, v); }
  uint8_t mem_read8(uint32_t phys) override { return hw_.mem_read8(phys); }
  void mem_write8(uint32_t phys, uint8_t v) override {
    if (phys == phys_) written.push_back(v);
    hw_.mem_write8(phys, v);
  }
  bool pci_function(int i, uint8_t& b, uint8_t& d) override { return hw_.pci_function(i, b, d); }
  uint32_t pci_config_read(uint8_t b, uint8_t d, uint8_t r) override {
    return hw_.pci_config_read(b, d, r);
  }
  void pci_config_write(uint8_t b, uint8_t d, uint8_t r, uint32_t v) override {
    hw_.pci_config_write(b, d, r, v);
  }
  void delay_ms(unsigned ms) override { hw_.delay_ms(ms); }
  bool idle_forever() override { return hw_.idle_forever(); }

 private:
  platform::Hardware& hw_;
  uint32_t phys_;
};

// The FIFO is told to drop what it holds before the recovery run, and only
// then: a full reply is not followed by a recovery.
TEST(ModeSense, RecoverySetsTheFifoDiscardBit) {
  vyx_test::Scenario s;
  // Two connections, each sending a four-byte reply whose length byte is 3. The first is asked for
  // 12 bytes and falls short, the second for exactly 4 and does not.
  s.attach_scripted(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                        T::in(Phase::kDataIn, {3, 0, 0, 0}), T::in(Phase::kStatus, {0x00}),
                        T::in(Phase::kMessageIn, {0x00}), T::end(), T::out(Phase::kMessageOut, 1),
                        T::out(Phase::kCommand, 6), T::in(Phase::kDataIn, {3, 0, 0, 0}),
                        T::in(Phase::kStatus, {0x00}), T::in(Phase::kMessageIn, {0x00}), T::end()});
  s.bring_up_attached(0, 2047, 512);
  RegisterTap tap(s.machine(), 0xDFE00 + CHIP_TEST3);
  // Installed after bring-up, so that register writes made during it do not count.
  platform::install(&tap);
  EXPECT_EQ(d_mode_sense(0, 0x01, 12, mode_data.ptr(), uint16_t(mode_data.size())), 0);
  EXPECT_EQ(s.output(), kShortThenDone);
  ASSERT_EQ(tap.written.size(), 1u);
  EXPECT_NE(tap.written[0] & 0x04, 0);
  EXPECT_EQ(d_mode_sense(0, 0x01, 4, mode_data.ptr(), uint16_t(mode_data.size())), 0);
  EXPECT_EQ(s.output(), kDone);
  EXPECT_EQ(tap.written.size(), 1u);
  // tap is destroyed before s, so the machine has to be back in place before the test ends.
  platform::install(&s.machine());
}

// An id that is not attached is refused silently, a bad length with a message. Both happen before
// any selection, which the count of zero proves.
TEST(ModeSense, Refusals) {
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.attach_disk(0, vyx_test::quiet_disk());
  s.bring_up();
  EXPECT_EQ(d_mode_sense(0, 0x3F, 12, mode_data.ptr(), uint16_t(mode_data.size())), kNotAttached);
  EXPECT_EQ(s.output(), "");
  // Set by hand so that the calls below get past the attachment check to the length check.
  info[0].attached = 1;
  EXPECT_EQ(d_mode_sense(0, 0x3F, -1, mode_data.ptr(), uint16_t(mode_data.size())), kBadLength);
  EXPECT_EQ(d_mode_sense(0, 0x3F, 5121, mode_data.ptr(), uint16_t(mode_data.size())), kBadLength);
  EXPECT_EQ(d_mode_sense(0, 0x3F, 13, mode_data.ptr(), 12), kBadLength);
  EXPECT_EQ(s.output(),
            "Mode sense refused: length -1, the buffer holds 5120.\n"
            "Mode sense refused: length 5121, the buffer holds 5120.\n"
            "Mode sense refused: length 13, the buffer holds 12.\n");
  EXPECT_EQ(bus.selections, 0);
  EXPECT_EQ(d_mode_sense(0, 0x3F, 5120, mode_data.ptr(), uint16_t(mode_data.size())),
            0);  // the whole buffer is allowed
  s.machine().set_observer(nullptr);
}

// After the bus reset the disk holds a unit attention; REQUEST SENSE shows
// it (sense key 6), also on an id the probe never attached.
TEST(RequestSense, ShowsTheUnitAttention) {
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.attach_disk(0, vyx_test::small_disk());
  s.bring_up();
  // The return value 0 says the command ran; the CHECK CONDITION shows only in the printed status
  // 02.
  EXPECT_EQ(test_unit_ready(0), 0);
  EXPECT_EQ(s.output(), std::string(kDone) + "Status = 02,  Msg_in = 00\n");
  dos::local_array<unsigned char, 8> sense;
  // A marker just beyond the seven bytes asked for; an overrun would replace it.
  sense[7] = 0xEE;
  EXPECT_EQ(request_sense(0, sense.ptr()), 0);
  EXPECT_EQ(s.output(), kDone);
  EXPECT_EQ(sense[0] & 0x7F, 0x70);
  EXPECT_EQ(sense[2] & 0x0F, 0x06);
  EXPECT_EQ(sense[7], 0xEE);  // seven bytes only
  EXPECT_EQ(bus.commands.back(), (std::vector<uint8_t>{0x03, 0, 0, 0, 0x07, 0}));
  s.machine().set_observer(nullptr);
}

TEST(RequestSense, ShortReplyIsAPhaseMismatch) {
  vyx_test::Scenario s;
  sim::ScriptedTarget& t =
      s.attach_scripted(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                            T::in(Phase::kDataIn, {0x70, 0, 0x05, 0}), T::in(Phase::kStatus, {0}),
                            T::in(Phase::kMessageIn, {0}), T::end()});
  s.bring_up();
  dos::local_array<unsigned char, 8> sense;
  // Four of the seven bytes arrive. Unlike mode sense there is no recovery run: the call returns
  // 8, the output ends at the mismatch, and the bytes that came stay in the buffer.
  EXPECT_EQ(request_sense(0, sense.ptr()), 8);
  EXPECT_EQ(s.output(), "Phase mismatch at script address 198\nExpecting STATUS phase.\n");
  EXPECT_EQ(sense[2], 0x05);
  EXPECT_EQ(t.selections(), 1);
}

// The disk disconnects while it formats (identify grants the privilege).
TEST(FormatUnit, DisconnectingTargetCompletes) {
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.attach_disk(0, vyx_test::quiet_disk());
  s.bring_up_attached(0, 2047, 512);
  // The single call spans the disconnection: it prints the disconnect, and returns 0 after the
  // final interrupt without sending the command again.
  EXPECT_EQ(format_unit(0), 0);
  EXPECT_EQ(s.output(),
            "Script interrupt #0000ff09 was received.\ndisconnect\n"
            "Script interrupt #00000000 was received.\n");
  EXPECT_EQ(bus.commands, (std::vector<std::vector<uint8_t>>{{0x04, 0, 0, 0, 0, 0}}));
  // 0xC0 is IDENTIFY (0x80) with the disconnect bit 0x40, for unit 0.
  EXPECT_EQ(bus.messages_out, (std::vector<std::vector<uint8_t>>{{0xC0}}));
  s.machine().set_observer(nullptr);
}

}  // namespace
