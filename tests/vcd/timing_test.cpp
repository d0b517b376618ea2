// The dump keeps the simulation's time: a real run watched by the trace and
// the dump together (through one ObserverList), and every bus event of the
// trace found in the dump at the time the trace gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "sim/chip/bus_timing.h"
#include "sim/chip/controller.h"
#include "sim/observe/observer_list.h"
#include "sim/observe/trace.h"
#include "sim/observe/vcd.h"
#include "tests/support/memory_stream.h"
#include "tests/support/scenario.h"
#include "tests/vcd/vcd_files.h"
#include "tests/vcd/vcd_reader.h"

namespace {

struct Line {
  uint64_t t;
  std::string event;
};

std::vector<Line> trace_lines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long s = 0, ns = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), " %llu.%llu [0] %n", &s, &ns, &used) != 2) continue;
    lines.push_back({s * 1000000000ull + ns, line.substr(std::size_t(used))});
  }
  return lines;
}

bool has(const std::vector<uint64_t>& times, uint64_t t) {
  return std::find(times.begin(), times.end(), t) != times.end();
}

// The first ACK rise at or after t.
uint64_t next_ack(const std::vector<uint64_t>& acks, uint64_t t) {
  auto it = std::lower_bound(acks.begin(), acks.end(), t);
  return it == acks.end() ? 0 : *it;
}

dos::static_array<unsigned char, 1024> data;

// The start-up probe of a disk that offers synchronous transfer, then a READ
// of a disk that disconnects and a WRITE, and a target that resets the bus.
TEST(VcdTiming, EveryTracedEventIsInTheDumpAtItsTime) {
  sim::disk::DiskOptions sync_disk = vyx_test::small_disk();
  sync_disk.sync = sim::disk::SyncMode::kOffer;
  sync_disk.sync_factor = 0x32;
  sync_disk.sync_offset = 8;
  sim::disk::DiskOptions disconnecting = vyx_test::quiet_disk();
  disconnecting.disconnect = 1;
  sim::disk::DiskOptions resetting = vyx_test::quiet_disk();
  resetting.fault = sim::disk::Fault::kReset;
  resetting.fault_command = sim::disk::FaultCommand::kRead;

  vyx_test::MemoryStream trace_text, vcd_text;
  {
    vyx_test::Scenario s({}, "\n");
    std::unique_ptr<sim::BusObserver> trace = sim::make_bus_trace(trace_text.file(), false, false);
    std::unique_ptr<sim::BusObserver> vcd = sim::make_vcd_writer(vcd_text.file(), 1);
    sim::ObserverList both;
    both.add(trace.get());
    both.add(vcd.get());
    s.machine().set_observer(&both);
    s.attach_disk(0, sync_disk);
    s.attach_disk(1, disconnecting);
    s.attach_disk(2, resetting);
    s.bring_up();
    get_drive_info();
    ASSERT_EQ(d_rw(1, 1, 0, 2, data.ptr(), uint16_t(data.size())), 0);
    ASSERT_EQ(d_rw(0, 0, 4, 1, data.ptr(), uint16_t(data.size())), 0);
    EXPECT_NE(d_rw(1, 2, 0, 1, data.ptr(), uint16_t(data.size())), 0);
    s.machine().set_observer(nullptr);
  }
  const std::string dump_text = vcd_text.text();
  vcdtest::keep("timing", dump_text);
  vcdtest::Dump d;
  std::string error;
  ASSERT_TRUE(vcdtest::parse(dump_text, d, error)) << error;
  const std::vector<uint64_t> bsy_up = d.edges("scsi0.BSY", 1), bsy_down = d.edges("scsi0.BSY", 0);
  const std::vector<uint64_t> rst_up = d.edges("scsi0.RST", 1), acks = d.edges("scsi0.ACK", 1);
  const std::vector<uint64_t> sel_down = d.edges("scsi0.SEL", 0);

  std::size_t checked = 0;
  for (const Line& l : trace_lines(trace_text.text())) {
    const std::string& e = l.event;
    SCOPED_TRACE(std::to_string(l.t) + " " + e);
    if (e.rfind("ARBITRATION", 0) == 0 || e.rfind("RESELECTION", 0) == 0) {
      EXPECT_TRUE(has(bsy_up, l.t));
    } else if (e.rfind("BUS FREE", 0) == 0) {
      EXPECT_TRUE(has(bsy_down, l.t));
    } else if (e.rfind("BUS RESET", 0) == 0) {
      EXPECT_TRUE(has(rst_up, l.t));
    } else if (e.find("selection time-out") != std::string::npos) {
      // The data lines and ATN go now, SEL a selection abort time later.
      EXPECT_TRUE(has(sel_down, l.t + sim::bus_timing::kSelectionReleaseNs));
    } else if (e.rfind("MESSAGE", 0) == 0 || e.rfind("COMMAND", 0) == 0 ||
               e.rfind("STATUS", 0) == 0 || e.rfind("DATA", 0) == 0) {
      // The first byte's ACK within that byte's time.
      const uint64_t ack = next_ack(acks, l.t);
      EXPECT_GE(ack, l.t);
      EXPECT_LT(ack, l.t + sim::bus_timing::kAsyncByteNs);
    } else {
      continue;
    }
    ++checked;
  }
  EXPECT_GT(checked, 60u);
}

}  // namespace
