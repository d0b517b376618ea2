// The command line of vyxdiag: what machine to build and what to do.
//
//   vyxdiag [OPTION]...
//
// Parsing only: nothing is opened or created here, so a bad option is found
// before anything starts. The start-up (startup.cpp) acts on the result.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/controller_options.h"
#include "app/key_list.h"
#include "app/target_options.h"
#include "platform/pcibios.h"
#include "runner/script_options.h"
#include "sim/observe/vcd.h"

namespace app {

struct RunOptions {
  enum class Action { kRun, kHelp, kVersion, kDisassemble, kAssemble, kRunScript };
  Action action = Action::kRun;

  // In BIOS order, each with its bases assigned; never empty after a
  // successful parse (one default controller when no --controller was given).
  std::vector<ControllerOptions> controllers;
  bool any_target = false;  // some --target was given: no default disk

  dos::PciBiosKind pci_bios = dos::PciBiosKind::k32;
  std::string trace_path;  // empty: no trace; "-": standard error
  bool trace_script = false;
  bool trace_registers = false;
  std::string vcd_path;   // empty: no waveform dump
  sim::VcdFrom vcd_from;  // where the dump begins
  bool vcd_from_given = false;
  bool realtime = false;
  std::string disassemble_path;
  std::string assemble_path;
  runner::ScriptOptions script;  // --run-script and the options that go with it
  bool script_option = false;    // --entry, --set, --dump, --limit or --on-controller was given
};

// Parses argv. On failure returns false with one line in `error` (no
// program name, no newline, no control character, no password). Targets go on the bus of the last
// --controller before them, or of the first controller when none precedes them.
bool parse_command_line(int argc, char** argv, RunOptions& out, std::string& error);

// `text` with each control character (a newline, an escape) written \xNN:
// a refusal quotes what was typed and must stay one plain line.
std::string printable(const std::string& text);

// What --help and the manual page show of an option.
struct OptionText {
  const char* name;      // long name, without "--"
  char short_name;       // 0: none
  const char* argument;  // as --help shows it; nullptr: takes none
  const char* help;      // each '\n' starts a continuation line
};
std::vector<OptionText> option_texts();

// An option that takes a KEY=VALUE,... list, and its keys.
struct KeySection {
  const char* option;  // "target"
  const char* title;   // the heading --help gives the keys
  std::vector<KeyText> keys;
};
std::vector<KeySection> key_sections();

// The prose of --help, shared with the manual page: the summary line, the
// default machine, the syntax of key lists, the exit status.
extern const char* const kHelpSummary;
extern const char* const kHelpDefaultMachine;
extern const char* const kHelpKeyLists;
extern const char* const kHelpExitStatus;

// The --help text and the --version line.
void print_help(FILE* out);
void print_version(FILE* out);

}  // namespace app
