/*
 * Runs table-driven checks on the parsers for the controller and PCI BIOS options, and on the
 * check that compares several controllers. Each parser takes the text, an output object and an
 * error string, and returns whether it accepted the text. The output holds a telltale value before
 * each parser call, so success must overwrite it and refusal must leave it alone.
 */
#include <gtest/gtest.h>

#include "app/pci_options.h"

namespace {

struct Good {
  const char* arg;
  uint16_t device_id, io_base;
  uint32_t mem_base;
  bool io_decode, mem_decode;
};

TEST(ParseController, ReadsKeysOverTheDefaults) {
  // Keys are applied in order and the last one wins: io=0,io=0xff00 ends at 0xFF00. Decimal and
  // hex are both read, so 57344 gives 0xE000.
  const Good cases[] = {
      {"", 1, 0xD800, 0xDFE00, true, true},
      {"device=3", 3, 0xD800, 0xDFE00, true, true},
      {"device=4,io=0xE800,mem=0x100000", 4, 0xE800, 0x100000, true, true},
      {"io=57344,mem=917504", 1, 0xE000, 0xE0000, true, true},
      {"decode=io", 1, 0xD800, 0xDFE00, true, false},
      {"decode=mem,mem=0XFEBF0000", 1, 0xD800, 0xFEBF0000, false, true},
      {"decode=none,device=2", 2, 0xD800, 0xDFE00, false, false},
      {"decode=none,decode=both", 1, 0xD800, 0xDFE00, true, true},
      {"io=0,io=0xff00", 1, 0xFF00, 0xDFE00, true, true},
  };
  for (const Good& c : cases) {
    sim::ControllerConfig out;
    // No row expects 9. Rows without a device key must still give 1, so the parser has to start
    // from the defaults, not from what the caller passed in.
    out.device_id = 9;
    std::string error;
    ASSERT_TRUE(app::parse_controller(c.arg, out, error)) << c.arg << ": " << error;
    EXPECT_EQ(out.device_id, c.device_id) << c.arg;
    EXPECT_EQ(out.io_base, c.io_base) << c.arg;
    EXPECT_EQ(out.mem_base, c.mem_base) << c.arg;
    EXPECT_EQ(out.io_decode, c.io_decode) << c.arg;
    EXPECT_EQ(out.mem_decode, c.mem_decode) << c.arg;
  }
}

TEST(ParseController, RefusesWithOneLineAndLeavesTheConfig) {
  const std::pair<const char*, const char*> cases[] = {
      {"device=0", "device=0 is not a device id 1 to 4"},
      {"device=5", "device=5 is not a device id 1 to 4"},
      {"device=", "device= is not a device id"},
      {"device", "device needs a value"},
      {"io=0x10000", "io=0x10000 is not a number up to 0xffff"},
      {"io=0xE801", "io=0xE801 is not a multiple of 0x100"},
      {"io=-1", "io=-1 is not a number"},
      {"io=0x", "io=0x is not a number"},
      {"io=12ab", "io=12ab is not a number"},
      {"mem=0x100000000", "mem=0x100000000 is not a number up to 0xffffffff"},
      {"mem=0xDFE08", "mem=0xDFE08 is not a multiple of 0x100"},
      {"mem=0x50000", "mem=0x50000 lies in conventional memory"},
      {"mem=0", "mem=0 lies in conventional memory"},
      {"decode=all", "decode=all is not one of both, io, mem, none"},
      {"slot=3", "unknown key 'slot' (keys: device, io, mem, decode)"},
      {"device=1,,io=0", "empty key"},
  };
  for (const auto& [arg, message] : cases) {
    sim::ControllerConfig out;
    // The row device=1,,io=0 has a good device ahead of the empty key, so finding 3 afterwards
    // shows that no partial result reaches the caller.
    out.device_id = 3;
    std::string error;
    EXPECT_FALSE(app::parse_controller(arg, out, error)) << arg;
    EXPECT_EQ(error.rfind("--controller: ", 0), 0u) << error;
    EXPECT_NE(error.find(message), std::string::npos) << arg << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(out.device_id, 3) << arg;
  }
}

TEST(CheckControllers, RefusesSharedBasesOnly) {
  // The device id keeps its default, so all these controllers share one; the accepted lists show
  // that this is no ground for refusal.
  auto make = [](uint16_t io, uint32_t mem) {
    sim::ControllerConfig c;
    c.io_base = io;
    c.mem_base = mem;
    return c;
  };
  std::string error;
  EXPECT_TRUE(app::check_controllers({}, error));
  EXPECT_TRUE(app::check_controllers({make(0xD800, 0xDFE00)}, error));
  EXPECT_TRUE(app::check_controllers({make(0xD800, 0xDFE00), make(0xD900, 0xDFF00)}, error));

  // The second and third entries clash, counted from 1 in the message. Their memory bases differ
  // by 0x100, so only the I/O base is named.
  EXPECT_FALSE(app::check_controllers(
      {make(0xD800, 0xDFE00), make(0xE000, 0xE0000), make(0xE000, 0xE0100)}, error));
  EXPECT_EQ(error,
            "--controller: controllers 2 and 3 share the I/O base 0xe000; give each its own io=");
  EXPECT_FALSE(app::check_controllers({make(0xD800, 0xDFE00), make(0xE000, 0xDFE00)}, error));
  // The string still held the previous message before this call, so an exact match means it is
  // replaced, not appended to.
  EXPECT_EQ(error,
            "--controller: controllers 1 and 2 share the memory base 0xdfe00; give each its own "
            "mem=");
}

TEST(ParsePciBios, TakesTheFourNamesOnly) {
  const std::pair<const char*, dos::PciBiosKind> good[] = {{"32", dos::PciBiosKind::k32},
                                                           {"16", dos::PciBiosKind::k16},
                                                           {"none", dos::PciBiosKind::kNone},
                                                           {"unknown", dos::PciBiosKind::kUnknown}};
  for (const auto& [arg, kind] : good) {
    // Start from a kind other than the expected one, so that returning true without storing
    // anything fails.
    dos::PciBiosKind out =
        dos::PciBiosKind::kUnknown == kind ? dos::PciBiosKind::k32 : dos::PciBiosKind::kUnknown;
    std::string error;
    EXPECT_TRUE(app::parse_pci_bios(arg, out, error)) << arg;
    EXPECT_EQ(out, kind) << arg;
  }
  for (const char* arg : {"", "64", "NONE", "32 "}) {
    dos::PciBiosKind out = dos::PciBiosKind::k16;
    std::string error;
    EXPECT_FALSE(app::parse_pci_bios(arg, out, error)) << arg;
    EXPECT_EQ(out, dos::PciBiosKind::k16);
    EXPECT_EQ(error, std::string("--pci-bios: '") + arg + "' is not one of 32, 16, none, unknown");
  }
}

}  // namespace
