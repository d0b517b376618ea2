#include "platform/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/blocked_write.h"
#include "tests/support/empty_hardware.h"

namespace {

// A machine with nothing on its buses; `stuck` says whether it would wait forever.
class IdleHardware : public vyx_test::EmptyHardware {
 public:
  bool stuck = false;
  bool idle_forever() override { return stuck; }
};

class Console : public ::testing::Test {
 protected:
  void SetUp() override { platform::install(&hw); }
  void TearDown() override { platform::install(nullptr); }
  IdleHardware hw;
};

TEST_F(Console, LineReaderAndKeyReaderShareOneStream) {
  // Part 0, any key after the probe, then Quit.
  dos::console_open_string("0\n\n0\n");
  int16_t part = -1, choice = -1;
  EXPECT_EQ(dos::scanf_d(part), 1);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(dos::getch(), '\n');  // the empty second line, not the rest of the first
  EXPECT_EQ(dos::scanf_d(choice), 1);
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(dos::scanf_d(choice), EOF);
  EXPECT_EQ(choice, 0);
}

struct ListCase {
  const char* name;
  const char* input;
  int result;
  int16_t drive;
  uint32_t block;
  uint16_t number;
  const char* rest;  // what the next getchar()s see up to the line end
};

class ListFormat : public Console, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListFormat, ConvertsLikeScanf) {
  const ListCase& c = GetParam();
  dos::console_open_string(c.input);
  int16_t drive = 11;
  uint32_t block = 22;
  uint16_t number = 33;
  EXPECT_EQ(dos::scanf_d_U_u(drive, block, number), c.result);
  EXPECT_EQ(drive, c.drive);
  EXPECT_EQ(block, c.block);
  EXPECT_EQ(number, c.number);
  std::string rest;
  for (int ch; (ch = dos::getchar()) != EOF && ch != '\n';) rest.push_back(char(ch));
  EXPECT_EQ(rest, c.rest);
}

const ListCase kListCases[] = {
    {"AllThree", "0,5,2\n", 3, 0, 5, 2, ""},
    // White space before a comma stops the match.
    {"BlankBeforeComma", " 1, 7 , 3\n", 2, 1, 7, 33, " , 3"},
    {"DriveOnly", "2\n", 1, 2, 22, 33, ""},  // the rest keep their values
    {"BlankForComma", "0 5\n", 1, 0, 22, 33, " 5"},
    {"NoNumber", "x\n", 0, 11, 22, 33, "x"},
    {"EndOfInput", "", EOF, 11, 22, 33, ""},
    {"EmptyLinesFirst", "\n\n  4,1,1\n", 3, 4, 1, 1, ""},  // empty lines are white space
    {"LargestThatFit", "-1,4294967295,65535\n", 3, -1, 4294967295u, 65535, ""},
    // -1 into an unsigned field is its largest value, as in C; so is every
    // other negative number, which C would wrap back into range.
    {"MinusOneUnsigned", "-32768,-1,-1\n", 3, -32768, 4294967295u, 65535, ""},
    {"NegativeUnsignedNeverWraps", "0,-4294967295,-65535\n", 3, 0, 4294967295u, 65535, ""},
    {"MinusZero", "-0,-0,-0\n", 3, 0, 0, 0, ""},
    // Too large for the variable: its extreme, never wrapped into range.
    {"JustPastTheTop", "32768,4294967296,65536\n", 3, 32767, 4294967295u, 65535, ""},
    {"DriveZeroPlus65536", "65536,4294967301,1\n", 3, 32767, 4294967295u, 1, ""},
    {"JustPastTheBottom", "-32769,-4294967296,-65536\n", 3, -32768, 4294967295u, 65535, ""},
    {"ManyDigits", "99999999999999999999999,5,1\n", 3, 32767, 5, 1, ""},
    {"LoneSign", "-x\n", 0, 11, 22, 33, "x"},  // a lone sign is consumed
};
INSTANTIATE_TEST_SUITE_P(Cases, ListFormat, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Console, ThreeSignedFields) {
  dos::console_open_string("1,-63,300\n");
  int16_t a = 0, b = 0, c = 0;
  EXPECT_EQ(dos::scanf_d_d_d(a, b, c), 3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -63);
  EXPECT_EQ(c, 300);
}

TEST_F(Console, YesLeavesEsBufferedAndTypeAheadIsDiscarded) {
  dos::console_open_string("2 typed ahead\nyes\n");
  int16_t drive = 0;
  EXPECT_EQ(dos::scanf_d(drive), 1);
  dos::flush_input();  // the rest of the drive line cannot confirm
  EXPECT_EQ(dos::toupper(dos::getchar()), 'Y');
  int16_t choice = 99;
  EXPECT_EQ(dos::scanf_d(choice), 0);  // the menu read fails on "es"
  EXPECT_EQ(choice, 99);
  dos::flush_input();
  EXPECT_EQ(dos::scanf_d(choice), EOF);
}

// An endless line keeps a bounded prefix: the number at its start is read,
// the rest is dropped up to the newline, and the next line is whole.
TEST_F(Console, LongLineKeepsItsFirst255Characters) {
  dos::console_open_string("7" + std::string(100000, ' ') + "8\n3\n");
  int16_t a = 0;
  EXPECT_EQ(dos::scanf_d(a), 1);
  EXPECT_EQ(a, 7);
  std::string rest;
  for (int ch; (ch = dos::getchar()) != '\n';) rest.push_back(char(ch));
  EXPECT_EQ(rest, std::string(254, ' '));
  EXPECT_EQ(dos::scanf_d(a), 1);
  EXPECT_EQ(a, 3);
}

// A number cut by the end of the kept prefix is read as too large, not as
// its first digits (300 zeros and a 1 are no 0).
TEST_F(Console, NumberCutByTheLineEndIsTooLarge) {
  dos::console_open_string(std::string(300, '0') + "1\n" + std::string(255, '0') + "\n");
  int16_t a = 0;
  EXPECT_EQ(dos::scanf_d(a), 1);
  EXPECT_EQ(a, INT16_MAX);
  EXPECT_EQ(dos::getchar(), '\n');
  EXPECT_EQ(dos::scanf_d(a), 1);  // 255 digits exactly: the whole number
  EXPECT_EQ(a, 0);
}

TEST_F(Console, KeyTestOnPipesOnlyWhenTheMachineIsStuck) {
  dos::console_open_string("k\n");
  EXPECT_FALSE(dos::kbhit());
  hw.stuck = true;
  EXPECT_TRUE(dos::kbhit());
  EXPECT_EQ(dos::getch(), 'k');  // the key test did not consume it
  EXPECT_EQ(dos::getch(), '\n');
  EXPECT_EQ(dos::getch(), EOF);
  hw.stuck = false;
  EXPECT_TRUE(dos::kbhit());  // end of input counts as a key
}

// Output into a pipe is held in large blocks, so a signal that ends the
// program must write out what the screen and the trace still hold, and the
// program must still die of that signal.
TEST(ConsoleOutput, SignalThatEndsTheRunWritesOutWhatIsHeld) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    int screen[2], trace[2];
    ASSERT_EQ(pipe(screen), 0);
    ASSERT_EQ(pipe(trace), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(screen[1], STDOUT_FILENO);
      close(screen[0]);
      close(trace[0]);
      dos::console_open_output();
      FILE* t = fdopen(trace[1], "w");
      std::setvbuf(t, nullptr, _IOFBF, 1 << 16);
      dos::console_add_output(t, trace[1]);
      dos::console_open(nullptr);
      std::printf("Sending Inquiry Command...\n");
      std::printf("Enter Choice -> ");
      std::fprintf(t, "COMMAND 12 00 00 00 24 00\n");
      std::raise(sig);
      _exit(0);
    }
    close(screen[1]);
    close(trace[1]);
    const std::string shown = vyx_test::read_all(screen[0]);
    const std::string traced = vyx_test::read_all(trace[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
    EXPECT_EQ(shown, "Sending Inquiry Command...\nEnter Choice -> ") << "signal " << sig;
    EXPECT_EQ(traced, "COMMAND 12 00 00 00 24 00\n") << "signal " << sig;
  }
}

// A signal that comes while the screen is being written out into a pipe
// that is full: the write returns with part of the bytes taken, and they
// must not go out a second time when the signal writes out what is held.
// The same for text handed over in one piece, where the stream's own copy
// writes out part of it.
TEST(ConsoleOutput, SignalDuringAWriteSendsNoByteTwice) {
  // In one piece: more than the screen's buffer holds, so that the
  // stream's copy itself writes.
  std::string rows;
  for (int row = 0; rows.size() < (3u << 19); ++row)
    rows += "\n" + std::to_string(row) + ": 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff";
  for (bool in_one_piece : {false, true}) {
    const std::string text = in_one_piece ? rows : rows.substr(0, 256u << 10);
    int screen[2];
    ASSERT_EQ(pipe(screen), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(screen[1], STDOUT_FILENO);
      close(screen[0]);
      close(screen[1]);
      dos::console_open_output();
      dos::console_open(nullptr);
      if (in_one_piece) {
        std::printf("Read:");
        dos::console_write(text.data(), text.size());
      } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
      }
      dos::console_output_failed();  // flushes
      _exit(0);
    }
    close(screen[1]);
    // The pipe fills with its first 64 KiB while nothing reads it.
    const vyx_test::Interrupted r = vyx_test::terminate_in_write(child, screen[0]);
    if (!r.seen) GTEST_SKIP() << "cannot see the child's system call in /proc";
    const std::string& shown = r.text;
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
    EXPECT_EQ(shown.size(), text.size() + (in_one_piece ? 5 : 0))
        << "in one piece: " << in_one_piece;
    EXPECT_TRUE(shown == (in_one_piece ? "Read:" + text : text))
        << "in one piece: " << in_one_piece;
  }
}

}  // namespace
