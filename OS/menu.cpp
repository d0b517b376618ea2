// The command menu: start-up of the controller, the menu loop and the
// choices handled in the loop itself (Quit, Drive_info, the buffer pattern,
// the register display and the scratch-register test).
//
// End of input: at the menu it means Quit. At the drive question it cancels
// the command; the menu that follows then reads end of input and quits, so
// no prompt waits forever on a stream that has ended.
#include <cstdint>
#include <cstdio>

#include "COMMANDS/commands.h"
#include "OS/dialogues.h"
#include "OS/os.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/console.h"

namespace {

const char menu_text[] =
    "Pick the function you want to call:\n\n"
    "\t0 -- Quit\n"
    "\t1 -- Drive_info\n"
    "\t2 -- Read\n"
    "\t3 -- Write\n"
    "\t4 -- Mode sense\n"
    "\t5 -- Request sense\n"
    "\t6 -- Sync neg\n"
    "\t7 -- Format unit\n"
    "\t8 -- Put pattern in buffer\n"
    "\t9 -- Prepare drive for DOS\n"
    "       10 -- Display all registers\n"
    "       11 -- Debug test\n"
    "       Enter Choice ->";

constexpr int16_t kQuit = 0;
constexpr int16_t kLastChoice = 11;

// One menu read. False at end of input, which counts as Quit.
bool read_choice(menu_vars& v) {
  int converted = dos::scanf_d(v.i);
  if (converted == EOF) {
    v.i = kQuit;
  } else if (converted == 0) {
    // Not a number: drop the rest of what was typed so it is not read again.
    dos::flush_input();
    v.i = -1;
  }
  std::printf("\n");
  return converted != EOF;
}

void drive_information(menu_vars& v) {
  if (!ask_drive(v)) return;
  v.error = drive_info(v.drive, buffer);
  if (v.error == 0) {
    print_buffer(buffer, 36);
  } else if (v.error == kTimeout) {  // nothing answers at that id
    std::printf("That drive is not connected to the system\n");
  } else {
    std::printf("Some error occured, # %d\n", v.error);
  }
}

// FF FE ... 01 00 in the first 256 bytes; the rest of the buffer untouched.
void put_pattern() {
  for (int k = 0; k < 256; ++k) buffer[k] = static_cast<unsigned char>(255 - k);
}

// Every register from 0x00 to 0x5F is read once, in order; reading the
// status registers clears their pending conditions, as on the chip.
void display_registers(menu_vars& v) {
  std::printf("\n     Register Display:\n\n");
  for (v.i = 0; v.i < 6; ++v.i) {
    std::printf("0x%02x: ", v.i * 16);
    for (int c = 0; c < 16; ++c) {
      std::printf("%02x ", read_reg(v.i * 16 + c));
      if (c == 3 || c == 11) {
        std::printf(" ");
      } else if (c == 7) {
        std::printf("  ");
      } else if (c == 15) {
        std::printf("\n");
      }
    }
  }
  std::printf("\nHit any key to continue.\n");
  (void)dos::getch();
}

void debug_test() {
  std::printf("Testing...\n");
  std::printf("Segment = %04x\n", seg);
  std::printf("Offset = %04x\n", off);
  std::printf("TARN_SEG = %04x\n", TARN_SEG);
  std::printf("SCRATCHA0 = %02x\n", read_reg(SCRATCHA0));
  std::printf("Writing 5A to ScratchA0\n");
  write_reg(SCRATCHA0, 0x5A);
  std::printf("SCRATCHA0 = %02x\n", read_reg(SCRATCHA0));
  write_reg(SCRATCHA0, 0x00);
}

}  // namespace

bool drive_in_range(int16_t drive) {
  if (drive >= 0 && drive < kTargets) return true;
  std::printf("Drive # must be 0 to 6.\n");
  return false;
}

bool ask_drive(menu_vars& v) {
  std::printf("Drive #? : \n");
  // A line that is not a number leaves drive as it was and stays buffered.
  int converted = dos::scanf_d(v.drive);
  std::printf("\n");
  if (converted == EOF) return false;
  return drive_in_range(v.drive);
}

void os_start() {
  menu_vars v;

  init_system();
  for (;;) {
    std::printf("%s\n", menu_text);
    if (!read_choice(v)) return;
    if (v.i < 0 || v.i > kLastChoice) continue;
    switch (v.i) {
      case kQuit:
        return;
      case 1:
        drive_information(v);
        break;
      case 2:
        dialogue_read(v);
        break;
      case 3:
        dialogue_write(v);
        break;
      case 4:
        dialogue_mode_sense(v);
        break;
      case 5:
        dialogue_request_sense(v);
        break;
      case 6:
        dialogue_sync_neg(v);
        break;
      case 7:
        dialogue_format_unit(v);
        break;
      case 8:
        put_pattern();
        break;
      case 9:
        dialogue_prepare_dos(v);
        break;
      case 10:
        display_registers(v);
        break;
      case 11:
        debug_test();
        break;
    }
  }
}

void os_reset() {
  buffer.reset();
}
