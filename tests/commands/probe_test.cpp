// The probe of ids 0 to 6, one kind of target at a time, and drive_info.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "platform/console.h"
#include "tests/commands/bus_log.h"
#include "tests/support/scenario.h"

namespace {

using sim::disk::DiskOptions;
using sim::disk::Fault;
using sim::disk::FaultCommand;
using sim::disk::SyncMode;

const char kTurOk[] =
    "Sending Test Unit Ready Command to ID #1...   \n"
    "Script interrupt #00000000 was received.\n"
    "Status = 00,  Msg_in = 00\n"
    "Test Unit Ready Successful.\n"
    "Sending Inquiry Command...\n";
const char kDone[] = "Script interrupt #00000000 was received.\n";
const char kReport[] = "Status = 00,  Msg_in = 00\n";

std::string dump(const char* byte7) {
  return std::string("\n  0: 00 00 02 02 1f 00 00 ") + byte7 +
         " 56 59 58 53 49 4d 20 20    ........VYXSIM  \n"
         " 10: 56 49 52 54 55 41 4c 20 44 49 53 4b 20 20 20 20    VIRTUAL DISK    \n"
         " 20: 31 2e 30 20 \n\n";
}

std::string capacity(const char* report, const char* line) {
  return std::string("Sending Read Capacity Command...\n") + kDone + report + line;
}

struct Kind {
  const char* name;
  DiskOptions options;
  std::string id1;  // the probe's output for id 1
  int16_t attached;
  uint32_t lastblock;
  uint16_t blocklength;
  uint16_t offperiod;
};

std::vector<Kind> kinds() {
  std::vector<Kind> k;
  {
    DiskOptions o = vyx_test::small_disk();  // unit attention after the bus reset
    k.push_back({"UnitAttention", o,
                 "Sending Test Unit Ready Command to ID #1...   \n" + std::string(kDone) +
                     "Status = 02,  Msg_in = 00\n"
                     "Test Unit Ready Successful.\n"
                     "Sending Inquiry Command...\n" +
                     kDone + kReport + dump("00") +
                     capacity(kReport, "last block = 2047  length = 512\n"),
                 1, 2047, 512, 0});
  }
  {
    DiskOptions o = vyx_test::quiet_disk();
    o.inquiry_length = 5;  // the dump still shows 36 bytes
    k.push_back({"ShortInquiry", o,
                 kTurOk +
                     std::string("Phase mismatch at script address 198\n"
                                 "Expecting STATUS phase.\n") +
                     kDone + kReport +
                     "\n  0: 00 00 02 02 1f 00 00 00 00 00 00 00 00 00 00 00    ................\n"
                     " 10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00    ................\n"
                     " 20: 00 00 00 00 \n\n" +
                     capacity(kReport, "last block = 2047  length = 512\n"),
                 1, 2047, 512, 0});
  }
  {
    DiskOptions o = vyx_test::quiet_disk();
    o.sync = SyncMode::kOffer;
    o.sync_factor = 0x32;
    o.sync_offset = 8;
    k.push_back({"SyncAccepted", o,
                 kTurOk + std::string(kDone) + "The period is now 200 ns.\nThe offset is now 8.\n" +
                     kDone + kReport + kReport + dump("10") +
                     capacity(kReport, "last block = 2047  length = 512\n"),
                 1, 2047, 512, 0x1800});
  }
  {
    DiskOptions o = vyx_test::quiet_disk();
    o.sync = SyncMode::kReject;
    k.push_back({"SyncRefused", o,
                 kTurOk + std::string(kDone) + kDone + kReport + kReport + dump("10") +
                     capacity(kReport, "last block = 2047  length = 512\n"),
                 1, 2047, 512, 0});
  }
  {
    DiskOptions o = vyx_test::quiet_disk();
    o.ready = false;
    k.push_back({"NotReady", o,
                 "Sending Test Unit Ready Command to ID #1...   \n" + std::string(kDone) +
                     "Status = 02,  Msg_in = 00\n"
                     "Test Unit Ready Successful.\n"
                     "Sending Inquiry Command...\n" +
                     kDone + kReport + dump("00") +
                     capacity("Status = 02,  Msg_in = 00\n", "last block = 0  length = 0\n"),
                 1, 0, 0, 0});
  }
  {
    DiskOptions o = vyx_test::quiet_disk();
    o.block = 65536;
    o.size = 64 * 65536;
    k.push_back({"Blocks64K", o,
                 kTurOk + std::string(kDone) + kReport + dump("00") +
                     capacity(kReport, "last block = 63  length = 0\n"),
                 1, 63, 0, 0});
  }
  {
    DiskOptions o = vyx_test::quiet_disk();
    o.fault = Fault::kParity;
    o.fault_command = FaultCommand::kInquiry;
    k.push_back(
        {"InquiryFails", o, kTurOk + std::string("A parity error has occured.\n"), 0, 0, 0, 0});
  }
  return k;
}

std::string absent(int id) {
  return "Sending Test Unit Ready Command to ID #" + std::to_string(id) +
         "...   \nSelection Time-out\nSCSI ID #" + std::to_string(id) + " Not Responding.\n";
}

class Probe : public ::testing::TestWithParam<Kind> {};

TEST_P(Probe, TranscriptAndTable) {
  const Kind& k = GetParam();
  BusLog bus;
  vyx_test::Scenario s({}, "\nnext");
  s.machine().set_observer(&bus);
  s.attach_disk(1, k.options);
  s.bring_up();
  get_drive_info();
  std::string expected = absent(0) + k.id1;
  for (int id = 2; id <= 6; ++id) expected += absent(id);
  expected += "\nHit any key to continue.\n";
  EXPECT_EQ(s.output(), expected);
  EXPECT_EQ(info[1].attached, k.attached);
  EXPECT_EQ(info[1].lastblock, k.lastblock);
  EXPECT_EQ(info[1].blocklength, k.blocklength);
  EXPECT_EQ(info[1].offperiod, k.offperiod);
  EXPECT_EQ(dos::getchar(), 'n');  // the key wait took the newline only
  s.machine().set_observer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Probe, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// The negotiated setting is what READ CAPACITY selects with; a later
// drive_info selects with it too and sends IDENTIFY alone, not the SDTR.
TEST(Probe, NegotiatedSettingIsUsedFromTheNextSelection) {
  DiskOptions o = vyx_test::quiet_disk();
  o.sync = SyncMode::kOffer;
  o.sync_factor = 0x32;
  o.sync_offset = 8;
  BusLog bus;
  vyx_test::Scenario s({}, "\n");
  s.machine().set_observer(&bus);
  s.attach_disk(0, o);
  s.bring_up();
  get_drive_info();
  // TEST UNIT READY, INQUIRY, the negotiation, READ CAPACITY (ids 1-6 absent).
  ASSERT_GE(bus.settings.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bus.settings.begin(), bus.settings.begin() + 4),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x18}));
  EXPECT_EQ(bus.messages_out[2], (std::vector<uint8_t>{0x80, 0x01, 0x03, 0x01, 0x28, 0x08}));

  (void)s.output();
  bus = BusLog{};
  dos::local_array<unsigned char, 36> inquiry;
  EXPECT_EQ(drive_info(0, inquiry.ptr()), 0);
  EXPECT_EQ(s.output(), std::string(kDone) + kReport);
  EXPECT_EQ(bus.settings, (std::vector<uint8_t>{0x18}));
  EXPECT_EQ(bus.messages_out, (std::vector<std::vector<uint8_t>>{{0xC0}}));
  EXPECT_EQ(bus.commands, (std::vector<std::vector<uint8_t>>{{0x12, 0, 0, 0, 0x24, 0}}));
  s.machine().set_observer(nullptr);
}

// Every operation taking a drive refuses an id outside 0 to 6 before it
// looks at info, with one line and nothing on the bus.
TEST(Refusal, DriveOutsideTheIds) {
  BusLog bus;
  vyx_test::Scenario s;
  s.machine().set_observer(&bus);
  s.bring_up();
  dos::local_array<unsigned char, 36> buf;
  for (int16_t drive : {int16_t(-1), int16_t(7), int16_t(32767)}) {
    const std::string line = "Drive " + std::to_string(drive) + " refused: SCSI ids are 0 to 6.\n";
    EXPECT_EQ(test_unit_ready(drive), kBadDrive);
    EXPECT_EQ(drive_info(drive, buf.ptr()), kBadDrive);
    EXPECT_EQ(sync_neg(drive), kBadDrive);
    EXPECT_EQ(d_rw(1, drive, 0, 1, buf.ptr(), uint16_t(buf.size())), kBadDrive);
    EXPECT_EQ(d_mode_sense(drive, 0x3F, 12, buf.ptr(), uint16_t(buf.size())), kBadDrive);
    EXPECT_EQ(request_sense(drive, buf.ptr()), kBadDrive);
    EXPECT_EQ(format_unit(drive), kBadDrive);
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += line;
    EXPECT_EQ(s.output(), seven);
  }
  EXPECT_EQ(bus.selections, 0);
  s.machine().set_observer(nullptr);
}

}  // namespace
