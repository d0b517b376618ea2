#include "sim/observe/disasm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PCIEXP/script.h"
#include "sim/text/text_format.h"
#include "tests/support/memory_stream.h"

namespace {

struct Listed {
  uint32_t offset;
  const char* instruction;
};

// The listing of the stored script, instruction by instruction, in the
// disassembler's notation: symbols are replaced by their values (done_init
// 0x00000001, ok 0, err1-err7 0xFF01-0xFF07, err9 0xFF09; the table entries
// rcvmsg 0x08, ext_buf 0x28, sync_in 0x30, sendmsg 0x00, cmd_adr 0x10,
// status_adr 0x20, device 0x18, data_adr 0x38) and the unpatched words
// (out_offset and in_offset 0, scratch_adr 0x000DFE34) are shown as stored.
const Listed kListing[75] = {
    {0x000, "INT 0x00000001"},                     // INT done_init
    {0x008, "SELECT ATN, entry 0x18, ALT 0x258"},  // SELECT with ATN from device; alternative 0x258
    {0x010, "JUMP 0x048 WHEN MESSAGE IN"},
    {0x018, "JUMP 0x110 IF MESSAGE OUT"},
    {0x020, "JUMP 0x120 IF COMMAND"},
    {0x028, "JUMP 0x130 IF DATA OUT"},
    {0x030, "JUMP 0x190 IF DATA IN"},
    {0x038, "JUMP 0x220 IF STATUS"},
    {0x040, "INT 0x0000FF01"},               // INT err1
    {0x048, "MOVE MESSAGE IN, entry 0x08"},  // entry rcvmsg
    {0x050, "JUMP 0x088 IF DATA 0x01"},      // EXTENDED MESSAGE
    {0x058, "JUMP 0x0C8 IF DATA 0x04"},      // DISCONNECT
    {0x060, "CLEAR ACK"},
    {0x068, "JUMP 0x010 IF DATA 0x02"},  // SAVE DATA POINTER
    {0x070, "JUMP 0x010 IF DATA 0x07"},  // MESSAGE REJECT
    {0x078, "JUMP 0x010 IF DATA 0x03"},  // RESTORE POINTERS
    {0x080, "INT 0x0000FF02"},           // INT err2
    {0x088, "CLEAR ACK"},
    {0x090, "MOVE MESSAGE IN, entry 0x28"},  // entry ext_buf
    {0x098, "JUMP 0x0A8 IF DATA 0x03"},
    {0x0A0, "INT 0x0000FF03"},  // INT err3
    {0x0A8, "CLEAR ACK"},
    {0x0B0, "MOVE MESSAGE IN, entry 0x30"},  // entry sync_in
    {0x0B8, "CLEAR ACK"},
    {0x0C0, "JUMP 0x010"},
    {0x0C8, "SCSI_CTL2 = SCSI_CTL2 AND 0x7F"},
    {0x0D0, "CLEAR ACK"},
    {0x0D8, "WAIT DISCONNECT"},
    {0x0E0, "WAIT RESELECT, ALT 0x260"},
    {0x0E8, "INT 0x0000FF04 WHEN NOT MESSAGE IN"},  // INT err4 when not MESSAGE IN
    {0x0F0, "MOVE MESSAGE IN, entry 0x08"},         // entry rcvmsg
    {0x0F8, "CLEAR ACK"},
    {0x100, "INT 0x0000FF09"},  // INT err9
    {0x108, "JUMP 0x010"},
    {0x110, "MOVE MESSAGE OUT, entry 0x00"},  // entry sendmsg
    {0x118, "JUMP 0x010"},
    {0x120, "MOVE COMMAND, entry 0x10"},  // entry cmd_adr
    {0x128, "JUMP 0x010"},
    {0x130, "MOVE DATA OUT, entry 0x38"},  // the entry held in word 77
    {0x138, "DMA_MODE = DMA_MODE AND 0xDF"},
    {0x140, "DMA_MODE = DMA_MODE OR 0x10"},
    {0x148, "MEMORY MOVE 4 bytes from 0x00000000 to 0x000DFE34"},  // out_offset to scratch_adr
    {0x154, "DMA_MODE = DMA_MODE AND 0xCF"},
    {0x15C, "CALL 0x1F0"},
    {0x164, "DMA_MODE = DMA_MODE OR 0x20"},
    {0x16C, "DMA_MODE = DMA_MODE AND 0xEF"},
    {0x174, "MEMORY MOVE 4 bytes from 0x000DFE34 to 0x00000000"},  // scratch_adr to out_offset
    {0x180, "DMA_MODE = DMA_MODE AND 0xCF"},
    {0x188, "JUMP 0x010"},
    {0x190, "MOVE DATA IN, entry 0x38"},  // the entry held in word 101
    {0x198, "DMA_MODE = DMA_MODE AND 0xDF"},
    {0x1A0, "DMA_MODE = DMA_MODE OR 0x10"},
    {0x1A8, "MEMORY MOVE 4 bytes from 0x00000000 to 0x000DFE34"},  // in_offset to scratch_adr
    {0x1B4, "DMA_MODE = DMA_MODE AND 0xCF"},
    {0x1BC, "CALL 0x1F0"},
    {0x1C4, "DMA_MODE = DMA_MODE OR 0x20"},
    {0x1CC, "DMA_MODE = DMA_MODE AND 0xEF"},
    {0x1D4, "MEMORY MOVE 4 bytes from 0x000DFE34 to 0x00000000"},  // scratch_adr to in_offset
    {0x1E0, "DMA_MODE = DMA_MODE AND 0xCF"},
    {0x1E8, "JUMP 0x010"},
    {0x1F0, "SCRATCHA0 = SCRATCHA0 + 0x08"},
    {0x1F8, "SCSI_FIRST_BYTE = SCRATCHA0 OR 0x00"},
    {0x200, "JUMP 0x210 IF DATA 0x00"},
    {0x208, "RETURN"},
    {0x210, "SCRATCHA1 = SCRATCHA1 + 0x01"},
    {0x218, "RETURN"},
    {0x220, "MOVE STATUS, entry 0x20"},             // entry status_adr
    {0x228, "INT 0x0000FF05 WHEN NOT MESSAGE IN"},  // INT err5 when not MESSAGE IN
    {0x230, "MOVE MESSAGE IN, entry 0x08"},         // entry rcvmsg
    {0x238, "SCSI_CTL2 = SCSI_CTL2 AND 0x7F"},
    {0x240, "CLEAR ACK"},
    {0x248, "WAIT DISCONNECT"},
    {0x250, "INT 0x00000000"},  // INT ok
    {0x258, "INT 0x0000FF06"},  // INT err6
    {0x260, "INT 0x0000FF07"},  // INT err7
};

TEST(Disassembler, StoredScriptReadsAsItsListing) {
  SCRIPT.reset();  // as stored: no patched words, no data-entry counter moved
  const uint32_t* script = SCRIPT.data();
  size_t word = 0;
  for (const Listed& expected : kListing) {
    ASSERT_LT(word, 154u);
    EXPECT_EQ(word * 4, expected.offset);
    EXPECT_EQ(sim::disassemble(uint32_t(word * 4), script + word), expected.instruction)
        << "at offset " << std::hex << expected.offset;
    word += size_t(sim::instruction_words(script[word]));
  }
  EXPECT_EQ(word, 154u);  // 75 instructions fill the 154 words exactly
}

struct Case {
  const char* what;
  uint32_t offset;
  uint32_t words[3];
  const char* text;
};

// Fields and forms the stored script does not use, and words outside the formats.
const Case kCases[] = {
    {"direct block move", 0, {0x09000024, 0x00012345}, "MOVE DATA IN, 36 bytes at 0x00012345"},
    {"block move in a reserved phase", 0, {0x1C000000, 0x08}, "MOVE RES0, entry 0x08"},
    {"block move without the move bit", 0, {0x11000000, 0x08}, "ILLEGAL"},
    {"block move with indirect addressing", 0, {0x38000000, 0x08}, "ILLEGAL"},
    {"select by id, absolute alternative",
     0,
     {0x40030000, 0x1000},
     "SELECT id 3, ALT ABSOLUTE 0x00001000"},
    {"wait reselect, absolute alternative",
     0,
     {0x50000000, 0x100},
     "WAIT RESELECT, ALT ABSOLUTE 0x00000100"},
    {"clear without ACK", 0, {0x60000000, 0}, "CLEAR"},
    {"set ATN", 0, {0x58000008, 0}, "SET ATN"},
    {"clear ACK and ATN", 0, {0x60000048, 0}, "CLEAR ACK, ATN"},
    {"register load", 0, {0x78340500, 0}, "SCRATCHA0 = 0x05"},
    {"register XOR", 0, {0x7B34FF00, 0}, "SCRATCHA0 = SCRATCHA0 XOR 0xFF"},
    {"register op from SCSI_FIRST_BYTE", 0, {0x6A340100, 0}, "SCRATCHA0 = SCSI_FIRST_BYTE OR 0x01"},
    {"register op with a shift operator", 0, {0x79340000, 0}, "ILLEGAL"},
    {"register op with add-with-carry", 0, {0x7F340000, 0}, "ILLEGAL"},
    {"register without a name", 0, {0x7A1F0100, 0}, "REG[0x1F] = REG[0x1F] OR 0x01"},
    {"absolute jump", 0, {0x80080000, 0x00012000}, "JUMP ABSOLUTE 0x00012000"},
    {"masked data, inverted, waiting",
     0,
     {0x81050F41, 0x20},
     "JUMP ABSOLUTE 0x00000020 WHEN NOT DATA 0x41 IGNORING 0x0F"},
    {"phase and data", 0x100, {0x878F0001, 0x10}, "JUMP 0x118 WHEN MESSAGE IN AND DATA 0x01"},
    {"call if not in a phase", 0x40, {0x8A820000, 0xFFFFFFF8}, "CALL 0x040 IF NOT COMMAND"},
    {"inverted test that compares nothing", 0, {0x90000000, 0}, "RETURN NEVER"},
    {"waits for a request, compares nothing", 0, {0x80890000, 0}, "JUMP 0x008 WHEN ANY PHASE"},
    {"waits, then never acts", 0, {0x98010000, 0x42}, "INT 0x00000042 WHEN NOT ANY PHASE"},
    {"register op writing ISTAT", 0, {0x7A140100, 0}, "ILLEGAL"},
    {"register op writing SCRIPT_PTR", 0, {0x6A2F0000, 0}, "ILLEGAL"},
    {"status register into SCSI_FIRST_BYTE", 0, {0x72420000, 0}, "SCSI_FIRST_BYTE = SIST0 OR 0x00"},
    {"conditional interrupt on data", 0, {0x980C00FF, 0xFF02}, "INT 0x0000FF02 IF DATA 0xFF"},
    {"unknown transfer of control", 0, {0xA0080000, 0}, "ILLEGAL"},
    {"relative target before the script", 0, {0x80880000, 0xFFFFFFF0}, "JUMP 0xFFFFFFF8"},
    {"memory move",
     0,
     {0xC0000100, 0x1000, 0x2000},
     "MEMORY MOVE 256 bytes from 0x00001000 to 0x00002000"},
};

TEST(Disassembler, FieldsAndIllegalWords) {
  for (const Case& c : kCases) {
    EXPECT_EQ(sim::disassemble(c.offset, c.words), c.text) << c.what;
  }
  EXPECT_EQ(sim::instruction_words(0xC0000004), 3);
  EXPECT_EQ(sim::instruction_words(0xFFFFFFFF), 3);
  EXPECT_EQ(sim::instruction_words(0x98080000), 2);
}

// Any first word is either an instruction or ILLEGAL; none may read a name
// table past its end or print nothing.
// Listing and trace lines are built with format(); a long one stays whole.
TEST(TextFormat, LongTextIsNotCut) {
  const std::string long_text(1000, 'x');
  EXPECT_EQ(sim::format("<%s>", long_text.c_str()), "<" + long_text + ">");
  EXPECT_EQ(sim::format("%d", 42), "42");
}

TEST(Disassembler, EveryOpcodeFieldGivesText) {
  for (uint32_t high = 0; high < 0x10000; ++high) {
    for (uint32_t low : {0x0000u, 0x00FFu, 0xFF00u, 0xFFFFu}) {
      const uint32_t words[3] = {high << 16 | low, 0xFFFFFFFC, 0x00012345};
      const std::string text = sim::disassemble(0x100, words);
      ASSERT_FALSE(text.empty()) << std::hex << words[0];
      ASSERT_EQ(text.find('\0'), std::string::npos) << std::hex << words[0];
    }
  }
}

// A file in a temporary directory, removed at the end of the test.
class DisassembleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/disasm_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/words.txt";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  void write(const std::string& text) {
    FILE* f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Runs disassemble_file on `path`; returns its result, the listing in `out`
  // and what it wrote to stderr in `err`.
  int run(const std::string& path, std::string& out, std::string& err) {
    vyx_test::MemoryStream listing;
    testing::internal::CaptureStderr();
    const int result = sim::disassemble_file(path.c_str(), listing.file());
    err = testing::internal::GetCapturedStderr();
    out = listing.text();
    return result;
  }
  std::string dir_, path_;
};

TEST_F(DisassembleFile, ListsEachInstructionWithOffsetAndWords) {
  write(
      "# self-test entry\n"
      "98080000\n"
      "0x00000001   # done\n"
      "\n"
      "  c0000004\r\n"
      "0\n"
      "DFE34\n"
      "808c0002\n"
      "FFFFFFA0\n");
  std::string out, err;
  EXPECT_EQ(run(path_, out, err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out,
            "0x000  98080000 00000001           INT 0x00000001\n"
            "0x008  C0000004 00000000 000DFE34  MEMORY MOVE 4 bytes from 0x00000000 to 0x000DFE34\n"
            "0x014  808C0002 FFFFFFA0           JUMP 0xFFFFFFBC IF DATA 0x02\n");
}

TEST_F(DisassembleFile, RefusesWhatIsNotAWordWithOneMessage) {
  const struct {
    std::string text;
    const char* message;
  } bad[] = {
      {"98080000\nnot-hex\n", "words.txt:2: not a 32-bit hex word: not-hex\n"},
      {"123456789\n", "words.txt:1: not a 32-bit hex word: 123456789\n"},
      {"0x\n", "words.txt:1: not a 32-bit hex word: 0x\n"},
      {"98080000 00000001\n", "words.txt:1: not a 32-bit hex word: 98080000 00000001\n"},
      // Files of another kind: refused at the first sign, not read whole.
      {std::string("98080000\n\0\0\0", 12),
       "words.txt:2: a NUL byte: not a text file of script words\n"},
      {"", "words.txt: no script words in it\n"},
      {"# only a comment\n\n", "words.txt: no script words in it\n"},
  };
  for (const auto& b : bad) {
    write(b.text);
    std::string out, err;
    EXPECT_EQ(run(path_, out, err), 1) << b.text;
    EXPECT_EQ(out, "") << b.text;
    EXPECT_EQ(err, "vyxdiag: " + path_.substr(0, path_.size() - 9) + b.message) << b.text;
  }
}

TEST_F(DisassembleFile, ListsAsItReadsAndQuotesControlBytesAsHex) {
  // A terminal's escape sequence in a bad line is shown, not sent; the
  // instruction before it was listed as soon as it was whole.
  write("98080000\n00000001\n\x1b]0;TITLE\x07\n");
  std::string out, err;
  EXPECT_EQ(run(path_, out, err), 1);
  EXPECT_EQ(out, "0x000  98080000 00000001           INT 0x00000001\n");
  EXPECT_EQ(err, "vyxdiag: " + path_ + ":3: not a 32-bit hex word: \\x1b]0;TITLE\\x07\n");
}

TEST_F(DisassembleFile, UnreadableFilesAndATruncatedInstruction) {
  std::string out, err;
  EXPECT_EQ(run(dir_ + "/missing.txt", out, err), 1);
  EXPECT_EQ(err, "vyxdiag: cannot read " + dir_ + "/missing.txt: No such file or directory\n");
  EXPECT_EQ(run(dir_, out, err), 1);
  EXPECT_EQ(err, "vyxdiag: cannot read " + dir_ + ": Is a directory\n");

  write("98080000\n00000001\nC0000004\n00000000\n");
  EXPECT_EQ(run(path_, out, err), 1);
  EXPECT_EQ(out,
            "0x000  98080000 00000001           INT 0x00000001\n"
            "0x008  C0000004 00000000           INCOMPLETE\n");
  EXPECT_EQ(err, "vyxdiag: " + path_ + ": the last instruction lacks 1 of its 3 words\n");

  // An endless stream of zeros, and a line of 2000 characters.
  EXPECT_EQ(run("/dev/zero", out, err), 1);
  EXPECT_EQ(err, "vyxdiag: /dev/zero:1: a NUL byte: not a text file of script words\n");
  write(std::string(2000, '0') + "\n");
  EXPECT_EQ(run(path_, out, err), 1);
  EXPECT_EQ(err, "vyxdiag: " + path_ +
                     ":1: a line of more than 1024 characters: not a file of script words\n");
}

}  // namespace
