// The pieces of a command's transfer-table filling that every command of
// this module shares (declared in table_fill.h).
#include "COMMANDS/table_fill.h"

#include <cstddef>
#include <cstdio>

#include "PCIEXP/siop.h"

using dos::far_ptr;

namespace cmd {

void set_plain_messages() {
  set_entry(sendmsg, 1, identify_msg.ptr());
  set_entry(status_adr, 1, status.ptr());
  set_entry(rcvmsg, 1, msg_in.ptr());
}

bool drive_in_range(int16_t drive) {
  if (drive >= 0 && drive < kTargets) return true;
  std::printf("Drive %d refused: SCSI ids are 0 to 6.\n", drive);
  return false;
}

// Gives the script the address of the table's own field, not a copy: the record's segment stays
// and the field's offset is added. The drive must already be checked.
far_ptr<uint16_t> offperiod_of(int16_t drive) {
  far_ptr<_info> record = info.ptr() + drive;
  return far_ptr<uint16_t>(record.seg(), uint16_t(record.off() + offsetof(_info, offperiod)));
}

void print_status_report() {
  std::printf("Status = %02x,  ", status[0]);
  std::printf("Msg_in = %02x\n", msg_in[0]);
}

int16_t resume_after_short_data(int16_t drive) {
  // The OR sets bit 2 and keeps the register's other bits.
  write_reg(CHIP_TEST3, static_cast<unsigned char>(read_reg(CHIP_TEST3) | 0x04));
  // Enters at the phase dispatch because the target is already selected; kStartSelection would
  // begin the command again.
  return start_script(kStartPhaseDispatch, offperiod_of(drive));
}

}  // namespace cmd
