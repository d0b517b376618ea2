// Preparing a drive for DOS, driven directly after the start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OS/os.h"
#include "session.h"

namespace ostest {
namespace {

using Bytes = std::vector<uint8_t>;
using DosFormat = Session;

constexpr uint8_t kUntouched = 0xE5;  // what the media hold before

// resize() also cuts, so a head longer than 512 bytes would lose its end.
Bytes zeros_after(Bytes head) {
  head.resize(512, 0);
  return head;
}

std::string report_lines(int n) {
  std::string s;
  for (int k = 0; k < n; ++k)
    s += "Script interrupt #00000000 was received.\nmsg_in = 0,  status = 0\n";
  return s;
}

TEST_F(DosFormat, WritesTheEmptyVolumeBlockByBlock) {
  disks({{0, 4096, 512, kUntouched}});
  start();
  buffer[600] = 0x77;  // beyond the staging area: must survive
  std::string out = captured([] { DOS_format(0); });

  // Bytes 11 and 12 are 0x00 0x02, low byte first: 512 bytes a sector. One reserved sector (byte
  // 14) and one FAT (byte 16) of 0x40 = 64 sectors (byte 22) put the root directory at block 1 +
  // 64 = 65, where the volume label is checked below.
  EXPECT_EQ(block(0, 0),
            zeros_after({0x00, 0x00, 0x00, 'V',  'Y',  'X',  ' ',  'k',  'i',  'l',  'n', 0x00,
                         0x02, 0x04, 0x01, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xF8, 0x40}));
  EXPECT_EQ(block(0, 1), zeros_after({0xF8, 0xFF, 0xF8, 0xFF}));
  EXPECT_EQ(block(0, 65),
            zeros_after({'D', 'O', 'S', 'R', 'E', 'F', '_', 'D', 'I', 'S', 'K', 0x08}));
  for (uint64_t lba = 2; lba < 200; ++lba) {
    if (lba == 65) continue;
    ASSERT_EQ(block(0, lba), Bytes(512, 0)) << "block " << lba;
  }
  // Block 200 is the first one past the 200 blocks written, so it still holds the fill.
  EXPECT_EQ(block(0, 200), Bytes(512, kUntouched));

  // 200 single-block writes in ascending order, each with its report line.
  std::vector<Command> sent = menu_commands();
  ASSERT_EQ(sent.size(), 200u);
  for (int lba = 0; lba < 200; ++lba) {
    ASSERT_EQ(sent[lba].bytes, (Bytes{0x0A, 0, 0, uint8_t(lba), 1, 0})) << "write " << lba;
  }
  EXPECT_EQ(out, report_lines(200));

  for (int k = 0; k < 512; ++k) ASSERT_EQ(buffer[k], 0) << "byte " << k;
  EXPECT_EQ(buffer[600], 0x77);
}

TEST_F(DosFormat, SmallTargetGetsItsFirstBlocksAndNothingElse) {
  // Blocks 0 to 69 exist, so the writing ends after 70 commands instead of 200, still past the
  // directory block 65.
  disks({{0, 70, 512, kUntouched}});
  start();
  std::string out = captured([] { DOS_format(0); });
  EXPECT_EQ(menu_commands().size(), 70u);
  EXPECT_EQ(out, report_lines(70));
  EXPECT_EQ(block(0, 1), zeros_after({0xF8, 0xFF, 0xF8, 0xFF}));
  EXPECT_EQ(block(0, 65)[0], 'D');
  EXPECT_EQ(block(0, 69), Bytes(512, 0));
}

TEST_F(DosFormat, TargetNotAttachedGetsNothingAndNothingIsPrinted) {
  // Without disks() the machine has its default single disk at id 0, so id 3 is empty.
  start();
  EXPECT_EQ(captured([] { DOS_format(3); }), "");
  EXPECT_TRUE(menu_commands().empty());
}

}  // namespace
}  // namespace ostest
