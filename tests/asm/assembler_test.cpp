// The assembler: the disassembler's every line assembles back, the
// directives place what they say, and bad source is refused line by line.
#include "sim/asm/assembler.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "PCIEXP/script.h"
#include "sim/asm/script_file.h"
#include "sim/text/text_format.h"
#include "tests/asm/round_trip.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string words_of(const sim::assembler::Program& p) {
  std::string out;
  for (std::size_t i = 0; i < p.words(); ++i) out += sim::format(i ? " %08X" : "%08X", p.word(i));
  return out;
}

std::string errors_of(const std::vector<sim::assembler::Error>& errors) {
  std::string out;
  for (const auto& e : errors) out += sim::format("%d: ", e.line) + e.message + "\n";
  return out;
}

TEST(Assembler, RandomWordsComeBackAsTheyWereListed) {
  std::mt19937 rng(29);
  for (int batch = 0; batch < 200; ++batch) {
    std::vector<uint32_t> words;
    for (int n = 0; n < 100; ++n) {
      const uint32_t w0 = rng();
      words.push_back(w0);
      for (int k = 1; k < sim::instruction_words(w0); ++k) words.push_back(rng());
    }
    const std::string broken = asm_test::round_trip(words);
    ASSERT_EQ(broken, "") << "batch " << batch;
  }
}

TEST(Assembler, StoredScriptListingGivesTheStoredWords) {
  SCRIPT.reset();
  const std::vector<uint32_t> stored(SCRIPT.data(), SCRIPT.data() + kScriptWords);
  std::vector<uint32_t> assembled;
  ASSERT_EQ(asm_test::round_trip(stored, &assembled), "");
  EXPECT_EQ(assembled, stored);
}

TEST(Assembler, StoredScriptSourceGivesTheStoredWords) {
  SCRIPT.reset();
  sim::assembler::Program p;
  ASSERT_TRUE(sim::assembler::load_script(VYX_EXAMPLES "/stored.s", p));
  ASSERT_EQ(p.words(), std::size_t(kScriptWords));
  for (int i = 0; i < kScriptWords; ++i)
    EXPECT_EQ(p.word(std::size_t(i)), SCRIPT[i]) << "word " << i;
  ASSERT_EQ(p.entries.size(), 3u);
  EXPECT_EQ(p.entries[2].name, "dispatch");
  EXPECT_EQ(p.entries[2].offset, 0x010u);
}

struct Placed {
  const char* what;
  const char* source;
  uint32_t load;
  const char* words;
};

// Labels, constants and the directives, and where they put their bytes.
const Placed kPlaced[] = {
    {"a forward label as a relative target", "JUMP end\nCLEAR ACK\nend: RETURN", 0x10000,
     "80880000 00000008 60000040 00000000 90080000 00000000"},
    {"a label is an address elsewhere", "ORG 0x12340\nJUMP ABSOLUTE here\nhere: INT here", 0x12340,
     "80080000 00012348 98080000 00012348"},
    {"a relative target is an offset, whatever the load", "ORG 0x100\nCALL 0x000", 0x100,
     "88880000 FFFFFFF8"},
    {"constants, before and after their use", "x = y + 1\ny = 0x30\nSCRATCHA0 = x", 0x10000,
     "68343100 00000000"},
    {"bytes pack, instructions align",
     "BYTE 1, 2, 0xFF\nlabel: WAIT DISCONNECT\nWORD label, -1\nSPACE 2\nTABLE 6, tbl\ntbl:",
     0x10000, "00FF0201 48000000 00000000 00010004 FFFFFFFF 00000000 00000006 00010020"},
    {"the disassembler's conditions", "JUMP 0 WHEN MESSAGE IN AND DATA 1 MASK 0xF0\nRETURN NEVER",
     0x10000, "878FF001 FFFFFFF8 90000000 00000000"},
    {"a table select and move, lower case",
     "select atn, entry 0x18, alt 0x258\nmove status, entry 0x20", 0x10000,
     "47000018 00000250 1B000000 00000020"},
};

class Placing : public testing::TestWithParam<Placed> {};

TEST_P(Placing, Words) {
  sim::assembler::Program p;
  std::vector<sim::assembler::Error> errors;
  const bool ok = sim::assembler::assemble(lines_of(GetParam().source), p, errors);
  ASSERT_TRUE(ok) << errors_of(errors);
  EXPECT_EQ(words_of(p), GetParam().words);
  EXPECT_EQ(p.load, GetParam().load);
}

INSTANTIATE_TEST_SUITE_P(Assembler, Placing, testing::ValuesIn(kPlaced));

TEST(Assembler, FormsAndEntries) {
  sim::assembler::Program p;
  std::vector<sim::assembler::Error> errors;
  ASSERT_TRUE(sim::assembler::assemble(lines_of("ORG 0x2000\nENTRY b, a\na: SCSI_FIRST_BYTE = 5\n"
                                                "b: SCSI_FIRST_BYTE = SCSI_FIRST_BYTE + 1\n"
                                                "SCRATCHA1 = SCSI_FIRST_BYTE OR 2\n"
                                                "SCSI_FIRST_BYTE = SCRATCHA0 AND 3\n"
                                                "DSA0 = 0x80"),
                                       p, errors))
      << errors_of(errors);
  // Forms: 110 for a result in SCSI_FIRST_BYTE, 101 for one from it, and a
  // load through 101, which names no source.
  EXPECT_EQ(words_of(p),
            "70000500 00000000 76080100 00000000 6A350200 00000000 74340300 00000000 68108000 "
            "00000000");
  ASSERT_EQ(p.entries.size(), 2u);
  EXPECT_EQ(p.entries[0].name, "b");
  EXPECT_EQ(p.entries[0].offset, 8u);
  EXPECT_EQ(p.entries[1].offset, 0u);
  uint32_t a = 0;
  EXPECT_TRUE(p.address_of("b", a));
  EXPECT_EQ(a, 0x2008u);
}

struct Refusal {
  const char* what;
  std::string source;
  const char* errors;  // "LINE: message" lines
};

const Refusal kRefusals[] = {
    {"unknown mnemonic", "JMP 0x10", "1: unknown mnemonic 'JMP'\n"},
    {"bad phase", "MOVE DATA, entry 0x38", "1: expected a phase after MOVE, found 'DATA'\n"},
    {"bad operand", "JUMP 0x10 IF PARITY",
     "1: expected a phase, DATA or ANY PHASE after IF, found 'PARITY'\n"},
    {"count too large", "MOVE DATA IN, 0x1000000 bytes at 0",
     "1: the byte count 0x1000000 does not fit in 24 bits\n"},
    {"data byte too large", "SCRATCHA0 = 0x100", "1: the data byte 0x100 does not fit in 8 bits\n"},
    {"two registers", "SCRATCHA0 = SCRATCHA1 OR 1",
     "1: a register operation reads and writes one register, or goes through SCSI_FIRST_BYTE: "
     "SCRATCHA0 = SCRATCHA1\n"},
    {"a register scripts may not write", "ISTAT = ISTAT OR 0x40",
     "1: ISTAT cannot be written by a script\n"},
    {"label used but not defined", "JUMP nowhere\nINT later + 1",
     "1: 'nowhere' is used but never defined\n2: 'later' is used but never defined\n"},
    {"defined twice", "a: CLEAR ACK\na: RETURN\nb = 1\nb = 2",
     "2: 'a' is defined twice (first at line 1)\n4: 'b' is defined twice (first at line 3)\n"},
    {"relative target out of range", "start: JUMP start - 8",
     "1: relative target -0x8 out of range: script offsets run from 0 to 0xFFFFFFFF\n"},
    {"ORG after code", "CLEAR ACK\nORG 0x1000",
     "2: ORG must come before every label, instruction and data\n"},
    {"ORG twice", "ORG 0x1000\nORG 0x2000", "2: ORG is given twice (first at line 1)\n"},
    {"a label before a constant", "x: y = 1", "1: a label cannot stand before a constant\n"},
    {"ENTRY of a constant", "ENTRY c\nc = 4", "1: ENTRY 'c' is a constant, not a label\n"},
    {"ENTRY of nothing", "ENTRY main", "1: ENTRY 'main' is used but never defined\n"},
    {"ENTRY off the word grid", "ENTRY b\nBYTE 1\nb: BYTE 2",
     "1: ENTRY 'b' at offset 0x1 is not 4-aligned\n"},
    {"SPACE from a later name", "SPACE n\nn = 4", "1: SPACE needs a value known at this line\n"},
    {"a constant through itself", "a = b\nb = a",
     "1: 'b' has no value: its definition depends on itself\n2: 'a' has no value: its definition "
     "depends on itself\n"},
    {"reserved names", "entry: RETURN\nDSA0 foo",
     "1: 'entry' is a reserved word and cannot be a label\n2: expected '=' after DSA0, found "
     "'foo'\n"},
    {"the image past the host memory", "SPACE 0x110000\nRETURN",
     "2: the image would pass 0x110000 bytes, the host's whole memory\n"},
    {"stray characters", "CLEAR ACK @", "1: unexpected '@'\n"},
    {"nesting beyond the parser's depth",
     "INT " + std::string(2000, '(') + "1" + std::string(2000, ')') +
         "\nx = " + std::string(3000, '-') + "1",
     "1: an expression nested more than 64 deep\n2: an expression nested more than 64 deep\n"},
    {"a word file's listing columns", "0x010  878B0000 00000030  JUMP 0x048",
     "1: '878B0000' is not a number\n"},
    {"every error, in line order", "FOO\nRETURN\nJUMP x\nMOVE STATUS entry 1",
     "1: unknown mnemonic 'FOO'\n3: 'x' is used but never defined\n4: expected ',' after the "
     "phase, found 'entry'\n"},
};

class Refusing : public testing::TestWithParam<Refusal> {};

TEST_P(Refusing, EachLineItsMessage) {
  sim::assembler::Program p;
  std::vector<sim::assembler::Error> errors;
  EXPECT_FALSE(sim::assembler::assemble(lines_of(GetParam().source), p, errors));
  EXPECT_EQ(errors_of(errors), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Assembler, Refusing, testing::ValuesIn(kRefusals));

}  // namespace
