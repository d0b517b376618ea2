// Synchronous negotiation: SDTR carried on a TEST UNIT READY.
#include "COMMANDS/commands.h"
#include "COMMANDS/table_fill.h"
#include "PCIEXP/siop.h"

using namespace cmd;

int16_t sync_neg(int16_t drive) {
  if (!drive_in_range(drive)) return kBadDrive;
  set_device(drive, 0);  // the negotiation itself always runs asynchronously
  set_entry(cmd_adr, 6, test_unit_ready_cmd.ptr());
  set_entry(sendmsg, 6, sync_msg.ptr());
  set_entry(status_adr, 1, status.ptr());
  set_entry(rcvmsg, 1, msg_in.ptr());
  int16_t result = start_script(kStartSelection, offperiod_of(drive));
  if (result == 0) print_status_report();
  return result;
}
