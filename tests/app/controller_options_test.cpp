// The --controller KEY=VALUE,... parser and the bases of several controllers.
#include "app/controller_options.h"

#include <gtest/gtest.h>

#include <set>

#include "app/command_line.h"

namespace {

// Feeds --controller lists to app::parse_controller, hands the parsed controllers to
// app::assign_bases, and tries --pci-bios through the whole command line. Parsing fills a config
// and notes in io_given and mem_given whether a base was typed; assignment then works on the full
// list, because a base given late can push an earlier controller off its default. Accepted lists
// are compared field by field with a row of expected values, while refusals are checked by their
// text and must leave the config alone.
struct Good {
  const char* arg;
  uint16_t device_id, io_base;
  uint32_t mem_base;
  bool io_decode, mem_decode;
};

TEST(ParseController, ReadsKeysOverTheDefaults) {
  // Numbers may be decimal or hex: 57344 is 0xE000 and 917504 is 0xE0000. A decode= word sets both
  // flags at once, so decode=io also turns memory decoding off.
  const Good cases[] = {
      {"", 1, 0xD800, 0xDFE00, true, true},
      {"device=3", 3, 0xD800, 0xDFE00, true, true},
      {"device=4,io=0xE800,mem=0x100000", 4, 0xE800, 0x100000, true, true},
      {"io=57344,mem=917504", 1, 0xE000, 0xE0000, true, true},
      {"decode=io", 1, 0xD800, 0xDFE00, true, false},
      {"decode=mem,mem=0XFEBF0000", 1, 0xD800, 0xFEBF0000, false, true},
      {"decode=none,device=2", 2, 0xD800, 0xDFE00, false, false},
      {"decode=both", 1, 0xD800, 0xDFE00, true, true},
      {"io=0xff00", 1, 0xFF00, 0xDFE00, true, true},
  };
  for (const Good& c : cases) {
    app::ControllerOptions o;
    // A value that no row expects. The empty list must give device 1, so a successful parse starts
    // from the defaults and not from what the caller's options held.
    o.config.device_id = 9;
    std::string error;
    ASSERT_TRUE(app::parse_controller(c.arg, o, error)) << c.arg << ": " << error;
    const sim::ControllerConfig& out = o.config;
    EXPECT_EQ(out.device_id, c.device_id) << c.arg;
    EXPECT_EQ(out.io_base, c.io_base) << c.arg;
    EXPECT_EQ(out.mem_base, c.mem_base) << c.arg;
    EXPECT_EQ(out.io_decode, c.io_decode) << c.arg;
    EXPECT_EQ(out.mem_decode, c.mem_decode) << c.arg;
    // The equals sign matters in this search: "decode=io" contains "io" but gives no I/O base, so
    // io_given must stay false there.
    EXPECT_EQ(o.io_given, std::string(c.arg).find("io=") != std::string::npos) << c.arg;
    EXPECT_EQ(o.mem_given, std::string(c.arg).find("mem=") != std::string::npos) << c.arg;
  }
}

TEST(ParseController, RefusesWithOneLineAndLeavesTheConfig) {
  // Each message is a fragment looked for in the error. Rows are built to reach one check: 0xE801
  // is within 16 bits but not a multiple of 0x100, and 0x50000 is a multiple of 0x100 but lies at
  // 320 KiB, below the 640 KiB where conventional memory ends.
  const std::pair<const char*, const char*> cases[] = {
      {"device=0", "'device=0' is not a device id 1 to 4"},
      {"device=5", "'device=5' is not a device id 1 to 4"},
      {"device=", "'device=' is not a device id"},
      {"device", "'device' needs a value (device=N)"},
      {"io=0x10000", "'io=0x10000' is not a number up to 0xffff"},
      {"io=0xE801", "'io=0xE801' is not a multiple of 0x100"},
      {"io=-1", "'io=-1' is not a number"},
      {"io=+0xd800", "'io=+0xd800' is not a number"},
      {"io=0x", "'io=0x' is not a number"},
      {"io=12ab", "'io=12ab' is not a number"},
      {"mem=0x100000000", "'mem=0x100000000' is not a number up to 0xffffffff"},
      {"mem=0xDFE08", "'mem=0xDFE08' is not a multiple of 0x100"},
      {"mem=0x50000", "'mem=0x50000' lies in conventional memory"},
      {"mem=0", "'mem=0' lies in conventional memory"},
      {"decode=all", "'decode=all' is not one of both, io, mem, none"},
      {"mem-type=16", "'mem-type=16' is not a number from 0 to 15"},
      {"slot=3", "unknown key 'slot' (keys: device, io, mem, mem-type, decode, fault)"},
      {"fault=oops", "'fault=oops' names no controller fault"},
      {"fault=illegal@0", "'fault=illegal@0' has no start number 1 or more after '@'"},
      {"fault=hang@2x", "'fault=hang@2x' has no start number"},
      {"fault=watchdog@", "'fault=watchdog@' has no start number"},
      {"fault", "'fault' needs a value (fault=KIND[@N])"},
      {",io=0", "empty key"},
      {"io=0,", "empty key"},
      {"device=1,device=2", "'device' is given twice; it takes one value"},
      {"device=1,,io=0", "'device=1,io=0' is not a device id"},  // ",," is a comma in a value
  };
  for (const auto& [arg, message] : cases) {
    app::ControllerOptions o;
    // Differs from the default of 1, so both a reset and a partial write would show. In
    // "device=1,device=2" the first item is good by itself, and the 3 must still be there after
    // the second is refused.
    o.config.device_id = 3;
    std::string error;
    EXPECT_FALSE(app::parse_controller(arg, o, error)) << arg;
    // rfind with position 0 matches at the start or nowhere, so this is a test for a prefix: the
    // option and the argument as typed come before the reason.
    EXPECT_EQ(error.rfind(std::string("--controller ") + arg + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(message), std::string::npos) << arg << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(o.config.device_id, 3) << arg;
  }
}

// Each fault= adds a rule, in order; @N names one start.
TEST(ParseController, FaultKeysAddRulesInOrder) {
  app::ControllerOptions o;
  std::string error;
  ASSERT_TRUE(app::parse_controller(
      "fault=illegal@2,fault=hang,fault=bus-fault@18446744073709551615,fault=pci-parity", o, error))
      << error;
  const std::vector<sim::ChipFaultRule>& r = o.config.faults.rules;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, sim::ChipFault::kIllegal);
  EXPECT_EQ(r[0].start, 2u);
  EXPECT_EQ(r[1].kind, sim::ChipFault::kHang);
  // Without @N the start is 0. That cannot be mistaken for a start the user named, since
  // fault=illegal@0 is refused.
  EXPECT_EQ(r[1].start, 0u);
  EXPECT_EQ(r[2].kind, sim::ChipFault::kBusFault);
  // 2^64 - 1, the largest number the field can hold, must arrive without being cut or wrapped.
  EXPECT_EQ(r[2].start, UINT64_MAX);
  EXPECT_EQ(r[3].kind, sim::ChipFault::kPciParity);
}

// fault= lists its kinds from the parser's own table: each parses, to a
// kind of its own, and a refusal names them all.
TEST(ParseController, EveryFaultKindListedParses) {
  // The kinds come from the key's own help text, so a kind added to the parser's list is tried
  // here without a change to this test.
  std::vector<app::ValueWords> words;
  for (const app::Key<app::ControllerOptions>& k : app::controller_keys())
    if (std::string(k.name) == "fault") words = k.text().words;
  // Also catches a renamed fault key, which would leave the list empty and the loop below with
  // nothing to try.
  ASSERT_EQ(words.size(), 1u);
  std::set<sim::ChipFault> seen;
  for (const std::string& kind : words[0].words) {
    app::ControllerOptions o;
    std::string error;
    ASSERT_TRUE(app::parse_controller(("fault=" + kind + "@3").c_str(), o, error)) << error;
    ASSERT_EQ(o.config.faults.rules.size(), 1u);
    seen.insert(o.config.faults.rules[0].kind);
  }
  // The set drops repeats, so two words that parse to the same kind make it smaller than the word
  // list.
  EXPECT_EQ(seen.size(), words[0].words.size());
  app::ControllerOptions o;
  std::string error;
  EXPECT_FALSE(app::parse_controller("fault=oops", o, error));
  EXPECT_NE(error.find("(" + app::comma_list(words[0].words) + ")"), std::string::npos) << error;
}

// Controllers that give no base get the next free one from the default
// down, after the bases given; two given bases that coincide are refused.
TEST(AssignBases, GivenBasesStayOthersGetFreeOnes) {
  // One pair of bases for each controller in command-line order, the I/O base first and the memory
  // base second.
  struct Case {
    std::vector<const char*> args;
    std::vector<std::pair<uint16_t, uint32_t>> bases;  // empty: refused
    const char* error;
  };
  // In the row with three controllers where the second gives 0xd800 and 0xdfe00, it keeps them
  // although they equal the defaults; the first moves down to 0xD700 and 0xDFD00, the third to
  // 0xD600 and 0xDFC00. In the next row only an I/O base is given, so the I/O bases skip 0xD700
  // while the memory bases run down without a gap.
  const Case cases[] = {
      {{""}, {{0xD800, 0xDFE00}}, ""},
      {{"device=1", "device=3"}, {{0xD800, 0xDFE00}, {0xD700, 0xDFD00}}, ""},
      {{"device=1,io=0xE800", "device=3,io=0xEC00"}, {{0xE800, 0xDFE00}, {0xEC00, 0xDFD00}}, ""},
      {{"", "io=0xd800,mem=0xdfe00", ""},
       {{0xD700, 0xDFD00}, {0xD800, 0xDFE00}, {0xD600, 0xDFC00}},
       ""},
      {{"io=0xd700", "", ""}, {{0xD700, 0xDFE00}, {0xD800, 0xDFD00}, {0xD600, 0xDFC00}}, ""},
      {{"", "io=0xe000", "io=0xe000"},
       {},
       "--controller: controllers 2 and 3 share the I/O base 0xe000; give each its own io="},
      {{"mem=0xdfe00", "io=0xe000,mem=0xdfe00"},
       {},
       "--controller: controllers 1 and 2 share the memory base 0xdfe00; give each its own "
       "mem="},
  };
  for (const Case& c : cases) {
    std::vector<app::ControllerOptions> all;
    std::string error;
    for (const char* arg : c.args) {
      // A fresh entry for each argument, so that nothing typed for one controller carries over to
      // the next.
      all.emplace_back();
      ASSERT_TRUE(app::parse_controller(arg, all.back(), error)) << error;
    }
    // Called once, after the last parse, because given bases have to be known before free ones are
    // handed out.
    bool ok = app::assign_bases(all, error);
    ASSERT_EQ(ok, !c.bases.empty()) << c.args.size() << ": " << error;
    if (!ok) {
      // The whole text is compared, which also fixes that controllers are counted from 1 in
      // messages: indexes 1 and 2 are reported as 2 and 3.
      EXPECT_EQ(error, c.error);
      continue;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].config.io_base, c.bases[i].first) << i;
      EXPECT_EQ(all[i].config.mem_base, c.bases[i].second) << i;
    }
  }
}

TEST(AssignBases, RefusesWhenTheFreeBasesRunOut) {
  // Free I/O bases run from 0xD800 down to 0x1000 in steps of 0x100, which is 0xD8 - 0x10 + 1 =
  // 201 of them. One controller more makes 202, and the last finds none.
  std::vector<app::ControllerOptions> all(0xD8 - 0x10 + 2);
  std::string error;
  EXPECT_FALSE(app::assign_bases(all, error));
  EXPECT_EQ(error, "--controller: no free I/O base left for controller 202");
}

TEST(ParsePciBios, TakesTheFourNamesOnly) {
  const std::pair<const char*, dos::PciBiosKind> good[] = {{"32", dos::PciBiosKind::k32},
                                                           {"16", dos::PciBiosKind::k16},
                                                           {"none", dos::PciBiosKind::kNone},
                                                           {"unknown", dos::PciBiosKind::kUnknown}};
  auto parse = [](const char* arg, app::RunOptions& out, std::string& error) {
    // Writable arrays, because argv holds pointers to non-const char and string literals cannot be
    // passed that way.
    char program[] = "vyxdiag", option[] = "--pci-bios";
    std::string value = arg;
    char* argv[] = {program, option, value.data(), nullptr};
    return app::parse_command_line(3, argv, out, error);
  };
  for (const auto& [arg, kind] : good) {
    app::RunOptions out;
    std::string error;
    EXPECT_TRUE(parse(arg, out, error)) << arg;
    EXPECT_EQ(out.pci_bios, kind) << arg;
  }
  // Near misses: an empty value, an unlisted number, other letter case and a trailing space. The
  // match is exact, with no trimming or case folding.
  for (const char* arg : {"", "64", "NONE", "32 "}) {
    app::RunOptions out;
    std::string error;
    EXPECT_FALSE(parse(arg, out, error)) << arg;
    EXPECT_EQ(error, std::string("--pci-bios: '") + arg + "' is not one of 32, 16, none, unknown");
  }
}

}  // namespace
