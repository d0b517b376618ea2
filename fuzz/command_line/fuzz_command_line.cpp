// The command line fuzzed: the input is an argument vector, its arguments
// separated by NUL bytes. Whatever it holds, parsing ends in a result or in
// one line of refusal, and a result holds only what the parser allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kMostArguments = 32;
  std::vector<std::string> arguments{"vyxdiag"};
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() < kMostArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  if (!current.empty() && arguments.size() < kMostArguments) arguments.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  app::RunOptions run;
  std::string error;
  if (!app::parse_command_line(int(arguments.size()), argv.data(), run, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (run.controllers.empty()) std::abort();
  for (std::size_t i = 0; i < run.controllers.size(); ++i) {
    const app::ControllerOptions& c = run.controllers[i];
    if (c.config.io_base % 0x100 != 0 || c.config.mem_base % 0x100 != 0) std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      if (run.controllers[j].config.io_base == c.config.io_base) std::abort();
      if (run.controllers[j].config.mem_base == c.config.mem_base) std::abort();
    }
    for (const app::TargetOptions& t : c.targets) {
      if (t.id < 0 || t.id > 6 || t.disk.block == 0 || t.disk.size < t.disk.block) std::abort();
    }
  }
  return 0;
}
