// The table of result numbers against the program and the README: the
// script's own error interrupts are the table's negative numbers, no number
// has two rows, and the README shows the table as it stands.
#include "packaging/results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "PCIEXP/script.h"
#include "sim/chip/instruction.h"

namespace {

// The codes of the script's INT instructions that end a command with an
// error: 0xFF01 and up, as start_script returns them. 0xFF09 is the
// reselection, after which the command goes on.
std::set<int> script_error_numbers() {
  std::set<int> numbers;
  for (uint32_t n = 0; n < kScriptWords; n += sim::instruction_words(SCRIPT[n])) {
    const bool is_int = (SCRIPT[n] & 0xF8000000u) == 0x98000000u;
    const uint32_t code = SCRIPT[n + 1];
    if (is_int && code >= 0xFF00 && code <= 0xFFFF && code != 0xFF09)
      numbers.insert(int16_t(uint16_t(code)));
  }
  return numbers;
}

TEST(Results, NegativeRowsAreTheScriptsErrorInterrupts) {
  std::set<int> negative;
  for (const packaging::ResultRow& r : packaging::result_rows())
    if (r.number < 0) negative.insert(r.number);
  EXPECT_EQ(negative, script_error_numbers());
  EXPECT_EQ(negative.size(), 7u);
}

TEST(Results, EachNumberHasOneRow) {
  std::set<int> seen;
  for (const packaging::ResultRow& r : packaging::result_rows())
    EXPECT_TRUE(seen.insert(r.number).second) << r.number << " has two rows";
  for (int n : {0, 7, 8, 9, 56, 57, 62}) EXPECT_EQ(seen.count(n), 1u) << n;
}

// The README's table is the one that starts with the table's header line,
// down to the first line that is not a row.
TEST(Results, ReadmeShowsTheTable) {
  std::ifstream in(VYX_SOURCE_DIR "/README.md");
  ASSERT_TRUE(in) << "cannot read README.md";
  const std::string expected = packaging::results_markdown();
  const std::string header = expected.substr(0, expected.find('\n'));
  std::string line, table;
  bool on = false;
  while (std::getline(in, line)) {
    if (line == header) on = true;
    if (!on) continue;
    if (line.empty() || line[0] != '|') break;
    table += line + "\n";
  }
  EXPECT_EQ(table, expected) << "README.md's table of result numbers should read:\n" << expected;
}

}  // namespace
