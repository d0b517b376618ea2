#include "app/command_line.h"

#include <getopt.h>

#include <cstring>
#include <utility>

#include "app/pci_options.h"
#include "app/version.h"

namespace app {
namespace {

// getopt_long values of the long-only options; above any character.
enum : int {
  kTarget = 256,
  kController,
  kPciBios,
  kTrace,
  kTraceScript,
  kTraceRegisters,
  kDisassemble,
  kRealtime,
};

const option kOptions[] = {
    {"target", required_argument, nullptr, kTarget},
    {"controller", required_argument, nullptr, kController},
    {"pci-bios", required_argument, nullptr, kPciBios},
    {"trace", required_argument, nullptr, kTrace},
    {"trace-script", no_argument, nullptr, kTraceScript},
    {"trace-registers", no_argument, nullptr, kTraceRegisters},
    {"disassemble", required_argument, nullptr, kDisassemble},
    {"realtime", no_argument, nullptr, kRealtime},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The option's name as the user writes it, for messages.
std::string option_text(int val) {
  for (const option* o = kOptions; o->name != nullptr; ++o) {
    if (o->val == val) return std::string("--") + o->name;
  }
  if (val > 0 && val < 256) return std::string("-") + char(val);
  return "?";
}

// What getopt_long could not match: `optopt` names a known option that was
// misused, or an unknown short option; 0 means an unknown or ambiguous long
// option, which is the argument just passed.
std::string refusal(int argc, char** argv) {
  if (optopt >= 256 || optopt == 'h' || optopt == 'V')
    return "option '" + option_text(optopt) + "' takes no value";
  const std::string hint = " (vyxdiag --help lists the options)";
  if (optopt > 0) return std::string("unknown option '-") + char(optopt) + "'" + hint;
  std::string arg = optind - 1 < argc && optind >= 1 ? argv[optind - 1] : "?";
  arg = arg.substr(0, arg.find('='));
  // getopt_long takes unique abbreviations; a prefix of several is ambiguous.
  std::string prefix = arg.rfind("--", 0) == 0 ? arg.substr(2) : "";
  std::string matches;
  int n = 0;
  if (!prefix.empty()) {
    for (const option* o = kOptions; o->name != nullptr; ++o) {
      if (std::strncmp(o->name, prefix.c_str(), prefix.size()) != 0) continue;
      matches += (n++ == 0 ? "--" : ", --") + std::string(o->name);
    }
  }
  if (n > 1) return "ambiguous option '" + arg + "' (" + matches + ")";
  return "unknown option '" + arg + "'" + hint;
}

struct PendingTarget {
  std::size_t controller;  // index among the --controller options
  TargetSpec target;
};

}  // namespace

bool parse_command_line(int argc, char** argv, RunOptions& out, std::string& error) {
  RunOptions result;
  std::vector<ControllerSpec> controllers;
  std::vector<PendingTarget> targets;
  bool help = false, version = false;

  opterr = 0;  // every message is ours, one line
  optind = 0;  // full re-initialisation (GNU), so the parser can run again
  for (;;) {
    int c = getopt_long(argc, argv, ":hV", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kTarget: {
        TargetSpec t;
        if (!sim::disk::parse_target(optarg, t.id, t.disk, error)) return false;
        targets.push_back({controllers.empty() ? 0 : controllers.size() - 1, std::move(t)});
        result.any_target = true;
        break;
      }
      case kController: {
        ControllerSpec wanted;
        if (!parse_controller(optarg, wanted.config, error)) return false;
        controllers.push_back(std::move(wanted));
        break;
      }
      case kPciBios:
        if (!parse_pci_bios(optarg, result.pci_bios, error)) return false;
        break;
      case kTrace:
        if (*optarg == '\0') {
          error = "--trace: needs a file name, or - for standard error";
          return false;
        }
        result.trace_path = optarg;
        break;
      case kTraceScript:
        result.trace_script = true;
        break;
      case kTraceRegisters:
        result.trace_registers = true;
        break;
      case kDisassemble:
        if (*optarg == '\0') {
          error = "--disassemble: needs a file name";
          return false;
        }
        result.disassemble_path = optarg;
        break;
      case kRealtime:
        result.realtime = true;
        break;
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      case ':':
        error = "option '" + option_text(optopt) + "' needs a value";
        return false;
      default:
        error = refusal(argc, argv);
        return false;
    }
  }
  if (optind < argc) {
    error = std::string("unexpected argument '") + argv[optind] + "' (vyxdiag takes options only)";
    return false;
  }
  if (result.trace_script && result.trace_path.empty()) {
    error = "--trace-script: needs --trace FILE as well";
    return false;
  }
  if (result.trace_registers && result.trace_path.empty()) {
    error = "--trace-registers: needs --trace FILE as well";
    return false;
  }

  if (controllers.empty()) controllers.emplace_back();
  std::vector<sim::ControllerConfig> configs;
  for (const ControllerSpec& c : controllers) configs.push_back(c.config);
  if (!check_controllers(configs, error)) return false;
  for (PendingTarget& p : targets) {
    ControllerSpec& bus = controllers[p.controller];
    for (const TargetSpec& t : bus.targets) {
      if (t.id == p.target.id) {
        error = "--target: id " + std::to_string(t.id) +
                " is given twice on the bus of controller " + std::to_string(p.controller + 1);
        return false;
      }
    }
    bus.targets.push_back(std::move(p.target));
  }
  result.controllers = std::move(controllers);

  if (help)
    result.action = RunOptions::Action::kHelp;
  else if (version)
    result.action = RunOptions::Action::kVersion;
  else if (!result.disassemble_path.empty())
    result.action = RunOptions::Action::kDisassemble;
  out = std::move(result);
  return true;
}

void print_help(FILE* out) {
  std::fprintf(out,
               "Usage: vyxdiag [OPTION]...\n"
               "Runs the PCI SCSI host adapter diagnostic program on a simulated PC.\n"
               "Without --target the machine has one disk at id 0 that offers synchronous\n"
               "transfer (sync=50/8), on the persistent image\n"
               "$XDG_DATA_HOME/vyxdiag/disk0.img (~/.local/share/vyxdiag/disk0.img when\n"
               "XDG_DATA_HOME is unset).\n"
               "\n"
               "Options:\n"
               "  --target ID:KEY=VALUE,...  put a disk at SCSI id ID (0 to 6) on the bus of\n"
               "                             the last --controller before it (the first\n"
               "                             controller when none precedes); repeatable\n"
               "  --controller KEY=VALUE,... add a controller as the next PCI function, in\n"
               "                             BIOS order; repeatable (default: one controller)\n"
               "  --pci-bios 32|16|none|unknown\n"
               "                             the PCI BIOS the PC has (default 32)\n"
               "  --trace FILE               write a bus trace to FILE (- for standard error)\n"
               "  --trace-script             with --trace, also list every script instruction\n"
               "  --trace-registers          with --trace, also list every host access to a\n"
               "                             controller register\n"
               "  --disassemble FILE         disassemble a file of script words and exit\n"
               "  --realtime                 pace the simulated clock to the wall clock\n"
               "  -h, --help                 show this help and exit\n"
               "  -V, --version              show the version and exit\n"
               "\n"
               "Keys of --target:\n"
               "%s"
               "\n"
               "Keys of --controller (numbers decimal or 0x hex):\n"
               "  device=N            PCI device id 1 to 4 (default 1)\n"
               "  io=PORT             I/O base, a multiple of 0x100 (default 0xd800)\n"
               "  mem=ADDR            memory base, a multiple of 0x100 (default 0xdfe00)\n"
               "  decode=both|io|mem|none\n"
               "                      the decoding the BIOS left enabled (default both)\n"
               "\n"
               "Exit status: 1 after the program's normal end (Quit), 2 for bad options,\n"
               "0 after --help and --version; after --disassemble 0, or 1 when the file\n"
               "cannot be read.\n",
               sim::disk::target_option_help());
}

void print_version(FILE* out) {
  std::fprintf(out, "vyxdiag %s\n", kVersion);
}

}  // namespace app
