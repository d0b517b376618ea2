// The result numbers a command can end with, what each means and what the
// program prints before it: one table, from which the manual page's RESULTS
// section and the README's table are written.
#pragma once

#include <string>
#include <vector>

namespace packaging {

struct ResultRow {
  int number;           // as the dialogues print it ("error = %d")
  const char* meaning;  // Markdown: `code` marks text that stands as typed or printed
  const char* printed;  // the console lines before it, the same way; "" for nothing
};

// Every result, in the order the README lists them.
const std::vector<ResultRow>& result_rows();

// The rows as the README's Markdown table, header included, one line each.
std::string results_markdown();

}  // namespace packaging
