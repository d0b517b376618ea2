// Mode sense, request sense and format unit.
#include <cstdio>

#include "COMMANDS/commands.h"
#include "COMMANDS/table_fill.h"
#include "PCIEXP/siop.h"

using dos::far_ptr;

using namespace cmd;

int16_t d_mode_sense(int16_t drive, int16_t page, int16_t length, far_ptr<unsigned char> buffer,
                     uint16_t buffer_size) {
  if (!drive_in_range(drive)) return kBadDrive;
  if (info[drive].attached == 0) return kNotAttached;
  // The negative test comes first, so the cast to unsigned only sees 0 to 32767 and cannot turn -1
  // into 65535.
  if (length < 0 || uint16_t(length) > buffer_size) {
    std::printf("Mode sense refused: length %d, the buffer holds %u.\n", length,
                unsigned(buffer_size));
    return kBadLength;
  }

  dos::local_array<unsigned char, 10> cmd_buf;
  for (int k = 0; k < 10; ++k) cmd_buf[k] = 0;
  // The 6-byte command has a single length byte, so 255 is its limit. A length of 300 (0x012C)
  // takes the 10-byte form, with 0x01 in byte 7 and 0x2C in byte 8.
  const int long_cmd = length > 255 ? 1 : 0;
  cmd_buf[2] = static_cast<unsigned char>(page);
  if (long_cmd) {
    cmd_buf[0] = 0x5A;
    cmd_buf[7] = static_cast<unsigned char>(length >> 8);
    cmd_buf[8] = static_cast<unsigned char>(length);
  } else {
    cmd_buf[0] = 0x1A;
    cmd_buf[4] = static_cast<unsigned char>(length);
  }

  set_device(drive, 0);  // mode sense selects asynchronously
  set_entry(cmd_adr, long_cmd ? 10 : 6, cmd_buf.ptr());
  set_plain_messages();
  set_entry(data_adr, uint32_t(length), buffer);
  int16_t result = start_script(kStartSelection, offperiod_of(drive));
  // A target may send fewer bytes than the data entry allows, which ends the script in a phase
  // mismatch; the resumed script then supplies the result.
  if (result == kPhaseMismatch) result = resume_after_short_data(drive);
  return result;
}

// Runs for an unattached target too. The data entry's 7 matches the length in byte 4 of
// request_sense_cmd, so the two must change together.
int16_t request_sense(int16_t drive, far_ptr<unsigned char> buffer) {
  if (!drive_in_range(drive)) return kBadDrive;
  set_entry(cmd_adr, 6, request_sense_cmd.ptr());
  set_device(drive, info[drive].offperiod);
  set_plain_messages();
  set_entry(data_adr, 7, buffer);
  return start_script(kStartSelection, offperiod_of(drive));
}

// No attached check here either, and no data entry is set.
int16_t format_unit(int16_t drive) {
  if (!drive_in_range(drive)) return kBadDrive;
  set_entry(cmd_adr, 6, format_unit_cmd.ptr());
  set_device(drive, info[drive].offperiod);
  set_plain_messages();
  return start_script(kStartSelection, offperiod_of(drive));
}
