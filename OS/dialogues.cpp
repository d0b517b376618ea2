// The dialogues of the menu choices that run a command with the operator's
// parameters: Read, Write, Mode sense, Request sense, Sync neg, Format unit
// and Prepare drive for DOS.
//
// Parameter lines are single formatted reads; a field the answer leaves out
// keeps its earlier value. Before a command is sent the menu refuses what
// would not fit, each with one line and nothing sent:
//   - a drive number outside 0 to 6;
//   - a Read or Write of more blocks than the 5120-byte buffer holds at the
//     drive's block length (a Read's dump shows 512 bytes a block, so that
//     counts too) or than the transfer table's data entries;
//   - a Mode sense length outside 0 to 5120;
//   - preparing for DOS a drive whose blocks are not of 512 bytes.
// A target that is not attached and a count of 0 are left to the command
// layer, which refuses them with its own numbers (56 and 57): the block
// length of a target that is not attached means nothing.
// End of input at a parameter line or at the drive question cancels the
// command; at the confirmation question it is an answer other than Y.
#include "OS/dialogues.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "COMMANDS/commands.h"
#include "OS/os.h"
#include "PCIEXP/script.h"
#include "TOOLS/tools.h"
#include "platform/console.h"

namespace {

constexpr unsigned kDumpBlock = 512;  // bytes a Read dumps for each block
constexpr unsigned kDosBlock = 512;   // the block length the DOS volume describes

// The most blocks one Read or Write may move on an attached drive.
unsigned most_blocks(int16_t drive, bool read) {
  unsigned length = info[drive].blocklength;
  if (read) length = std::max(length, kDumpBlock);
  unsigned most = kDataEntries;
  if (length != 0) most = std::min(most, unsigned(kBufferSize) / length);
  return most;
}

bool transfer_fits(const menu_vars& v, bool read) {
  if (!info[v.drive].attached || v.number == 0) return true;
  unsigned most = most_blocks(v.drive, read);
  if (v.number <= most) return true;
  std::printf("Too many blocks: at most %u per command on this drive.\n", most);
  return false;
}

// Reads drive, block and number. False when the command must not run.
bool ask_transfer(menu_vars& v, bool read) {
  std::printf("Input drive, block, number: ");
  if (dos::scanf_d_U_u(v.drive, v.block, v.number) == EOF) {
    std::printf("\n");  // end the prompt's line
    return false;
  }
  return drive_in_range(v.drive) && transfer_fits(v, read);
}

// Anything typed before the question is dropped, so only an answer given
// after it can confirm. Only the first character of the line counts; the
// rest stays for the next menu read.
bool confirmed(menu_vars& v) {
  std::printf("Are you sure you want to format the drive?\n");
  dos::flush_input();
  int c = dos::getchar();
  if (c == EOF) return false;
  v.yn = static_cast<char>(c);
  return dos::toupper(v.yn) == 'Y';
}

}  // namespace

void dialogue_read(menu_vars& v) {
  if (!ask_transfer(v, true)) return;
  v.error = d_rw(1, v.drive, v.block, v.number, buffer, kBufferSize);
  if (v.error == 0) {
    print_buffer(buffer, static_cast<uint16_t>(v.number * kDumpBlock));
  } else {
    std::printf("error = %d\n", v.error);
  }
}

void dialogue_write(menu_vars& v) {
  if (!ask_transfer(v, false)) return;
  v.error = d_rw(0, v.drive, v.block, v.number, buffer, kBufferSize);
  std::printf("error = %d\n", v.error);
}

void dialogue_mode_sense(menu_vars& v) {
  std::printf("Input drive, page code, length: ");
  int16_t length = static_cast<int16_t>(v.number);
  int converted = dos::scanf_d_d_d(v.drive, v.page, length);
  v.number = static_cast<uint16_t>(length);
  if (converted == EOF) {
    std::printf("\n");
    return;
  }
  if (!drive_in_range(v.drive)) return;
  if (length < 0 || length > kBufferSize) {
    std::printf("Length must be 0 to %d.\n", kBufferSize);
    return;
  }
  v.error = d_mode_sense(v.drive, v.page, length, buffer, kBufferSize);
  if (v.error == 0) {
    print_buffer(buffer, v.number);
  } else {
    std::printf("error = %d\n", v.error);
  }
}

void dialogue_request_sense(menu_vars& v) {
  if (!ask_drive(v)) return;
  (void)request_sense(v.drive, buffer);
  print_buffer(buffer, 7);  // also after a failure: what the buffer held
}

void dialogue_sync_neg(menu_vars& v) {
  if (!ask_drive(v)) return;
  v.error = sync_neg(v.drive);
  std::printf("error = %d\n", v.error);
}

void dialogue_format_unit(menu_vars& v) {
  if (!ask_drive(v) || !confirmed(v)) return;
  std::printf("format drive #%d\n", v.drive);
  v.error = format_unit(v.drive);
  std::printf("error = %d\n", v.error);
}

// The volume's description is fixed at 512-byte blocks: on a drive of other
// blocks DOS_format would write a volume no FAT reader can use, and say
// nothing. A drive that is not attached is left to DOS_format, whose writes
// the command layer refuses one by one without a word.
bool dos_block_length_fits(const menu_vars& v) {
  if (!info[v.drive].attached || info[v.drive].blocklength == kDosBlock) return true;
  std::printf("Drive %d has %u-byte blocks: the DOS volume needs %u-byte blocks.\n", v.drive,
              unsigned(info[v.drive].blocklength), unsigned(kDosBlock));
  return false;
}

void dialogue_prepare_dos(menu_vars& v) {
  if (!ask_drive(v) || !dos_block_length_fits(v) || !confirmed(v)) return;
  DOS_format(v.drive);
}
