// --vcd-from: a dump that begins at an event holds, from there on, exactly
// what the whole dump of the same run holds, and begins with the lines'
// state at that moment. Windowed and whole dumps watch one real run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "sim/observe/observer_list.h"
#include "sim/observe/vcd.h"
#include "tests/support/memory_stream.h"
#include "tests/support/scenario.h"
#include "tests/vcd/vcd_reader.h"

namespace {

using sim::VcdFrom;
using Kind = sim::VcdFrom::Kind;
using sim::disk::FaultCommand;

dos::static_array<unsigned char, 1024> data;

// The time step the initial values are given at.
uint64_t window_start(const std::string& text) {
  const std::size_t at = text.find("$dumpvars");
  const std::size_t hash = text.rfind('#', at);
  return hash == std::string::npos || hash < text.find("$enddefinitions")
             ? 0
             : std::stoull(text.substr(hash + 1));
}

TEST(VcdWindow, BeginsAtTheEventWithTheStateOfTheWholeDump) {
  struct Case {
    const char* name;
    VcdFrom from;
  };
  const Case cases[] = {
      {"reset", {Kind::kReset, FaultCommand::kAny, 0}},
      {"read", {Kind::kCommand, FaultCommand::kRead, 0}},
      {"write", {Kind::kCommand, FaultCommand::kWrite, 0}},
      {"third", {Kind::kNth, FaultCommand::kAny, 3}},
      {"never", {Kind::kCommand, FaultCommand::kFormat, 0}},
  };
  sim::disk::DiskOptions resetting = vyx_test::quiet_disk();
  resetting.fault = sim::disk::Fault::kReset;
  resetting.fault_command = sim::disk::FaultCommand::kRead;

  vyx_test::MemoryStream whole_text;
  std::vector<std::unique_ptr<vyx_test::MemoryStream>> texts;
  {
    vyx_test::Scenario s({}, "\n");
    std::unique_ptr<sim::BusObserver> whole = sim::make_vcd_writer(whole_text.file(), 1);
    std::vector<std::unique_ptr<sim::BusObserver>> windows;
    sim::ObserverList all;
    all.add(whole.get());
    for (const Case& c : cases) {
      texts.push_back(std::make_unique<vyx_test::MemoryStream>());
      windows.push_back(sim::make_vcd_writer(texts.back()->file(), 1, c.from));
      all.add(windows.back().get());
    }
    s.machine().set_observer(&all);
    s.attach_disk(0, vyx_test::quiet_disk());
    s.attach_disk(1, resetting);
    s.bring_up();
    get_drive_info();
    ASSERT_EQ(d_rw(0, 0, 4, 1, data.ptr(), uint16_t(data.size())), 0);  // WRITE
    ASSERT_EQ(d_rw(1, 0, 4, 1, data.ptr(), uint16_t(data.size())), 0);  // READ
    EXPECT_NE(d_rw(1, 1, 0, 1, data.ptr(), uint16_t(data.size())), 0);  // READ, reset
    s.machine().set_observer(nullptr);
  }
  vcdtest::Dump whole;
  std::string error;
  ASSERT_TRUE(vcdtest::parse(whole_text.text(), whole, error)) << error;
  uint64_t last = 0;
  for (const vcdtest::Change& c : whole.changes) last = c.t;

  std::vector<uint64_t> starts;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string text = texts[i]->text();
    vcdtest::Dump d;
    ASSERT_TRUE(vcdtest::parse(text, d, error)) << error;
    const uint64_t t0 = window_start(text);
    starts.push_back(t0);
    // The state just before the window's first time step; for an event
    // that never came, the state at the end and nothing after it.
    const bool never = i + 1 == std::size(cases);
    for (const std::string& wire : whole.wires) {
      const int state = never     ? whole.at(wire, t0)
                        : t0 == 0 ? whole.initial.at(wire)
                                  : whole.at(wire, t0 - 1);
      EXPECT_EQ(d.initial.at(wire), state) << wire;
    }
    std::vector<vcdtest::Change> after;
    for (const vcdtest::Change& c : whole.changes)
      if (c.t >= t0 && !never) after.push_back(c);
    ASSERT_EQ(d.changes.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
      EXPECT_EQ(d.changes[k].t, after[k].t);
      EXPECT_EQ(d.changes[k].wire, after[k].wire);
      EXPECT_EQ(d.changes[k].value, after[k].value);
    }
  }
  // Each window opens at an arbitration (or the reset's RST); the one that
  // never comes holds only the state at the end.
  const std::vector<uint64_t> bsy = whole.edges("scsi0.BSY", 1);
  const std::vector<uint64_t> rst = whole.edges("scsi0.RST", 1);
  EXPECT_EQ(starts[0], rst.at(0));
  for (std::size_t i : {1u, 2u, 3u})
    EXPECT_TRUE(std::find(bsy.begin(), bsy.end(), starts[i]) != bsy.end()) << cases[i].name;
  EXPECT_LT(starts[2], starts[1]);  // the WRITE came first
  EXPECT_EQ(starts[4], last);
}

TEST(VcdWindow, EventsTheOptionTakes) {
  struct Case {
    const char* text;
    bool ok;
    Kind kind;
    FaultCommand command;
    uint64_t nth;
  };
  const Case cases[] = {
      {"reset", true, Kind::kReset, FaultCommand::kAny, 0},
      {"read", true, Kind::kCommand, FaultCommand::kRead, 0},
      {"mode-sense", true, Kind::kCommand, FaultCommand::kModeSense, 0},
      {"1", true, Kind::kNth, FaultCommand::kAny, 1},
      {"18446744073709551615", true, Kind::kNth, FaultCommand::kAny, UINT64_MAX},
      {"18446744073709551616", false, {}, {}, 0},
      {"0", false, {}, {}, 0},
      {"", false, {}, {}, 0},
      {"READ", false, {}, {}, 0},
      {"-1", false, {}, {}, 0},
      {"3x", false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VcdFrom from;
    std::string why;
    ASSERT_EQ(sim::parse_vcd_from(c.text, from, why), c.ok);
    if (!c.ok) {
      EXPECT_NE(why.find("is not reset, a command name (tur inquiry"), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(from.kind, c.kind);
    EXPECT_EQ(from.command, c.command);
    EXPECT_EQ(from.nth, c.nth);
  }
}

}  // namespace
