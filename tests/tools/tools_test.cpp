#include "TOOLS/tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "TOOLS/hex_rows.h"
#include "platform/dosrt.h"
#include "tests/support/empty_hardware.h"

using dos::far_ptr;

namespace {

// Logs every bus access in order: space, address, value.
struct Access {
  char space;  // 'i' port in, 'o' port out, 'r' memory read, 'w' memory write
  uint32_t address;
  uint8_t value;
  bool operator==(const Access&) const = default;
};

class RecordingBus : public vyx_test::EmptyHardware {
 public:
  std::vector<Access> log;
  uint8_t answer = 0x5A;
  uint8_t io_read8(uint16_t port) override { return note('i', port, answer); }
  void io_write8(uint16_t port, uint8_t v) override { note('o', port, v); }
  uint8_t mem_read8(uint32_t phys) override { return note('r', phys, answer); }
  void mem_write8(uint32_t phys, uint8_t v) override { note('w', phys, v); }

 private:
  uint8_t note(char space, uint32_t address, uint8_t v) {
    log.push_back({space, address, v});
    return v;
  }
};

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_reset();
    platform::install(&bus);
  }
  void TearDown() override {
    tools_reset();
    platform::install(nullptr);
  }
  RecordingBus bus;
};

TEST_F(Tools, MemoryWindowModeReadsTheWindowByte) {
  EXPECT_EQ(read_reg(ISTAT), 0x5A);
  EXPECT_EQ(bus.log, (std::vector<Access>{{'r', 0xDFE14, 0x5A}}));
}

TEST_F(Tools, WindowOffsetSumStaysInsideTheSegment) {
  seg = 0xD000;
  off = 0xFFF0;
  write_reg(0x34, 1);  // 0xFFF0 + 0x34 wraps to offset 0x0024
  EXPECT_EQ(bus.log, (std::vector<Access>{{'w', 0xD0024, 1}}));
}

TEST_F(Tools, AnyOtherModeUsesPorts) {
  for (uint16_t mode : {0, 2}) {
    bus.log.clear();
    MEM_MAP = mode;
    TARN_SEG = 0xE800;
    write_reg(0x34, 0x5A);
    EXPECT_EQ(bus.log, (std::vector<Access>{{'o', 0xE834, 0x5A}})) << "mode " << mode;
  }
}

TEST_F(Tools, LongRegisterGoesLeastSignificantByteFirst) {
  MEM_MAP = 0;
  TARN_SEG = 0xE800;
  write_long_reg(SCRIPT_PTR, 0xDFE40);
  EXPECT_EQ(
      bus.log,
      (std::vector<Access>{
          {'o', 0xE82C, 0x40}, {'o', 0xE82D, 0xFE}, {'o', 0xE82E, 0x0D}, {'o', 0xE82F, 0x00}}));
}

TEST_F(Tools, GlobalsAreReadAnewAtEveryAccess) {
  read_reg(0);
  off = 0x7F00;
  read_reg(0);
  EXPECT_EQ(bus.log[1].address, 0xDFF00u);
}

TEST(PhysAddr, KeepsTheCarry) {
  EXPECT_EQ(getPhysAddr(far_ptr<char>(0x1234, 0x0010)), 0x12350u);
  EXPECT_EQ(getPhysAddr(far_ptr<char>(0xFFFF, 0x0010)), 0x100000u);
}

struct HeapCase {
  uint16_t block_off;
  uint16_t returned_off;
};
class MyMalloc : public ::testing::TestWithParam<HeapCase> {};

TEST_P(MyMalloc, RaisesTheOffsetToAMultipleOfFour) {
  dos::heap_reset();
  dos::heap_place_next(GetParam().block_off);
  far_ptr<void> p = my_malloc(144);
  EXPECT_EQ(p.off(), GetParam().returned_off);
  EXPECT_EQ(p.seg(), dos::kDataSegment);
  dos::heap_reset();
}
INSTANTIATE_TEST_SUITE_P(Offsets, MyMalloc,
                         ::testing::Values(HeapCase{0x6006, 0x6008}, HeapCase{0x6009, 0x600C},
                                           HeapCase{0x6010, 0x6010}),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "At%04X", info.param.block_off);
                           return std::string(name);
                         });

struct Exited {
  int status;
};

struct Exhausted {
  const char* name;
  uint32_t heap_limit;
  uint16_t size;
};
class MyMallocExhausted : public ::testing::TestWithParam<Exhausted> {};

// A heap that is used up, and sizes whose block (size + 3) cannot fit in the
// segment at all: summed in 16 bits they would wrap to a one- or two-byte
// block handed out as if it held the whole size.
TEST_P(MyMallocExhausted, SaysOutOfMemoryAndEndsWithStatusOne) {
  dos::heap_reset();
  dos::heap_set_limit(GetParam().heap_limit);
  dos::set_exit_handler([](int status) { throw Exited{status}; });
  testing::internal::CaptureStdout();
  int status = -1;
  try {
    my_malloc(GetParam().size);
  } catch (const Exited& e) {
    status = e.status;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Out of memory\n");
  EXPECT_EQ(status, 1);
  dos::set_exit_handler(nullptr);
  dos::heap_reset();
}
INSTANTIATE_TEST_SUITE_P(Sizes, MyMallocExhausted,
                         ::testing::Values(Exhausted{"HeapUsedUp", 100, 616},
                                           Exhausted{"SizeFFFD", 0xFFFFFFFF, 0xFFFD},
                                           Exhausted{"SizeFFFE", 0xFFFFFFFF, 0xFFFE},
                                           Exhausted{"SizeFFFF", 0xFFFFFFFF, 0xFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string dump(const std::vector<uint8_t>& bytes) {
  dos::local_array<uint8_t, 64> area;
  for (std::size_t i = 0; i < bytes.size(); ++i) area[i] = bytes[i];
  testing::internal::CaptureStdout();
  print_buffer(area, uint16_t(bytes.size()));
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(PrintBuffer, EmptyDumpIsTwoNewlines) {
  EXPECT_EQ(dump({}), "\n\n");
}

TEST(PrintBuffer, FullRowGetsCharactersShortRowDoesNot) {
  std::vector<uint8_t> letters;
  for (uint8_t c = 0x41; c <= 0x54; ++c) letters.push_back(c);
  EXPECT_EQ(dump(letters),
            "\n  0: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    ABCDEFGHIJKLMNOP"
            "\n 10: 51 52 53 54 \n\n");
}

TEST(PrintBuffer, OnlyPrintableAsciiShowsAsItself) {
  std::vector<uint8_t> row = {0x1F, 0x7F, 0x80, 0x20, 0x7E, 0x00, 0xFF, 0x41,
                              0x61, 0x30, 0x2E, 0x09, 0x0A, 0x0D, 0xA0, 0x7D};
  EXPECT_EQ(dump(row),
            "\n  0: 1f 7f 80 20 7e 00 ff 41 61 30 2e 09 0a 0d a0 7d    ... ~..Aa0.....}\n\n");
}

// The dump as a printf per byte, the way it has always been written out.
std::string dump_byte_by_byte(far_ptr<unsigned char> buffer, uint16_t length) {
  std::string text;
  char piece[16];
  auto put = [&](int n) { text.append(piece, std::size_t(n)); };
  for (int16_t j = 0; uint16_t(j) < length; ++j) {
    if (j % 16 == 0) put(std::snprintf(piece, sizeof piece, "\n%3x: ", unsigned(int(j))));
    put(std::snprintf(piece, sizeof piece, "%02x ", buffer[uint16_t(j)]));
    if (j % 16 == 15) {
      text += "   ";
      for (int k = j - 15; k <= j; ++k) {
        unsigned char c = buffer[uint16_t(k)];
        text += (c >= 0x20 && c <= 0x7E) ? char(c) : '.';
      }
    }
  }
  return text + "\n\n";
}

// How standard output buffers while the dump is written, and how much it
// holds already: the dump writes its text in place where the stream has the
// room, and hands it over otherwise.
struct Buffering {
  const char* name;
  int mode;             // for setvbuf; -1 leaves the stream as the test found it
  std::size_t size;     // of the stream's buffer
  std::size_t prefill;  // bytes printed before each dump
};
class PrintBufferAgainstPrintf : public ::testing::TestWithParam<Buffering> {
 protected:
  void SetUp() override {
    if (GetParam().mode < 0) return;
    std::fflush(stdout);
    std::setvbuf(stdout, GetParam().mode == _IONBF ? nullptr : buffer, GetParam().mode,
                 GetParam().size);
  }
  void TearDown() override {
    if (GetParam().mode < 0) return;
    std::fflush(stdout);
    std::setvbuf(stdout, buffer, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
  }
  static char buffer[1 << 20];
};
char PrintBufferAgainstPrintf::buffer[1 << 20];

// Every byte value, in every column, at every length that ends a row in a
// different place, near the signed index's turn at 0x8000, and the longest.
TEST_P(PrintBufferAgainstPrintf, GivesTheSameBytesAsAPrintfPerByte) {
  const far_ptr<unsigned char> segment(0x3000, 0);  // a free 64 KiB segment
  for (uint32_t i = 0; i < 0x10000; ++i) segment[i] = uint8_t(i * 7 + i / 256);
  const std::string before(GetParam().prefill, 'x');
  // From the segment's start, and from an offset where the longest dump's
  // last row crosses the segment's end and wraps to its start.
  for (const far_ptr<unsigned char> area : {segment, segment + 8}) {
    for (uint16_t length : {1, 15, 16, 17, 31, 36, 255, 256, 512, 5119, 5120, 0x7FEF, 0x7FF0,
                            0x8000, 0x8001, 0x8011, 0xFFFF}) {
      testing::internal::CaptureStdout();
      std::fwrite(before.data(), 1, before.size(), stdout);
      print_buffer(area, length);
      std::fflush(stdout);
      const std::string got = testing::internal::GetCapturedStdout();
      const std::string want = before + dump_byte_by_byte(area, length);
      if (got == want) continue;
      // Only the row where they part: a whole dump is too long to read.
      std::size_t at = std::size_t(
          std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
      std::size_t row = want.rfind('\n', at);
      ADD_FAILURE() << "offset " << area.off() << ", length " << length << ", first difference at "
                    << at << "\n  got:  " << got.substr(row, 80)
                    << "\n  want: " << want.substr(row, 80);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(
    Buffering, PrintBufferAgainstPrintf,
    ::testing::Values(Buffering{"AsFound", -1, 0, 0}, Buffering{"LargeBuffer", _IOFBF, 1 << 20, 0},
                      // Room for the first block of rows only: the rest is handed over.
                      Buffering{"LargeBufferNearlyFull", _IOFBF, 1 << 20, (1 << 20) - 20000},
                      Buffering{"BufferSmallerThanABlockOfRows", _IOFBF, 4096, 0},
                      Buffering{"LineBuffered", _IOLBF, BUFSIZ, 0},
                      Buffering{"Unbuffered", _IONBF, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The dump's forms of full rows, the vector ones and the portable one that
// runs where the processor has none: the same text and end for random bytes
// at every header width (1 to 4 digits), also from a row just below the
// widths' change at 0x1000, the test above holding the one that runs here to
// the printf per byte.
TEST(PrintBuffer, VectorRowsAreThePortableRows) {
  const auto forms = hex_rows::put_full_rows_vectors();
  if (forms.empty()) GTEST_SKIP() << "no vector form on this processor";
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(0x8000);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  struct Rows {
    uint16_t j;
    unsigned rows;
  };
  for (const Rows r : {Rows{0, 0x800}, Rows{0xF70, 20}, Rows{0x1230, 5}, Rows{0x40, 0}}) {
    std::vector<char> a(r.rows * 80 + 16), b(a.size());
    const unsigned char* from = bytes.data() + r.j;
    char* a_end = hex_rows::put_full_rows_portable(a.data(), from, r.j, r.rows);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      char* b_end = forms[f](b.data(), from, r.j, r.rows);
      EXPECT_EQ(std::string(a.data(), a_end), std::string(b.data(), b_end))
          << "form " << f << ", " << r.rows << " rows from " << r.j;
    }
  }
}

}  // namespace
