// Block read and write: READ/WRITE(6) or (10), one data entry per block.
#include <cstdio>

#include "COMMANDS/commands.h"
#include "COMMANDS/table_fill.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"

using dos::far_ptr;

using namespace cmd;

namespace {

// "msg_in = %x,  status = %x\n", put together here: the line follows every
// READ and WRITE.
void print_report(unsigned char msg, unsigned char stat) {
  static constexpr char kMsg[] = "msg_in = ";
  static constexpr char kStatus[] = ",  status = ";
  char line[sizeof kMsg + sizeof kStatus + 4];
  char* out = put_text(line, kMsg, sizeof kMsg - 1);
  out = put_hex(out, msg);
  out = put_text(out, kStatus, sizeof kStatus - 1);
  out = put_hex(out, stat);
  *out++ = '\n';
  std::fwrite(line, 1, std::size_t(out - line), stdout);
}

}  // namespace

int16_t d_rw(int16_t read_cmd, int16_t drive, uint32_t block, uint16_t number,
             far_ptr<unsigned char> buffer, uint16_t buffer_size) {
  if (!drive_in_range(drive)) return kBadDrive;
  const _info& target = info[drive];
  if (target.attached == 0) return kNotAttached;
  if (number == 0 || uint64_t(block) + number - 1 > target.lastblock) return kRangeRefused;
  // A stored length of 0 means READ CAPACITY gave none, or one of 65536 or
  // more: data entries of count 0 would let the target's data run the
  // script's entry counter past the table and over host memory.
  if (target.blocklength == 0) {
    std::printf("Request refused: drive %d has no usable block length.\n", drive);
    return kNoBlockLength;
  }
  if (number > kDataEntries) {
    std::printf("Request refused: %u blocks, at most %d per command.\n", unsigned(number),
                kDataEntries);
    return kTooManyBlocks;
  }
  const uint32_t bytes = uint32_t(number) * target.blocklength;
  if (bytes > buffer_size) {
    std::printf("Request refused: %lu bytes, the buffer holds %u.\n",
                static_cast<unsigned long>(bytes), unsigned(buffer_size));
    return kBufferTooSmall;
  }

  dos::local_array<unsigned char, 10> cmd_buf;
  for (int k = 0; k < 10; ++k) cmd_buf[k] = 0;
  const int long_cmd = (block > 0x1FFFFF || number > 256) ? 1 : 0;
  if (long_cmd) {
    cmd_buf[0] = read_cmd ? 0x28 : 0x2A;
    cmd_buf[2] = static_cast<unsigned char>(block >> 24);
    cmd_buf[3] = static_cast<unsigned char>(block >> 16);
    cmd_buf[4] = static_cast<unsigned char>(block >> 8);
    cmd_buf[5] = static_cast<unsigned char>(block);
    cmd_buf[7] = static_cast<unsigned char>(number >> 8);
    cmd_buf[8] = static_cast<unsigned char>(number);
  } else {
    cmd_buf[0] = read_cmd ? 0x08 : 0x0A;
    cmd_buf[1] = static_cast<unsigned char>(block >> 16);
    cmd_buf[2] = static_cast<unsigned char>(block >> 8);
    cmd_buf[3] = static_cast<unsigned char>(block);
    cmd_buf[4] = static_cast<unsigned char>(number);  // 256 goes as 0
  }

  set_device(drive, target.offperiod);
  set_entry(cmd_adr, long_cmd ? 10 : 6, cmd_buf.ptr());
  set_plain_messages();
  const uint32_t base = getPhysAddr(buffer);
  for (uint16_t k = 0; k < number; ++k)
    set_entry(data_adr + k, target.blocklength, base + uint32_t(k) * target.blocklength);

  int16_t error = start_script(kStartSelection, offperiod_of(drive));
  print_report(msg_in[0], status[0]);
  return error;
}
