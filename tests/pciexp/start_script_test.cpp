// Every way a run can end, produced by real runs on the simulated machine,
// with the exact console text and result.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/console.h"
#include "sim/chip/controller.h"
#include "tests/support/scenario.h"

using dos::far_ptr;

namespace {

using sim::Phase;
using sim::disk::DiskOptions;
using sim::disk::Fault;
using sim::disk::FaultCommand;
using T = sim::ScriptedTarget;

DiskOptions disk(Fault fault = Fault::kNone, FaultCommand on = FaultCommand::kAny) {
  DiskOptions o = vyx_test::quiet_disk();
  o.fault = fault;
  o.fault_command = on;
  return o;
}

dos::static_array<unsigned char, 1024> data;  // the buffer commands read into
far_ptr<uint16_t> setting_of(int id) {
  far_ptr<_info> r = info.ptr() + id;
  return far_ptr<uint16_t>(r.seg(), uint16_t(r.off() + offsetof(_info, offperiod)));
}

TEST(StartScript, SelfTestAndCompletedCommand) {
  vyx_test::Scenario s;
  s.attach_disk(0, disk());
  s.bring_up();
  dos::local_array<uint16_t, 1> junk;
  EXPECT_EQ(start_script(kStartSelfTest, junk.ptr()), 1);
  EXPECT_EQ(s.output(), "Script interrupt #00000001 was received.\n");
  EXPECT_EQ(test_unit_ready(0), 0);
  EXPECT_EQ(s.output(), "Script interrupt #00000000 was received.\nStatus = 00,  Msg_in = 00\n");
}

// Conditions a disk can be told to cause, met while reading one block.
struct DiskRow {
  const char* name;
  Fault fault;
  int16_t result;
  const char* text;  // start_script's lines, then d_rw's report line
};

class DiskConditions : public ::testing::TestWithParam<DiskRow> {};

TEST_P(DiskConditions, ReadEndsWithTheRowsResultAndText) {
  const DiskRow& row = GetParam();
  vyx_test::Scenario s;
  s.attach_disk(0, disk(row.fault, FaultCommand::kRead));
  s.bring_up_attached(0, 2047, 512);
  EXPECT_EQ(d_rw(1, 0, 5, 2, data.ptr(), uint16_t(data.size())), row.result);
  EXPECT_EQ(s.output(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DiskConditions,
    ::testing::Values(
        DiskRow{"Parity", Fault::kParity, 3,
                "A parity error has occured.\nmsg_in = 0,  status = 0\n"},
        DiskRow{"Dropped", Fault::kDrop, 5,
                "an unexpected disconnect occured.\nmsg_in = 0,  status = 0\n"},
        DiskRow{"Stalled", Fault::kStall, 7, "Handshake timer Expired\nmsg_in = 0,  status = 0\n"},
        DiskRow{"ReservedPhase", Fault::kReservedPhase, int16_t(0xFF01),
                "Script interrupt #0000ff01 was received.\nmsg_in = 0,  status = 0\n"},
        DiskRow{"CompleteBeforeStatus", Fault::kEarlyComplete, int16_t(0xFF02),
                "Script interrupt #0000ff02 was received.\nmsg_in = 0,  status = 0\n"},
        DiskRow{"DataAfterReselection", Fault::kReselectPhase, int16_t(0xFF04),
                "Script interrupt #0000ff04 was received.\nmsg_in = 4,  status = 0\n"},
        DiskRow{"DataAfterStatus", Fault::kStatusPhase, int16_t(0xFF05),
                "Script interrupt #0000ff05 was received.\nmsg_in = 0,  status = 0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A target that drives RST while the controller waits for it to reselect.
TEST(StartScript, BusResetFromATarget) {
  vyx_test::Scenario s;
  s.attach_scripted(0, {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                        T::in(Phase::kMessageIn, {0x04}), T::disconnect(), T::reset_bus(1000000)});
  s.bring_up();
  EXPECT_EQ(test_unit_ready(0), 4);
  EXPECT_EQ(s.output(), "A scsi reset was received.\n");
}

// An SDTR answered with a 2-byte extended message: err3 with ACK still on
// the length byte, and the target's setting untouched.
TEST(StartScript, ExtendedMessageOfTheWrongLength) {
  DiskOptions o = disk(Fault::kExtLength);
  o.sync = sim::disk::SyncMode::kOffer;
  o.sync_factor = 0x32;
  o.sync_offset = 8;
  vyx_test::Scenario s;
  s.attach_disk(0, o);
  s.bring_up();
  info[0].offperiod = 0x1800;
  EXPECT_EQ(sync_neg(0), int16_t(0xFF03));
  EXPECT_EQ(s.output(), "Script interrupt #0000ff03 was received.\n");
  EXPECT_TRUE(s.controller().ack_held());
  EXPECT_EQ(ext_msg[0], 2);
  EXPECT_EQ(info[0].offperiod, 0x1800);
}

TEST(StartScript, AbsentIdTimesOut) {
  vyx_test::Scenario s;
  s.bring_up();
  EXPECT_EQ(test_unit_ready(3), 7);
  EXPECT_EQ(s.output(), "Selection Time-out\n");
}

TEST(StartScript, ShortDataIsAPhaseMismatchNamingTheBusPhase) {
  DiskOptions o = disk();
  o.inquiry_length = 5;
  vyx_test::Scenario s;
  s.attach_disk(0, o);
  s.bring_up();
  // INQUIRY for 36 bytes, not resumed.
  buffer_table[device].count = 0x33000000;
  buffer_table[cmd_adr] = {6, getPhysAddr(inquiry_cmd.ptr())};
  buffer_table[sendmsg] = {1, getPhysAddr(identify_msg.ptr())};
  buffer_table[status_adr] = {1, getPhysAddr(status.ptr())};
  buffer_table[rcvmsg] = {1, getPhysAddr(msg_in.ptr())};
  buffer_table[data_adr] = {36, getPhysAddr(data.ptr())};
  EXPECT_EQ(start_script(kStartSelection, setting_of(0)), 8);
  EXPECT_EQ(s.output(), "Phase mismatch at script address 198\nExpecting STATUS phase.\n");
}

TEST(StartScript, DmaToNothingIsABusFault) {
  vyx_test::Scenario s;
  s.attach_disk(0, disk());
  s.bring_up();
  EXPECT_EQ(request_sense(0, far_ptr<unsigned char>(0xC000, 0x0000)), 10);
  EXPECT_EQ(s.output(), "a bus fault occured\n");
}

TEST(StartScript, IllegalInstructionShowsItsOffset) {
  vyx_test::Scenario s;
  s.attach_disk(0, disk());
  s.bring_up();
  script[68] = 0xB8000000;  // transfer of control 111: no such instruction
  EXPECT_EQ(test_unit_ready(0), 1);
  EXPECT_EQ(s.output(), "An illegal instruction was detected at script address 110\n");
}

TEST(StartScript, LoopingScriptMeetsTheWatchdog) {
  sim::ControllerConfig config;
  config.watchdog_instructions = 1000;
  vyx_test::Scenario s(config);
  s.bring_up();
  script[0] = 0x80880000;  // JUMP to itself
  script[1] = 0xFFFFFFF8;
  dos::local_array<uint16_t, 1> junk;
  EXPECT_EQ(start_script(kStartSelfTest, junk.ptr()), 2);
  EXPECT_EQ(s.output(), "A watchdog timeout was detected.\n");
}

TEST(StartScript, GeneralPurposeTimer) {
  vyx_test::Scenario s;
  s.attach_disk(0, disk(Fault::kHang, FaultCommand::kRead));
  s.bring_up_attached(0, 2047, 512);
  write_reg(sim::chip::kGpTimer,
            0x01);  // fires 1 ms on, while the script waits for the reselection
  EXPECT_EQ(d_rw(1, 0, 0, 1, data.ptr(), uint16_t(data.size())), 7);
  EXPECT_EQ(s.output(), "General Purpose Timer Expired\nmsg_in = 4,  status = 0\n");
}

// Another initiator selects the controller: while it arbitrates for a
// selection (err6), or while it waits for a reselection (err7).
TEST(StartScript, SelectedByAnotherInitiator) {
  {
    vyx_test::Scenario s;
    s.attach_disk(0, disk(Fault::kSelectHost));
    s.bring_up();
    EXPECT_EQ(test_unit_ready(0), int16_t(0xFF06));
    EXPECT_EQ(s.output(), "Script interrupt #0000ff06 was received.\n");
  }
  {
    vyx_test::Scenario s;
    s.attach_scripted(0,
                      {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6),
                       T::in(Phase::kMessageIn, {0x04}), T::disconnect(), T::select_host(1000000)});
    s.bring_up();
    EXPECT_EQ(test_unit_ready(0), int16_t(0xFF07));
    EXPECT_EQ(s.output(), "Script interrupt #0000ff07 was received.\n");
  }
}

TEST(StartScript, EachReselectionResumesTheRun) {
  for (unsigned times : {1u, 2u}) {
    DiskOptions o = disk();
    o.disconnect = times;
    vyx_test::Scenario s;
    sim::disk::Disk& d = s.attach_disk(0, o);
    s.bring_up_attached(0, 2047, 512);
    for (int i = 0; i < 1024; ++i)
      dynamic_cast<sim::disk::MemoryImage&>(*sim::disk::image_of(d)).bytes()[512 + i] =
          uint8_t(i * 7 + i / 512);
    EXPECT_EQ(d_rw(1, 0, 1, 2, data.ptr(), uint16_t(data.size())), 0);
    std::string pair = "Script interrupt #0000ff09 was received.\ndisconnect\n";
    std::string expected;
    for (unsigned i = 0; i < times; ++i) expected += pair;
    expected += "Script interrupt #00000000 was received.\nmsg_in = 0,  status = 0\n";
    EXPECT_EQ(s.output(), expected) << times;
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(data[i], uint8_t(i * 7 + i / 512)) << i;
  }
}

// A target that disconnects and never comes back: the wait ends with the
// key, result 9, nothing printed, the key left for the next read. The
// controller is left waiting; the next command starts it afresh.
TEST(StartScript, KeyEndsAHang) {
  vyx_test::Scenario s({}, "k\n");
  s.attach_disk(0, disk(Fault::kHang, FaultCommand::kRead));
  s.attach_disk(1, disk());
  s.bring_up_attached(0, 2047, 512);
  EXPECT_EQ(d_rw(1, 0, 0, 1, data.ptr(), uint16_t(data.size())), 9);
  EXPECT_EQ(s.output(), "msg_in = 4,  status = 0\n");
  EXPECT_EQ(dos::getch(), 'k');
  EXPECT_EQ(test_unit_ready(1), 0);
  EXPECT_EQ(s.output(), "Script interrupt #00000000 was received.\nStatus = 00,  Msg_in = 00\n");
}

// SDTR replies: the stored setting and the two lines, for factors and
// offsets around the limits, including bytes of 128 and more (read
// unsigned; too slow for the period code means asynchronous).
struct SyncRow {
  uint8_t factor, offset;
  uint16_t setting;
  int ns, shown_offset;
};

class SyncReply : public ::testing::TestWithParam<SyncRow> {};

TEST_P(SyncReply, BecomesTheTargetsSetting) {
  const SyncRow& r = GetParam();
  vyx_test::Scenario s;
  sim::ScriptedTarget& t =
      s.attach_scripted(0, {T::out(Phase::kMessageOut, 6),
                            T::in(Phase::kMessageIn, {0x01, 0x03, 0x01, r.factor, r.offset}),
                            T::out(Phase::kCommand, 6), T::in(Phase::kStatus, {0x00}),
                            T::in(Phase::kMessageIn, {0x00}), T::end()});
  s.bring_up();
  info[0].offperiod = 0xABCD;
  EXPECT_EQ(sync_neg(0), 0);
  EXPECT_EQ(info[0].offperiod, r.setting);
  EXPECT_EQ(s.output(), "The period is now " + std::to_string(r.ns) + " ns.\nThe offset is now " +
                            std::to_string(r.shown_offset) +
                            ".\nScript interrupt #00000000 was received.\n"
                            "Status = 00,  Msg_in = 00\n");
  EXPECT_EQ(t.received(Phase::kMessageOut),
            (std::vector<uint8_t>{0x80, 0x01, 0x03, 0x01, 0x28, 0x08}));
  EXPECT_EQ(ext_msg[0], 3);
  EXPECT_EQ((std::vector<uint8_t>{uint8_t(sync_in[0]), uint8_t(sync_in[1]), uint8_t(sync_in[2])}),
            (std::vector<uint8_t>{0x01, r.factor, r.offset}));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, SyncReply,
    ::testing::Values(SyncRow{0x19, 8, 0x0800, 160, 8},  // faster than 160 ns: held at 0x28
                      SyncRow{0x28, 8, 0x0800, 160, 8},  //
                      SyncRow{0x32, 8, 0x1800, 200, 8},  //
                      SyncRow{0x3E, 8, 0x3800, 280, 8},  //
                      SyncRow{0x64, 8, 0x6800, 400, 8},  //
                      SyncRow{0x7F, 8, 0x9800, 520, 8},  //
                      SyncRow{0x32, 0, 0x1000, 200, 0},  // no offset: asynchronous data
                      SyncRow{0x32, 0x0F, 0x1800, 200, 8},
                      SyncRow{0x80, 8, 0x9800, 520, 8},  // 512 ns asked: code 9, not the fastest
                      SyncRow{0xBE, 8, 0xF800, 760, 8},  // the slowest the code holds
                      // Slower: asynchronous, and the period line gives the target's own.
                      SyncRow{0xBF, 8, 0x0000, 764, 0}, SyncRow{0xC8, 8, 0x0000, 800, 0},
                      SyncRow{0xFF, 0xFF, 0x0000, 1020, 0},
                      SyncRow{0x32, 0x80, 0x1800, 200, 8}),  // offset of 128: held at 8
    [](const auto& info) {
      char name[32];
      std::snprintf(name, sizeof name, "Factor%02X_Offset%02X", info.param.factor,
                    info.param.offset);
      return std::string(name);
    });

// A reply taken in a run that then fails still sets the target and prints
// its lines before the error.
TEST(StartScript, ReplyInsideAFailingRunStillCounts) {
  vyx_test::Scenario s;
  s.attach_scripted(
      0, {T::out(Phase::kMessageOut, 6), T::in(Phase::kMessageIn, {0x01, 0x03, 0x01, 0x32, 0x08}),
          T::out(Phase::kCommand, 6), T::in(Phase::kReserved4, {0x00}), T::end()});
  s.bring_up();
  EXPECT_EQ(sync_neg(0), int16_t(0xFF01));
  EXPECT_EQ(info[0].offperiod, 0x1800);
  EXPECT_EQ(s.output(),
            "The period is now 200 ns.\nThe offset is now 8.\n"
            "Script interrupt #0000ff01 was received.\n");
}

}  // namespace

namespace {

// The data-entry counter steps through SCRATCHA in either register-access
// mode: three DATA IN moves use entries 0x38, 0x40 and 0x48 (a counter that
// did not step would put every block at the start of the buffer).
TEST(DataEntryCounter, ThreeBlocksInEitherAccessMode) {
  for (bool ports : {false, true}) {
    DiskOptions o = disk();
    o.block = 256;
    vyx_test::Scenario s;
    sim::disk::Disk& d = s.attach_disk(0, o);
    if (ports) s.use_ports();
    s.bring_up_attached(0, 4095, 256);
    auto& image = dynamic_cast<sim::disk::MemoryImage&>(*sim::disk::image_of(d)).bytes();
    for (int i = 0; i < 768; ++i) image[768 + i] = uint8_t(i / 256 + 1);
    EXPECT_EQ(d_rw(1, 0, 3, 3, data.ptr(), uint16_t(data.size())), 0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(data[i], uint8_t(i / 256 + 1)) << i;
    EXPECT_EQ(script[101], 0x50u) << (ports ? "ports" : "window");
    EXPECT_EQ(script[77], 0x38u);
  }
}

}  // namespace
