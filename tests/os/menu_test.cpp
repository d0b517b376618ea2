// The menu loop and the choices it carries out itself.
#include <gtest/gtest.h>

#include <string>

#include "OS/os.h"
#include "TOOLS/tools.h"
#include "session.h"

namespace ostest {
namespace {

// What the menu writes for a choice it does nothing with: the empty line
// after the read, then the menu again.
std::string menus(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += kMenu + "\n";
  return s;
}

using Menu = Session;

TEST_F(Menu, QuitAndEndOfInputEndTheLoopAfterOneEmptyLine) {
  for (const char* input : {"0\n", "", "0"}) {
    EXPECT_EQ(run(input), menus(1)) << "input \"" << input << "\"";
  }
}

// A letter, with the rest of its line; numbers outside 0 to 11.
TEST_F(Menu, BadChoicesShowTheMenuAgainWithoutAMessage) {
  for (const char* input : {"x 1\n0\n", "12\n0\n", "-3\n0\n", "-\n0\n"}) {
    EXPECT_EQ(run(input), menus(2)) << "input \"" << input << "\"";
    EXPECT_TRUE(menu_commands().empty());
  }
}

TEST_F(Menu, DriveInfoDumpsTheInquiryDataOrSaysNothingIsThere) {
  std::string present = run("1\n0\n0\n");
  EXPECT_TRUE(ends_with(present, dump_of_buffer(36) + kMenu + "\n")) << present;
  EXPECT_EQ(buffer[4], 31);  // the INQUIRY data: its additional length
  EXPECT_EQ(count(present, "error"), 0);
  ASSERT_EQ(menu_commands().size(), 1u);
  EXPECT_EQ(menu_commands()[0].bytes[0], 0x12);  // INQUIRY

  std::string absent = run("1\n4\n0\n");
  EXPECT_NE(absent.find("That drive is not connected to the system\n" + kMenu), std::string::npos)
      << absent;
}

// The Read fills the first block's worth of the buffer with A5; the pattern
// then replaces only the first 256 bytes of it.
TEST_F(Menu, PatternFillsOnlyTheFirst256BytesAndPrintsNothing) {
  disks({{0, 2048, 512, 0xA5}});
  std::string out = run("2\n0,0,1\n8\n8\n0\n");
  EXPECT_EQ(out.substr(out.size() - 3 * (kMenu.size() + 1)), menus(3));
  for (int k = 0; k < 256; ++k) ASSERT_EQ(buffer[k], 255 - k) << "byte " << k;
  for (int k = 256; k < 512; ++k) ASSERT_EQ(buffer[k], 0xA5) << "byte " << k;
}

// Six rows of sixteen registers grouped 4-4-4-4, then a wait for one key:
// the "q" is taken by the wait, so the menu reads the 0 after it.
TEST_F(Menu, RegisterDisplayShowsSixRowsAndWaitsForOneKey) {
  std::string out = run("10\nq0\n");
  std::string display = "\n     Register Display:\n\n";
  for (const char* head : {"0x00: ", "0x10: ", "0x20: ", "0x30: ", "0x40: ", "0x50: "})
    display += std::string(head) + "%% %% %% %%  %% %% %% %%   %% %% %% %%  %% %% %% %% \n";
  display += "\nHit any key to continue.\n";
  EXPECT_TRUE(matches(out, kMenu + "\n" + display + kMenu + "\n")) << out;
  EXPECT_EQ(count(out, kMenu), 2);
}

TEST_F(Menu, DebugTestWritesAndClearsTheScratchRegister) {
  std::string out = run("11\n0\n");
  EXPECT_TRUE(matches(out, kMenu + "\n" +
                               "Testing...\nSegment = d800\nOffset = 7e00\nTARN_SEG = d800\n"
                               "SCRATCHA0 = %%\nWriting 5A to ScratchA0\nSCRATCHA0 = 5a\n" +
                               kMenu + "\n"))
      << out;
  EXPECT_EQ(read_reg(SCRATCHA0), 0);
}

}  // namespace
}  // namespace ostest
