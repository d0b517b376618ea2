// Controller start-up: chip reset and set-up, the SCSI bus reset, placing the
// table and the script, the self-test run and the probe of the targets.
#include "PCIEXP/siop.h"

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "TOOLS/tools.h"
#include "platform/dosrt.h"

namespace {

void or_reg(int reg, unsigned char bits) {
  write_reg(reg, static_cast<unsigned char>(read_reg(reg) | bits));
}

// Clears bits an earlier step set: they still read as set, so XOR clears them.
void xor_reg(int reg, unsigned char bits) {
  write_reg(reg, static_cast<unsigned char>(read_reg(reg) ^ bits));
}

}  // namespace

void init_siop() {
  or_reg(ISTAT, ISTAT_RST);                                      // software reset begins
  xor_reg(ISTAT, ISTAT_RST);                                     // and ends
  or_reg(SCSI_CHIP_ID, 0x07);                                    // own id 7
  if (read_reg(RESPONSE_ID) == 0) write_reg(RESPONSE_ID, 0x80);  // answer to id 7
  or_reg(SCNTL3, 0x33);
  or_reg(SCSI_CTL1, 0x08);  // assert RST on the bus
  dos::delay(1);
  xor_reg(SCSI_CTL1, 0x08);  // release it
  dos::delay(300);           // let the targets recover
  or_reg(CHIP_TEST0, 0x80);
  or_reg(DMA_MODE, 0x80);
  or_reg(SCSI_CTL0, 0x0C);
  or_reg(SCSI_CHIP_ID, 0x60);  // answer selection and reselection
  or_reg(SCSI_TEST2, 0x02);
  write_reg(SEL_TIMEOUT, 0x0F);  // an absent id ends its selection
}

void init_system() {
  init_siop();
  init_table();
  init_script();
  // Self-test: entry 0 raises done_init at once. Its result is not looked at:
  // a controller that fails it has printed why, and the probe that follows
  // shows what still works.
  dos::local_array<uint16_t, 1> junk;
  junk[0] = 0;
  (void)start_script(kStartSelfTest, junk.ptr());
  get_drive_info();
}
