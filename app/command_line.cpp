/*
 * Turns the argument vector into a RunOptions, or into one line saying why it was refused. A
 * single table of options drives getopt_long, the help text and the messages; each row carries the
 * function that applies its option to a shared Parse. Options are only collected while they are
 * read, and a closing step then checks how they depend on each other, joins targets to controllers
 * and picks the action, so their order matters only where a target follows a controller. An error
 * passes through the password masking and is made printable before the caller sees it, and the
 * caller's result is written only on success.
 */
#include "app/command_line.h"

#include <getopt.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <utility>

#include "app/number.h"
#include "app/passwords.h"
#include "app/version.h"
#include "sim/text/text_format.h"

namespace app {
namespace {

// A target waits here until every option has been read, because the controller it belongs to may
// not exist yet. The controller is kept as an index, which stays good while the vector of
// controllers grows; a pointer into it would not.
struct PendingTarget {
  std::size_t controller;  // index among the --controller options
  TargetOptions target;
};

// What the options have said so far.
struct Parse {
  RunOptions result;
  // Stays empty when no --controller is given; finish then adds the default one. Until then, empty
  // also tells --target that no controller precedes it.
  std::vector<ControllerOptions> controllers;
  std::vector<PendingTarget> targets;
  // Only noted here, not acted on at once, so the options after --help or --version are still
  // parsed and a bad one among them is still refused.
  bool help = false, version = false;
};

// The match is exact and case-sensitive, and `out` is left alone when nothing matches.
bool parse_pci_bios(const char* arg, dos::PciBiosKind& out, std::string& error) {
  struct Name {
    const char* text;
    dos::PciBiosKind kind;
  };
  static constexpr Name names[] = {{"32", dos::PciBiosKind::k32},
                                   {"16", dos::PciBiosKind::k16},
                                   {"none", dos::PciBiosKind::kNone},
                                   {"unknown", dos::PciBiosKind::kUnknown}};
  for (const Name& n : names) {
    if (std::strcmp(arg, n.text) == 0) {
      out = n.kind;
      return true;
    }
  }
  error = std::string("--pci-bios: '") + arg + "' is not one of 32, 16, none, unknown";
  return false;
}

// The file an option names: any name but the empty one.
bool take_file(const char* option, const char* arg, std::string& out, std::string& error) {
  // An empty path is how finish recognises an option that was not given, so an empty name let
  // through here would be silently ignored.
  if (*arg == '\0') {
    error = std::string(option) + ": needs a file name";
    return false;
  }
  out = arg;
  return true;
}

// A value of the script options: a number, or the name of a label.
bool parse_script_value(const char* text, uint64_t max, runner::Value& out) {
  // Clears what an earlier use of the same option left: after "--entry start --entry 8" the label
  // "start" must not remain beside the number.
  out = runner::Value{};
  // The number is tried first, so text that reads as a number is never taken for a label.
  if (parse_number(text, max, out.number)) return true;
  const char* c = text;
  // An empty string fails here too, since its terminator is neither a letter, '_' nor '.'. The
  // cast is needed because isalpha is undefined for a negative char, which a byte above 0x7F can
  // be.
  if (!(std::isalpha(static_cast<unsigned char>(*c)) || *c == '_' || *c == '.')) return false;
  for (; *c != '\0'; ++c)
    if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '.')) return false;
  // Only the spelling has been checked; whether the script has such a label is not known at this
  // point.
  out.label = text;
  return true;
}

bool parse_preset(const char* arg, runner::ScriptOptions& script, std::string& error) {
  const char* eq = std::strchr(arg, '=');
  // Without '=' the whole argument is the name, so "DSA" alone is still recognised and gets the
  // message about its missing value, while an unknown name gets the list of registers.
  const std::string name(arg, eq != nullptr ? std::size_t(eq - arg) : std::strlen(arg));
  for (const runner::Presettable& r : runner::kPresettable) {
    // Case is ignored, and the message below quotes the table's spelling rather than the user's.
    if (strcasecmp(name.c_str(), r.name) != 0) continue;
    runner::ScriptOptions::Preset p{r.reg, r.width, {}};
    // The register's width sets the number's limit, 0xFF for one byte and 0xFFFFFFFF otherwise, so
    // "DSA0=0x100" is refused while "DSA=0x100" is accepted. A label passes at either width.
    if (eq == nullptr || !parse_script_value(eq + 1, r.width == 1 ? 0xFF : 0xFFFFFFFF, p.value)) {
      error = std::string("--set: ") + r.name + " takes a " + (r.width == 1 ? "byte" : "32-bit") +
              " number or a label, not '" + (eq != nullptr ? eq + 1 : "") + "'";
      return false;
    }
    // Presets are kept in command-line order, and a register named twice has two entries.
    script.presets.push_back(p);
    return true;
  }
  error = "--set: '" + name +
          "' is not one of DSA, SCRATCHA, DSA0 to DSA3, SCRATCHA0 to SCRATCHA3 (REG=VALUE)";
  return false;
}

bool parse_dump(const char* arg, runner::ScriptOptions& script, std::string& error) {
  const char* comma = std::strchr(arg, ',');
  runner::ScriptOptions::Dump d{};
  uint64_t length = 0;
  const std::string address(arg, comma != nullptr ? std::size_t(comma - arg) : std::strlen(arg));
  // The test for a missing comma must come first, since the later ones read from comma + 1. The
  // length limit 0xFFF0 is the 65520 of the message, and zero is refused separately.
  if (comma == nullptr || !parse_script_value(address.c_str(), 0xFFFFFFFF, d.address) ||
      !parse_number(comma + 1, 0xFFF0, length) || length == 0) {
    error = std::string("--dump: '") + arg +
            "' is not ADDR,LENGTH (ADDR a number or a label, LENGTH 1 to 65520)";
    return false;
  }
  d.length = uint32_t(length);
  script.dumps.push_back(d);
  return true;
}

// N with a unit: s (also none), ms, us or ns; at most an hour of bus time.
bool parse_limit(const char* arg, uint64_t& ns) {
  // The order matters, because units are matched as suffixes. With "s" ahead of "ms", "10ms" would
  // leave the digits "10m" and be refused; the empty unit matches any text and so has to be last.
  static const struct {
    const char* unit;
    uint64_t ns;
  } kUnits[] = {{"ns", 1}, {"us", 1000}, {"ms", 1000000}, {"s", 1000000000}, {"", 1000000000}};
  const std::size_t n = std::strlen(arg);
  for (const auto& u : kUnits) {
    const std::size_t k = std::strlen(u.unit);
    // At least one character must remain before the unit, which also keeps n - k from wrapping.
    // "ms" alone skips the "ms" row, matches "s" and is refused for the digits "m"; an empty
    // argument skips every row.
    if (n <= k || std::strcmp(arg + n - k, u.unit) != 0) continue;
    const std::string digits(arg, n - k);
    uint64_t v;
    // The limit is an hour expressed in the unit, for example 3600000 for "ms", so the product
    // below stays within 3.6e12 and cannot overflow 64 bits.
    const uint64_t most = 3600ull * 1000000000 / u.ns;
    if (!parse_number(digits.c_str(), most, v) || v == 0) return false;
    ns = v * u.ns;
    return true;
  }
  return false;
}

// The function is a plain pointer, so the lambdas in the table can capture nothing: whatever an
// option changes has to be reached through `p`.
struct OptionRow {
  OptionText text;
  // Applies the option (`arg` is nullptr for one that takes none); false
  // with one line in `error` to refuse it.
  bool (*apply)(const char* arg, Parse& p, std::string& error);
};

// The options, in the order --help lists them. To add one: a row here
// (long name, short letter or 0, argument as --help shows it or nullptr,
// help, and the function that applies it); getopt_long's table, --help, the
// manual page and the shell completion all follow from it. An option with a
// KEY=VALUE,... list keeps its keys in a table of its own (see
// target_options.cpp) and is named in key_sections() below.
const OptionRow kOptions[] = {
    {{"target", 0, "ID:KEY=VALUE,...",
      "put a disk at SCSI id ID (0 to 6) on the bus of\n"
      "the last --controller before it (the first\n"
      "controller when none precedes); repeatable"},
     [](const char* arg, Parse& p, std::string& error) {
       TargetOptions t;
       if (!parse_target(arg, t, error)) return false;
       // After two --controller options the index is 1, the last of them. Before any it is 0,
       // which is valid by the time finish uses it because a default controller is added there.
       p.targets.push_back({p.controllers.empty() ? 0 : p.controllers.size() - 1, std::move(t)});
       p.result.any_target = true;
       return true;
     }},
    {{"controller", 0, "KEY=VALUE,...",
      "add a controller as the next PCI function, in\n"
      "BIOS order; repeatable (default: one controller)"},
     [](const char* arg, Parse& p, std::string& error) {
       // Parsed into a local first, so a refused list adds no controller and the indexes held by
       // pending targets keep their meaning.
       ControllerOptions c;
       if (!parse_controller(arg, c, error)) return false;
       p.controllers.push_back(std::move(c));
       return true;
     }},
    {{"pci-bios", 0, "32|16|none|unknown", "the PCI BIOS the PC has (default 32)"},
     [](const char* arg, Parse& p, std::string& error) {
       return parse_pci_bios(arg, p.result.pci_bios, error);
     }},
    {{"trace", 0, "FILE", "write a bus trace to FILE (- for standard error)"},
     [](const char* arg, Parse& p, std::string& error) {
       // finish reads an empty trace path as no --trace at all, so an empty name has to be refused
       // here.
       if (*arg == '\0') {
         error = "--trace: needs a file name, or - for standard error";
         return false;
       }
       p.result.trace_path = arg;
       return true;
     }},
    {{"trace-script", 0, nullptr, "with --trace, also list every script instruction"},
     [](const char*, Parse& p, std::string&) { return p.result.trace_script = true; }},
    {{"trace-registers", 0, nullptr,
      "with --trace, also list every host access to a\n"
      "controller register"},
     [](const char*, Parse& p, std::string&) { return p.result.trace_registers = true; }},
    {{"vcd", 0, "FILE",
      "write the SCSI bus signals to FILE as a Value\n"
      "Change Dump, for waveform viewers (compressed\n"
      "with gzip when FILE ends in .gz)"},
     [](const char* arg, Parse& p, std::string& error) {
       if (*arg == '\0') {
         error = "--vcd: needs a file name";
         return false;
       }
       // Unlike --trace's, the dump has no standard stream to go to.
       if (std::strcmp(arg, "-") == 0) {
         error =
             "--vcd: needs a file name, not -: standard output carries the console text, and "
             "standard error the messages";
         return false;
       }
       p.result.vcd_path = arg;
       return true;
     }},
    {{"vcd-from", 0, "EVENT",
      "with --vcd, begin the dump at EVENT: reset, a\n"
      "command (tur, inquiry, capacity, read, write,\n"
      "mode-sense, request-sense, format) or the N-th\n"
      "command"},
     [](const char* arg, Parse& p, std::string& error) {
       std::string why;
       if (!sim::parse_vcd_from(arg, p.result.vcd_from, why)) {
         error = "--vcd-from: '" + printable(arg) + "' " + why;
         return false;
       }
       // Noted separately so that finish can ask for --vcd whichever of the two options comes
       // first.
       p.result.vcd_from_given = true;
       return true;
     }},
    {{"disassemble", 0, "FILE",
      "disassemble a file of script words and exit: one\n"
      "hex word a line, # starts a comment"},
     [](const char* arg, Parse& p, std::string& error) {
       return take_file("--disassemble", arg, p.result.disassemble_path, error);
     }},
    {{"assemble", 0, "FILE",
      "assemble a script source into script words (the\n"
      "form --disassemble reads) and exit"},
     [](const char* arg, Parse& p, std::string& error) {
       return take_file("--assemble", arg, p.result.assemble_path, error);
     }},
    {{"run-script", 0, "FILE",
      "run a script of one's own (source or words) on\n"
      "the simulated machine, print how it stopped, the\n"
      "registers and the dumps, and exit"},
     [](const char* arg, Parse& p, std::string& error) {
       return take_file("--run-script", arg, p.result.script.path, error);
     }},
    {{"entry", 0, "NAME|ADDR",
      "with --run-script, start at the script's ENTRY\n"
      "NAME, or ADDR bytes into the script (default: its\n"
      "first ENTRY, else its start)"},
     [](const char* arg, Parse& p, std::string& error) {
       // This flag, set by each option that only makes sense with --run-script, lets finish refuse
       // them without it. It cannot be checked here, as --run-script may still follow.
       p.result.script_option = true;
       p.result.script.has_entry = true;
       if (parse_script_value(arg, 0xFFFFFFFF, p.result.script.entry)) return true;
       error = std::string("--entry: '") + arg + "' is neither a name nor a number";
       return false;
     }},
    {{"set", 0, "REG=VALUE",
      "with --run-script, preset DSA, SCRATCHA or one of\n"
      "their bytes (DSA0 to DSA3, SCRATCHA0 to\n"
      "SCRATCHA3) to a number or a label; repeatable"},
     [](const char* arg, Parse& p, std::string& error) {
       p.result.script_option = true;
       return parse_preset(arg, p.result.script, error);
     }},
    {{"dump", 0, "ADDR,LENGTH",
      "with --run-script, dump LENGTH bytes of host\n"
      "memory at ADDR (a number or a label) after the\n"
      "run; repeatable"},
     [](const char* arg, Parse& p, std::string& error) {
       p.result.script_option = true;
       return parse_dump(arg, p.result.script, error);
     }},
    {{"limit", 0, "TIME",
      "with --run-script, stop the script after TIME of\n"
      "bus time: N followed by s, ms, us or ns\n"
      "(default 10s)"},
     [](const char* arg, Parse& p, std::string& error) {
       p.result.script_option = true;
       if (parse_limit(arg, p.result.script.limit_ns)) return true;
       error = std::string("--limit: '") + arg + "' is not a time from 1ns to 3600s";
       return false;
     }},
    {{"on-controller", 0, "N",
      "with --run-script, run it on the N-th controller,\n"
      "counting the --controller options from 1\n"
      "(default 1)"},
     [](const char* arg, Parse& p, std::string& error) {
       p.result.script_option = true;
       uint64_t n = 0;
       // Only zero and unreadable numbers are refused here. The upper bound waits for finish,
       // since later --controller options can still add to the count.
       if (parse_number(arg, UINT32_MAX, n) && n > 0) {
         // The user counts from 1 and the program from 0, so "2" is stored as 1.
         p.result.script.controller = std::size_t(n - 1);
         return true;
       }
       error = std::string("--on-controller: '") + printable(arg) +
               "' is not a controller's number (1 is the first)";
       return false;
     }},
    {{"realtime", 0, nullptr, "pace the simulated clock to the wall clock"},
     [](const char*, Parse& p, std::string&) { return p.result.realtime = true; }},
    {{"help", 'h', nullptr, "show this help and exit"},
     [](const char*, Parse& p, std::string&) { return p.help = true; }},
    {{"version", 'V', nullptr, "show the version and exit"},
     [](const char*, Parse& p, std::string&) { return p.version = true; }},
};

// getopt_long's value of a row: its short letter, or 256 and up.
int option_value(std::size_t row) {
  // Values from 256 up cannot collide with a short letter or with the '?' and ':' that getopt_long
  // returns for errors. The first row, "target", gets 256 and "trace", the fourth, gets 259.
  return kOptions[row].text.short_name != 0 ? kOptions[row].text.short_name : int(256 + row);
}

const OptionRow* row_of(int value) {
  // Values that belong to no row, such as an unknown short letter or the 0 of an unknown long
  // option, give nullptr; refusal and option_text rely on that.
  for (std::size_t i = 0; i < std::size(kOptions); ++i)
    if (option_value(i) == value) return &kOptions[i];
  return nullptr;
}

// The option's name as the user writes it, for messages.
std::string option_text(int value) {
  // A known option is named by its long form even if the short one was typed: "-h" is reported as
  // "--help".
  if (const OptionRow* row = row_of(value)) return std::string("--") + row->text.name;
  if (value > 0 && value < 256) return std::string("-") + char(value);
  return "?";
}

// What getopt_long could not match: `optopt` names a known option that was
// misused, or an unknown short option; 0 means an unknown or ambiguous long
// option, which is the argument just passed.
std::string refusal(int argc, char** argv) {
  // A known option that gets here was a flag given a value, as in "--realtime=1". A missing value
  // does not come this way: parse handles it under ':'.
  if (row_of(optopt) != nullptr) return "option '" + option_text(optopt) + "' takes no value";
  const std::string hint = " (vyxdiag --help lists the options)";
  if (optopt > 0) return std::string("unknown option '-") + char(optopt) + "'" + hint;
  // getopt_long has already stepped past the argument it refused, hence the one before optind,
  // with both ends of argv checked.
  std::string arg = optind - 1 < argc && optind >= 1 ? argv[optind - 1] : "?";
  // Cuts off the value, so "--foo=bar" is reported as "--foo" and can be compared with the option
  // names.
  arg = arg.substr(0, arg.find('='));
  // getopt_long takes unique abbreviations; a prefix of several is ambiguous.
  std::string prefix = arg.rfind("--", 0) == 0 ? arg.substr(2) : "";
  std::string matches;
  int n = 0;
  // An empty prefix would match every row, as strncmp over zero characters finds any two strings
  // equal.
  if (!prefix.empty()) {
    // For "--trace-" this collects "--trace-script, --trace-registers" and n becomes 2, which
    // gives the message about an ambiguous option.
    for (const OptionRow& o : kOptions) {
      if (std::strncmp(o.text.name, prefix.c_str(), prefix.size()) != 0) continue;
      matches += (n++ == 0 ? "--" : ", --") + std::string(o.text.name);
    }
  }
  if (n > 1) return "ambiguous option '" + arg + "' (" + matches + ")";
  return "unknown option '" + arg + "'" + hint;
}

// Joins the targets to their controllers' buses, once every option is read.
bool finish(Parse& p, std::string& error) {
  // These checks run only after the last option, so "--vcd-from" may stand before "--vcd". They
  // come before the action is chosen, so an incomplete combination is refused even alongside
  // --help.
  if (p.result.vcd_from_given && p.result.vcd_path.empty()) {
    error = "--vcd-from: needs --vcd FILE as well";
    return false;
  }
  if (p.result.trace_script && p.result.trace_path.empty()) {
    error = "--trace-script: needs --trace FILE as well";
    return false;
  }
  if (p.result.trace_registers && p.result.trace_path.empty()) {
    error = "--trace-registers: needs --trace FILE as well";
    return false;
  }
  if (p.result.script_option && p.result.script.path.empty()) {
    error = "--entry, --set, --dump, --limit and --on-controller: need --run-script FILE as well";
    return false;
  }
  // Has to come before the range check and the joining of targets: both count on at least one
  // controller, and targets given without a --controller hold index 0.
  if (p.controllers.empty()) p.controllers.emplace_back();
  // With two controllers, "--on-controller 3" is stored as 2 and refused here; the message adds
  // the 1 back to show the number the user typed.
  if (p.result.script.controller >= p.controllers.size()) {
    const std::size_t n = p.controllers.size();
    error = "--on-controller: " + std::to_string(p.result.script.controller + 1) +
            " names no controller (the machine has " + std::to_string(n) +
            (n == 1 ? " controller" : " controllers") + ")";
    return false;
  }
  if (!assign_bases(p.controllers, error)) return false;
  for (PendingTarget& t : p.targets) {
    ControllerOptions& bus = p.controllers[t.controller];
    // An id has to be unique on its own bus only; the same id under another controller is
    // accepted. Each target is compared with those already joined, so the later duplicate is the
    // one refused.
    for (const TargetOptions& there : bus.targets) {
      if (there.id == t.target.id) {
        error = "--target: id " + std::to_string(there.id) +
                " is given twice on the bus of controller " + std::to_string(t.controller + 1);
        return false;
      }
    }
    bus.targets.push_back(std::move(t.target));
  }
  // p.controllers is left moved-from, so nothing after this line may read it.
  p.result.controllers = std::move(p.controllers);
  // The order sets the precedence when several are given: help wins over version, then
  // disassembling, assembling and running a script. With none of them the action keeps its initial
  // value.
  if (p.help)
    p.result.action = RunOptions::Action::kHelp;
  else if (p.version)
    p.result.action = RunOptions::Action::kVersion;
  else if (!p.result.disassemble_path.empty())
    p.result.action = RunOptions::Action::kDisassemble;
  else if (!p.result.assemble_path.empty())
    p.result.action = RunOptions::Action::kAssemble;
  else if (!p.result.script.path.empty())
    p.result.action = RunOptions::Action::kRunScript;
  return true;
}

// Set when the refusal quotes no argument: the masking (which reads every
// candidate, however short, as a password) then has nothing to do.
bool quotes_nothing = false;

bool parse(int argc, char** argv, RunOptions& out, std::string& error) {
  std::vector<option> long_options;
  std::string short_options = ":";  // ':' tells a missing value from an unknown option
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionText& t = kOptions[i].text;
    // The null flag pointer makes getopt_long return the row's value itself, which row_of then
    // maps back to the row; with a flag set it would return 0.
    long_options.push_back({t.name, t.argument != nullptr ? required_argument : no_argument,
                            nullptr, option_value(i)});
    if (t.short_name != 0) short_options += t.short_name;
  }
  // getopt_long finds the end of the table by an all-zero entry.
  long_options.push_back({nullptr, 0, nullptr, 0});

  Parse p;
  opterr = 0;  // every message is ours, one line
  optind = 0;  // full re-initialisation (GNU), so the parser can run again
  for (;;) {
    int c = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) break;
    if (c == ':') {
      // For a missing value getopt_long leaves the option's own value in optopt, so the message
      // can name it.
      error = "option '" + option_text(optopt) + "' needs a value";
      return false;
    }
    const OptionRow* row = c == '?' ? nullptr : row_of(c);
    if (row == nullptr) {
      error = refusal(argc, argv);
      return false;
    }
    // A password libiscsi would cut short or misread is refused before any
    // parser splits it (and so before a piece of it could be quoted).
    const bool list = std::strcmp(row->text.name, "target") == 0 ||
                      std::strcmp(row->text.name, "controller") == 0;
    if (optarg != nullptr) {
      const std::string trouble = password_trouble(optarg, list);
      if (!trouble.empty()) {
        error = option_text(c) + ": " + trouble;
        quotes_nothing = true;
        return false;
      }
    }
    // The first refusal ends the parse, so there is one message however many options are bad.
    if (!row->apply(optarg, p, error)) return false;
  }
  // GNU getopt_long moves arguments that are not options to the end, so after the loop optind
  // points at the first of them wherever it stood.
  if (optind < argc) {
    error = std::string("unexpected argument '") + argv[optind] + "' (vyxdiag takes options only)";
    return false;
  }
  if (!finish(p, error)) return false;
  // The only write to `out`: after any failure the caller's options are as they were.
  out = std::move(p.result);
  return true;
}

}  // namespace

std::string printable(const std::string& text) {
  return sim::printable(text);
}

bool parse_command_line(int argc, char** argv, RunOptions& out, std::string& error) {
  note_passwords(argc, argv);
  // The flag outlives a call, so it is cleared each time; left set by an earlier refusal, it would
  // switch off the masking of a later message that does quote an argument.
  quotes_nothing = false;
  if (parse(argc, argv, out, error)) return true;
  error = printable(quotes_nothing ? error : without_passwords(error));
  return false;
}

// Hands out the descriptive half of each row, in table order, and keeps the functions that apply
// the options private to this file.
std::vector<OptionText> option_texts() {
  std::vector<OptionText> texts;
  for (const OptionRow& o : kOptions) texts.push_back(o.text);
  return texts;
}

std::vector<KeySection> key_sections() {
  return {
      {"target", "Keys of --target:", key_texts(target_keys())},
      {"controller", "Keys of --controller:", key_texts(controller_keys())},
  };
}

const char* const kHelpSummary =
    "Runs the PCI SCSI host adapter diagnostic program on a simulated PC.\n";
const char* const kHelpDefaultMachine =
    "Without --target the machine has one disk at id 0 that offers synchronous\n"
    "transfer (sync=50/8), on the persistent image\n"
    "$XDG_DATA_HOME/vyxdiag/disk0.img (~/.local/share/vyxdiag/disk0.img when\n"
    "XDG_DATA_HOME is unset).\n";
const char* const kHelpKeyLists =
    "KEY=VALUE lists: items are separated by commas, and a comma inside a value\n"
    "is written twice (image=a,,b.img is the file a,b.img). Numbers are decimal\n"
    "or 0x hex. A flag key, KEY[=yes|no], means yes when given alone, and also\n"
    "takes on or off, 1 or 0.\n";
const char* const kHelpExitStatus =
    "Exit status: 1 after the program's normal end (Quit, or the end of the\n"
    "input) and after a fatal start-up failure; 2 for bad options, or an image\n"
    "or target that cannot be opened (nothing started); 3 when standard output\n"
    "or the --trace or --vcd file could not be written (the session went on); 0\n"
    "after --help and --version; after --disassemble 0, or 1 when the file\n"
    "cannot be read or holds no script words; after --assemble 0, or 1 when\n"
    "the source has errors (each on standard error); after --run-script 0 when\n"
    "the script stopped at an interrupt instruction, 4 when it stopped\n"
    "otherwise, 2 for a bad script.\n";

void print_help(FILE* out) {
  std::fprintf(out, "Usage: vyxdiag [OPTION]...\n%s%s\nOptions:\n", kHelpSummary,
               kHelpDefaultMachine);
  for (const OptionText& o : option_texts()) {
    // Builds the left column, for example "  -h, --help" or "  --dump ADDR,LENGTH"; the names come
    // from the option table, so a new row shows up without a change here.
    std::string lead = o.short_name != 0 ? std::string("  -") + o.short_name + ", --" : "  --";
    lead += o.name;
    if (o.argument != nullptr) lead += std::string(" ") + o.argument;
    // Written with fputs because the help text is data: a '%' in it must not be read as a format.
    std::fputs(help_entry(lead, 29, o.help).c_str(), out);
  }
  std::fprintf(out, "\n%s", kHelpKeyLists);
  for (const KeySection& s : key_sections())
    std::fprintf(out, "\n%s\n%s", s.title, key_help(s.keys).c_str());
  std::fprintf(out, "\n%s", kHelpExitStatus);
}

void print_version(FILE* out) {
  std::fprintf(out,
               "vyxdiag %s\n"
               "Copyright (c) 2026 the vyxdiag authors.\n"
               "MIT License: free to use, change and share; there is no warranty.\n",
               kVersion);
}

}  // namespace app
