// The per-target table, the fixed command blocks and messages, and the
// probe of SCSI ids 0 to 6 with TEST UNIT READY, INQUIRY and READ CAPACITY.
#include <cstdio>

#include "COMMANDS/commands.h"
#include "COMMANDS/table_fill.h"
#include "PCIEXP/siop.h"
#include "platform/console.h"

using dos::far_ptr;

dos::static_array<_info, kTargets> info;

dos::static_array<unsigned char, 1> status;
dos::static_array<unsigned char, 1> msg_in;

dos::static_array<unsigned char, 1> identify_msg = {0xC0};
dos::static_array<unsigned char, 6> test_unit_ready_cmd = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
dos::static_array<unsigned char, 6> inquiry_cmd = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
dos::static_array<unsigned char, 10> read_capacity_cmd = {0x25, 0x00, 0x00, 0x00, 0x00,
                                                          0x00, 0x00, 0x00, 0x00, 0x00};
dos::static_array<unsigned char, 6> sync_msg = {0x80, 0x01, 0x03, 0x01, 0x28, 0x08};
dos::static_array<unsigned char, 6> format_unit_cmd = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
dos::static_array<unsigned char, 6> request_sense_cmd = {0x03, 0x00, 0x00, 0x00, 0x07, 0x00};
const unsigned char scntl3_val = 0x33;

namespace {

constexpr int kInquiryLength = 36;
constexpr unsigned char kSyncFlag = 0x10;  // inquiry byte 7: synchronous transfer offered

uint32_t big_endian32(const unsigned char* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

}  // namespace

using namespace cmd;

int16_t test_unit_ready(int16_t drive) {
  if (!drive_in_range(drive)) return kBadDrive;
  set_device(drive, 0);
  set_entry(cmd_adr, 6, test_unit_ready_cmd.ptr());
  set_plain_messages();
  int16_t result = start_script(kStartSelection, offperiod_of(drive));
  if (result == 0) print_status_report();
  return result;
}

int16_t drive_info(int16_t drive, far_ptr<unsigned char> buffer) {
  if (!drive_in_range(drive)) return kBadDrive;
  // Bytes a short reply does not send read as 0, not as what the buffer
  // held before (another target's data, whose byte 7 would then decide on
  // a negotiation this target never offered).
  for (int k = 0; k < kInquiryLength; ++k) buffer[k] = 0;
  set_device(drive, info[drive].offperiod);
  set_entry(cmd_adr, 6, inquiry_cmd.ptr());
  set_entry(data_adr, kInquiryLength, buffer);
  // The message entries are set here too, not inherited: after a negotiation
  // the sendmsg entry would still hold the SDTR message, and INQUIRY from the
  // menu would renegotiate each time.
  set_plain_messages();
  int16_t result = start_script(kStartSelection, offperiod_of(drive));
  if (result == kPhaseMismatch) result = resume_after_short_data(drive);
  if (result != 0) return result;
  if (info[drive].offperiod == 0 && (buffer[7] & kSyncFlag) != 0) result = sync_neg(drive);
  print_status_report();
  return result;
}

void get_drive_info() {
  dos::local_array<unsigned char, 40> buffer;
  dos::local_array<unsigned char, 8> cap_data;
  for (int16_t i = 0; i < kTargets; ++i) {
    info[i].offperiod = 0;
    info[i].attached = 0;
    std::printf("Sending Test Unit Ready Command to ID #%d...   \n", i);
    int16_t error = test_unit_ready(i);
    if (error != 0) {
      std::printf("SCSI ID #%d Not Responding.\n", i);
      continue;
    }
    std::printf("Test Unit Ready Successful.\n");

    std::printf("Sending Inquiry Command...\n");
    error = drive_info(i, buffer.ptr());
    if (error != 0) continue;
    print_buffer(buffer.ptr(), kInquiryLength);
    info[i].attached = 1;

    set_device(i, info[i].offperiod);
    set_entry(cmd_adr, 10, read_capacity_cmd.ptr());
    for (int k = 0; k < 8; ++k) cap_data[k] = 0;
    set_entry(data_adr, 8, cap_data.ptr());
    set_entry(sendmsg, 1, identify_msg.ptr());
    std::printf("Sending Read Capacity Command...\n");
    error = start_script(kStartSelection, offperiod_of(i));
    if (error == 0) {
      print_status_report();
      info[i].lastblock = big_endian32(cap_data.data());
      uint32_t blocklength = big_endian32(cap_data.data() + 4);
      // The line shows the low 16 bits as always; a length that does not
      // fit in them is stored as 0, which d_rw refuses (kNoBlockLength):
      // its low bits would make each data entry shorter than the blocks the
      // target sends, and the data would run past the transfer table.
      const uint16_t shown = static_cast<uint16_t>(blocklength);
      info[i].blocklength = blocklength > 0xFFFF ? 0 : shown;
      std::printf("last block = %lu  length = %u\n", static_cast<unsigned long>(info[i].lastblock),
                  unsigned(shown));
    } else {
      std::printf("error #%d reading capacity data.\n", error);
    }
  }
  std::printf("\nHit any key to continue.\n");
  (void)dos::getch();
}

void commands_reset() {
  info.reset();
  status.reset();
  msg_in.reset();
  identify_msg.reset();
  test_unit_ready_cmd.reset();
  inquiry_cmd.reset();
  read_capacity_cmd.reset();
  sync_msg.reset();
  format_unit_cmd.reset();
  request_sense_cmd.reset();
}
