// Preparing a drive for DOS: an empty volume with 16-bit FAT entries at
// block 0 of the drive, written one block at a time.
//
// Blocks: 0 boot sector, 1-64 the FAT, 65-96 the root directory (the volume
// label in its first entry), 97 on the data area, of which 97-199 are cleared.
// The description is fixed (65535 sectors of 512 bytes) whatever the drive
// holds, so info is never consulted.
#include <cstdint>

#include "COMMANDS/commands.h"
#include "OS/os.h"

// Boot sector bytes 0-28: no jump, OEM name, then the parameter block:
// 512 bytes/sector, 4 sectors/cluster, 1 reserved, 1 FAT, 512 root entries,
// 65535 sectors, media F8, 64 sectors/FAT, no geometry, hidden sectors 0
// (its low byte; the zero fill supplies the rest).
const unsigned char boot_area[29] = {
    0x00, 0x00, 0x00,                           // jump
    'V',  'Y',  'X',  ' ', 'k', 'i', 'l', 'n',  // OEM name
    0x00, 0x02,                                 // bytes per sector
    0x04,                                       // sectors per cluster
    0x01, 0x00,                                 // reserved sectors
    0x01,                                       // number of FATs
    0x00, 0x02,                                 // root directory entries
    0xFF, 0xFF,                                 // total sectors
    0xF8,                                       // media descriptor
    0x40, 0x00,                                 // sectors per FAT
    0x00, 0x00,                                 // sectors per track
    0x00, 0x00,                                 // heads
    0x00,                                       // hidden sectors, low byte
};

// The label entry's name and attribute (volume label); no terminator.
const unsigned char Volname[12] = {'D', 'O', 'S', 'R', 'E', 'F', '_', 'D', 'I', 'S', 'K', 0x08};

namespace {

// The result is not looked at: a refused write leaves its block as it was
// and the rest are written all the same.
void write_block(int16_t drive, uint32_t block) {
  (void)d_rw(0, drive, block, 1, buffer, kBufferSize);
}

}  // namespace

void DOS_format(int16_t drive) {
  int i;

  for (i = 0; i < 29; ++i) buffer[i] = boot_area[i];
  for (i = 29; i < 512; ++i) buffer[i] = 0;
  write_block(drive, 0);

  // FAT entries 0 and 1 carry the media descriptor; every other entry free.
  buffer[0] = 0xF8;
  buffer[1] = 0xFF;
  buffer[2] = 0xF8;
  buffer[3] = 0xFF;
  for (i = 4; i < 29; ++i) buffer[i] = 0;
  write_block(drive, 1);

  for (i = 0; i < 4; ++i) buffer[i] = 0;
  for (i = 2; i <= 64; ++i) write_block(drive, uint32_t(i));

  for (i = 0; i < 12; ++i) buffer[i] = Volname[i];
  write_block(drive, 65);

  // The rest of the root directory and the start of the data area.
  for (i = 0; i < 12; ++i) buffer[i] = 0;
  for (i = 66; i <= 199; ++i) write_block(drive, uint32_t(i));
}
