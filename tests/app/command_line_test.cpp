// The whole command line: where targets go, the bases several controllers
// get, and refusals that stay one plain line whatever was typed.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends whole argument lists through app::parse_command_line and checks the controllers, targets
// and bases that come out, or how the error text begins. The helper puts a program name in front
// and ends the pointer array with a null that the count leaves out, the form in which main() gets
// its arguments. The pointers lead into the helper's own strings, which last until it returns.
bool parse(std::vector<std::string> args, app::RunOptions& out, std::string& error) {
  args.insert(args.begin(), "vyxdiag");
  std::vector<char*> argv;
  // Pointers are taken after the insert above, which may move the strings.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return app::parse_command_line(int(args.size()), argv.data(), out, error);
}

TEST(CommandLine, TargetsGoOnTheLastControllerBeforeThemAndEachControllerGetsBases) {
  app::RunOptions run;
  std::string error;
  ASSERT_TRUE(parse({"--target", "1", "--controller", "device=1", "--target", "2", "--controller",
                     "device=3", "--target", "4", "--controller", "device=2,io=0xd700"},
                    run, error))
      << error;
  // The target typed before the first --controller joins that controller instead of making one of
  // its own, so there are three, not four.
  ASSERT_EQ(run.controllers.size(), 3u);
  EXPECT_EQ(run.controllers[0].targets.size(), 2u);  // ids 1 and 2
  EXPECT_EQ(run.controllers[1].targets.size(), 1u);  // id 4
  EXPECT_TRUE(run.controllers[2].targets.empty());
  EXPECT_EQ(run.controllers[0].config.io_base, 0xD800);
  EXPECT_EQ(run.controllers[1].config.io_base, 0xD600);  // 0xd700 is given to the third
  EXPECT_EQ(run.controllers[2].config.io_base, 0xD700);
  // Memory bases are counted apart from I/O bases: none is given here, so the second controller is
  // one step below 0xDFE00.
  EXPECT_EQ(run.controllers[1].config.mem_base, 0xDFD00u);
}

TEST(CommandLine, RefusalsQuoteControlCharactersAsHex) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"line\nbreak"}, "unexpected argument 'line\\x0abreak' (vyxdiag takes options only)"},
      {{"--target", "0:image=a\x1b[2J,colour=1"},
       "--target 0:image=a\\x1b[2J,colour=1: unknown key"},
      {{"--controller", "device=\t"}, "--controller device=\\x09: 'device=\\x09' is not"},
  };
  for (const auto& [args, start] : cases) {
    app::RunOptions run;
    std::string error;
    EXPECT_FALSE(parse(args, run, error));
    EXPECT_EQ(error.rfind(start, 0), 0u) << error;
  }
}

}  // namespace
