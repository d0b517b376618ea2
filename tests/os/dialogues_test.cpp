// The dialogues of the commands with parameters, the confirmation question
// and the menu's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OS/os.h"
#include "session.h"

namespace ostest {
namespace {

using Bytes = std::vector<uint8_t>;
using Dialogue = Session;

const std::string kReadPrompt = "Input drive, block, number: ";
const std::string kDrivePrompt = "Drive #? : \n\n";
const std::string kSure = "Are you sure you want to format the drive?\n";
// What a Read or Write that completes writes: the script's end, then d_rw's
// report line.
const std::string kDone = "Script interrupt #00000000 was received.\nmsg_in = 0,  status = 0\n";

// The session's output between the first menu and the next one.
std::string first_answer(const std::string& out) {
  std::size_t start = kMenu.size() + 1;
  return out.substr(start, out.find(kMenu, start) - start);
}

TEST_F(Dialogue, PatternWrittenAndReadBack) {
  std::string out = run("8\n3\n0,5,1\n2\n0,5,1\n0\n");
  Bytes expected(512, 0);  // the bytes after the pattern: the buffer as at start
  for (int k = 0; k < 256; ++k) expected[k] = uint8_t(255 - k);
  EXPECT_EQ(block(0, 5), expected);

  ASSERT_EQ(menu_commands().size(), 2u);
  EXPECT_EQ(menu_commands()[0].bytes, (Bytes{0x0A, 0, 0, 5, 1, 0}));  // WRITE(6)
  EXPECT_EQ(menu_commands()[1].bytes, (Bytes{0x08, 0, 0, 5, 1, 0}));  // READ(6)
  EXPECT_NE(out.find(kReadPrompt + kDone + "error = 0\n" + kMenu), std::string::npos) << out;
  // The read-back dump: 512 bytes, from ff fe fd ... on.
  std::size_t dump = out.find(kReadPrompt + kDone + "\n  0: ff fe fd fc ");
  ASSERT_NE(dump, std::string::npos) << out;
  EXPECT_NE(out.find("\n1f0: 00 00 ", dump), std::string::npos);
  EXPECT_EQ(out.find("\n200: ", dump), std::string::npos);
}

// The command layer's own refusals keep their numbers, and nothing is sent.
TEST_F(Dialogue, RefusalsOfTheCommandLayerAreReportedByNumber) {
  struct Case {
    const char* input;
    const char* line;
  } cases[] = {
      {"2\n0,0,0\n", "error = 57\n"},     // count 0
      {"3\n0,0,0\n", "error = 57\n"},     //
      {"2\n0,2047,2\n", "error = 57\n"},  // ends past the last block
      {"2\n3,0,1\n", "error = 56\n"},     // nothing at id 3
      {"3\n3,0,20\n", "error = 56\n"},    // not attached comes before any size check
      {"4\n3,63,12\n", "error = 56\n"},
  };
  for (const Case& c : cases) {
    std::string out = run(c.input);
    std::string prompt = c.input[0] == '4' ? "Input drive, page code, length: " : kReadPrompt;
    EXPECT_EQ(first_answer(out), prompt + c.line) << c.input;
    EXPECT_TRUE(menu_commands().empty()) << c.input;
  }
}

// Transfers that do not fit the buffer (5120 bytes; a Read dumps 512 bytes a
// block) or the 11 data entries of the transfer table.
TEST_F(Dialogue, OversizedTransfersAreRefusedBeforeAnythingIsSent) {
  disks({{0, 2048, 512}, {1, 2048, 256}, {2, 256, 2048}});
  struct Case {
    const char* input;
    const char* refusal;  // nullptr: the command is sent
  } cases[] = {
      {"2\n0,0,11\n", "Too many blocks: at most 10 per command on this drive.\n"},
      {"3\n0,0,11\n", "Too many blocks: at most 10 per command on this drive.\n"},
      {"2\n1,0,11\n", "Too many blocks: at most 10 per command on this drive.\n"},
      {"3\n1,0,12\n", "Too many blocks: at most 11 per command on this drive.\n"},
      {"3\n2,0,3\n", "Too many blocks: at most 2 per command on this drive.\n"},
      {"4\n0,63,5121\n", "Length must be 0 to 5120.\n"},
      {"4\n0,63,-1\n", "Length must be 0 to 5120.\n"},
      {"2\n0,0,10\n", nullptr},
      {"3\n1,0,11\n", nullptr},
      {"3\n2,0,2\n", nullptr},
  };
  for (const Case& c : cases) {
    std::string answer = first_answer(run(c.input));
    if (c.refusal != nullptr) {
      EXPECT_EQ(answer.substr(answer.find(": ") + 2), c.refusal) << c.input;
      EXPECT_TRUE(menu_commands().empty()) << c.input;
    } else {
      EXPECT_EQ(menu_commands().size(), 1u) << c.input;
      EXPECT_EQ(answer.find("error = "), answer.find("error = 0")) << c.input << answer;
    }
  }
}

TEST_F(Dialogue, FieldsLeftOutKeepTheirEarlierValues) {
  // Only the drive: block 3 and two blocks again.
  run("2\n0,3,2\n2\n0\n0\n");
  ASSERT_EQ(menu_commands().size(), 2u);
  EXPECT_EQ(menu_commands()[1].bytes, menu_commands()[0].bytes);

  // A blank instead of a comma: only the drive is taken, and the 0 after the
  // blank is the next menu choice, which quits.
  std::string out = run("2\n0,3,2\n2\n0 0\n");
  ASSERT_EQ(menu_commands().size(), 2u);
  EXPECT_EQ(menu_commands()[1].bytes, (Bytes{0x08, 0, 0, 3, 2, 0}));
  EXPECT_EQ(count(out, kMenu), 3);
  EXPECT_EQ(out.substr(out.size() - kMenu.size() - 1), kMenu + "\n");
}

TEST_F(Dialogue, ModeSenseAndRequestSenseDumpTheirLengths) {
  std::string mode = first_answer(run("4\n0,63,12\n0\n"));
  EXPECT_TRUE(ends_with(mode, dump_of_buffer(12))) << mode;
  EXPECT_EQ(count(mode, "\n  0: "), 1);
  ASSERT_EQ(menu_commands().size(), 1u);
  EXPECT_EQ(menu_commands()[0].bytes, (Bytes{0x1A, 0, 0x3F, 0, 12, 0}));

  // Also for an id with nothing on it, whose command fails.
  for (const char* input : {"5\n0\n0\n", "5\n3\n0\n"}) {
    std::string sense = first_answer(run(input));
    EXPECT_TRUE(ends_with(sense, dump_of_buffer(7))) << input << sense;
  }
}

TEST_F(Dialogue, SyncNegReportsItsNumber) {
  std::string out = first_answer(run("6\n0\n0\n"));
  EXPECT_EQ(out.substr(out.size() - 10), "error = 0\n") << out;
}

// The confirmation of Format unit: only an answer starting with y or Y,
// typed after the question, goes ahead.
TEST_F(Dialogue, FormatUnitGoesAheadOnlyWhenConfirmed) {
  disks({{2, 2048}});
  struct Case {
    const char* input;
    bool formats;
  } cases[] = {
      {"7\n2\ny\n0\n", true},   {"7\n2\nY\n0\n", true}, {"7\n2\nn\n0\n", false},
      {"7\n2\n\n0\n", false},   {"7\n2\n", false},  // end of input at the question
      {"7\n2 y\n\n0\n", false},                     // typed ahead: discarded
  };
  for (const Case& c : cases) {
    std::string answer = first_answer(run(c.input));
    if (c.formats) {
      EXPECT_EQ(answer.substr(0, kDrivePrompt.size() + kSure.size() + 16),
                kDrivePrompt + kSure + "format drive #2\n")
          << c.input;
      // The command's number follows, whatever it is.
      std::size_t last = answer.rfind('\n', answer.size() - 2) + 1;
      EXPECT_EQ(answer.compare(last, 8, "error = "), 0) << answer;
      ASSERT_EQ(menu_commands().size(), 1u) << c.input;
      EXPECT_EQ(menu_commands()[0].bytes, (Bytes{0x04, 0, 0, 0, 0, 0}));
    } else {
      EXPECT_EQ(answer, kDrivePrompt + kSure) << c.input;
      EXPECT_TRUE(menu_commands().empty()) << c.input;
    }
  }
}

// "yes" confirms with its y; "es" is left for the menu, which fails on it,
// drops it and shows the menu a second time.
TEST_F(Dialogue, YesConfirmsAndLeavesEsForTheMenu) {
  std::string out = run("9\n0\nyes\n0\n");
  EXPECT_EQ(menu_commands().size(), 200u);
  std::string tail = kSure;
  for (int k = 0; k < 200; ++k) tail += kDone;
  tail += kMenu + "\n" + kMenu + "\n";
  EXPECT_EQ(out.substr(kMenu.size() + 1), kDrivePrompt + tail);
}

// The volume is made of 512-byte blocks: a drive of other blocks is refused
// before the question, and its medium stays as it was.
TEST_F(Dialogue, PrepareForDosRefusesBlocksOtherThan512) {
  constexpr uint8_t kUntouched = 0xE5;
  for (uint32_t length : {1024u, 256u}) {
    disks({{1, 2048, length, kUntouched}});
    EXPECT_EQ(first_answer(run("9\n1\ny\n0\n")),
              kDrivePrompt + "Drive 1 has " + std::to_string(length) +
                  "-byte blocks: the DOS volume needs 512-byte blocks.\n");
    EXPECT_TRUE(menu_commands().empty()) << length;
    EXPECT_EQ(block(1, 0), Bytes(length, kUntouched)) << length;
  }
}

TEST_F(Dialogue, PrepareForDosCancelledWritesAndSendsNothing) {
  EXPECT_EQ(first_answer(run("9\n0\nno\n0\n")), kDrivePrompt + kSure);
  EXPECT_TRUE(menu_commands().empty());
}

// Every question that takes a drive refuses numbers outside 0 to 6 before
// any command, and the menu comes again.
TEST_F(Dialogue, DriveOutsideZeroToSixIsRefusedAtEveryQuestion) {
  const std::string refusal = "Drive # must be 0 to 6.\n";
  for (const char* drive : {"-1", "7", "32767"}) {
    std::string d = drive;
    struct Case {
      std::string input;
      std::string answer;
    } cases[] = {
        {"1\n" + d + "\n", kDrivePrompt + refusal},
        {"2\n" + d + ",0,1\n", kReadPrompt + refusal},
        {"3\n" + d + ",0,1\n", kReadPrompt + refusal},
        {"4\n" + d + ",63,12\n", "Input drive, page code, length: " + refusal},
        {"5\n" + d + "\n", kDrivePrompt + refusal},
        {"6\n" + d + "\n", kDrivePrompt + refusal},
        {"7\n" + d + "\n", kDrivePrompt + refusal},
        {"9\n" + d + "\n", kDrivePrompt + refusal},
    };
    for (const Case& c : cases) {
      std::string out = run(c.input + "0\n");
      EXPECT_EQ(out, kMenu + "\n" + c.answer + kMenu + "\n") << c.input;
      EXPECT_TRUE(menu_commands().empty()) << c.input;
    }
  }
}

// End of input at any prompt cancels that command; the menu then quits.
TEST_F(Dialogue, EndOfInputAtEveryPromptCancelsAndQuits) {
  struct Case {
    const char* input;
    std::string answer;
  } cases[] = {
      {"1\n", kDrivePrompt},
      {"2\n", kReadPrompt + "\n"},
      {"3\n", kReadPrompt + "\n"},
      {"4\n", "Input drive, page code, length: \n"},
      {"5\n", kDrivePrompt},
      {"6\n", kDrivePrompt},
      {"7\n", kDrivePrompt},
      {"9\n", kDrivePrompt},
      {"7\n0\n", kDrivePrompt + kSure},
      {"9\n0\n", kDrivePrompt + kSure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.input), kMenu + "\n" + c.answer + kMenu + "\n") << c.input;
    EXPECT_TRUE(menu_commands().empty()) << c.input;
  }
  // The key wait of the register display returns at once.
  std::string out = run("10\n");
  EXPECT_EQ(out.substr(out.size() - kMenu.size() - 1), kMenu + "\n");
}

}  // namespace
}  // namespace ostest
