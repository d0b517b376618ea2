// One table of command blocks run against our image disk and against a real
// target (tgtd's LUN, through the pass-through unit) over the same image
// contents: status, sense key / ASC / ASCQ (by REQUEST SENSE after every
// CHECK CONDITION) and data compared. Every difference must be one that
// docs/real-target-differences.md lists, and every listed one must still
// be seen, so the page stays true. Exit 77 when tgtd is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/disk/commands.h"
#include "sim/disk/image.h"
#include "sim/disk/passthrough_unit.h"
#include "tgtd_fixture.h"

namespace {

using namespace sim::disk;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kImageBytes = 4ull << 20;  // 8192 blocks of 512
constexpr uint32_t kBlocks = kImageBytes / 512;

iscsi_test::Tgtd* tgtd = nullptr;
std::string image_path;

// The shared contents: every block starts with its number, then bytes that
// depend on their offset.
Bytes contents() {
  Bytes b(kImageBytes);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + i / 512);
  for (uint32_t blk = 0; blk < kBlocks; ++blk) {
    b[blk * 512u] = uint8_t(blk >> 8);
    b[blk * 512u + 1] = uint8_t(blk);
  }
  return b;
}

struct Outcome {
  uint8_t status = 0;
  Bytes data;
  uint8_t key = 0, asc = 0, ascq = 0;  // from REQUEST SENSE after CHECK CONDITION

  std::string text() const {
    char s[96];
    std::snprintf(s, sizeof s, "status %02x, %zu bytes, sense %x/%02x/%02x", status, data.size(),
                  key, asc, ascq);
    return s;
  }
};

// What a row compares of the data: all of it, or only its length (INQUIRY
// and MODE SENSE describe two different products).
enum class Compare { kAll, kLength };

struct Row {
  const char* name;
  Bytes cdb;
  Compare compare = Compare::kAll;
  bool reset_first = false;  // a bus reset just before (both units)
  Bytes data_out = {};       // for commands with DATA OUT
};

Plan run_plan(LogicalUnit& unit, const Bytes& cdb, const Bytes& out, Bytes& data) {
  Plan plan = unit.execute(cdb.data(), 0);
  data.clear();
  if (plan.dir == Direction::kIn) {
    if (plan.medium) {
      data.resize(plan.length);
      if (!unit.read(plan, 0, data.data(), data.size())) data.clear();
    } else {
      data = plan.data;
    }
  } else if (plan.dir == Direction::kOut) {
    Bytes d = out;
    d.resize(plan.length);
    unit.write(plan, 0, d.data(), d.size());
  }
  return plan;
}

Outcome run(LogicalUnit& unit, const Row& row) {
  if (row.reset_first) unit.reset();
  Outcome o;
  o.status = run_plan(unit, row.cdb, row.data_out, o.data).status;
  if (o.status == kCheckCondition) {
    Bytes sense;
    run_plan(unit, {0x03, 0, 0, 0, 18, 0}, {}, sense);
    if (sense.size() >= 14) {
      o.key = sense[2] & 0x0F;
      o.asc = sense[12];
      o.ascq = sense[13];
    }
  }
  return o;
}

Bytes cdb10(uint8_t op, uint32_t lba, uint16_t count) {
  return {op,           0, uint8_t(lba >> 24),  uint8_t(lba >> 16), uint8_t(lba >> 8),
          uint8_t(lba), 0, uint8_t(count >> 8), uint8_t(count),     0};
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // The program's own commands.
      {"test unit ready", {0x00, 0, 0, 0, 0, 0}},
      {"inquiry 36", {0x12, 0, 0, 0, 36, 0}, Compare::kLength},
      {"read capacity", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"read6 2 blocks at 0x12", {0x08, 0, 0, 0x12, 2, 0}},
      {"read10 10 blocks", cdb10(0x28, 100, 10)},
      {"write6 1 block", {0x0A, 0, 0, 0x20, 1, 0}, Compare::kAll, false, Bytes(512, 0xA5)},
      {"read back the write6", {0x08, 0, 0, 0x20, 1, 0}},
      {"write10 2 blocks", cdb10(0x2A, 4000, 2), Compare::kAll, false, Bytes(1024, 0x5A)},
      {"read back the write10", cdb10(0x28, 4000, 2)},
      {"mode sense6 all pages 255", {0x1A, 0, 0x3F, 0, 255, 0}, Compare::kLength},
      {"mode sense6 caching 255", {0x1A, 0, 0x08, 0, 255, 0}, Compare::kLength},
      {"mode sense10 all pages 300", {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0x2C, 0}, Compare::kLength},
      {"request sense 7", {0x03, 0, 0, 0, 7, 0}},
      // Blocks beyond the end.
      {"read10 lba past the end", cdb10(0x28, kBlocks, 1)},
      {"read10 running past the end", cdb10(0x28, kBlocks - 2, 4)},
      {"read6 past the end", {0x08, 0, 0x20, 0, 1, 0}},
      {"write10 past the end", cdb10(0x2A, kBlocks, 1), Compare::kAll, false, Bytes(512, 1)},
      // Allocation lengths.
      {"inquiry alloc 0", {0x12, 0, 0, 0, 0, 0}},
      {"inquiry alloc 5", {0x12, 0, 0, 0, 5, 0}},
      {"inquiry alloc 255", {0x12, 0, 0, 0, 255, 0}, Compare::kLength},
      {"mode sense6 alloc 4", {0x1A, 0, 0x3F, 0, 4, 0}, Compare::kLength},
      // tgtd 1.0.85 dies of this one: the pass-through answers it itself,
      // and the rows after it show the target still there.
      {"mode sense6 alloc 0", {0x1A, 0, 0x3F, 0, 0, 0}},
      {"request sense alloc 0", {0x03, 0, 0, 0, 0, 0}},
      {"request sense alloc 255", {0x03, 0, 0, 0, 255, 0}},
      {"read6 count 0 is 256 blocks", {0x08, 0, 0, 0, 0, 0}},
      {"read10 count 0", cdb10(0x28, 0, 0)},
      // Unsupported and reserved.
      {"rezero unit", {0x01, 0, 0, 0, 0, 0}},
      {"vendor opcode 0xc0", {0xC0, 0, 0, 0, 0, 0}},
      {"inquiry page code without evpd", {0x12, 0, 0x80, 0, 36, 0}},
      {"read capacity reladr", {0x25, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"read capacity lba without pmi", {0x25, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"test unit ready link bit", {0x00, 0, 0, 0, 0, 0x01}},
      {"read10 reladr", {0x28, 0x01, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"test unit ready reserved byte 1 bit 0", {0x00, 0x01, 0, 0, 0, 0}},
      {"request sense reserved byte 2", {0x03, 0, 0xFF, 0, 18, 0}},
      {"read10 reserved byte 6", {0x28, 0, 0, 0, 0, 0, 0x1F, 0, 1, 0}},
      // MODE SENSE pages and page control.
      {"mode sense6 unsupported page 0x05", {0x1A, 0, 0x05, 0, 255, 0}},
      {"mode sense6 saved values", {0x1A, 0, 0xC8, 0, 255, 0}, Compare::kLength},
      {"mode sense6 changeable values", {0x1A, 0, 0x48, 0, 255, 0}, Compare::kLength},
      {"mode sense6 dbd", {0x1A, 0x08, 0x08, 0, 255, 0}, Compare::kLength},
      // After a reset.
      {"test unit ready after a reset", {0x00, 0, 0, 0, 0, 0}, Compare::kAll, true},
      {"test unit ready after that", {0x00, 0, 0, 0, 0, 0}},
      // Formatting, last: what the medium holds afterwards.
      {"format unit", {0x04, 0, 0, 0, 0, 0}},
      {"read10 after format", cdb10(0x28, 100, 1)},
  };
  return table;
}

// The differences docs/real-target-differences.md lists: row name -> what
// differs ("status", "sense", "data", "length", "target lost").
const std::map<std::string, std::set<std::string>> kKnown = {
    {"inquiry alloc 5", {"data"}},
    {"inquiry alloc 255", {"length"}},
    {"mode sense6 all pages 255", {"length"}},
    {"mode sense6 caching 255", {"length"}},
    {"mode sense10 all pages 300", {"length"}},
    {"mode sense6 changeable values", {"length"}},
    {"mode sense6 dbd", {"length"}},
    {"read capacity reladr", {"status", "sense", "length"}},
    {"read10 reladr", {"status", "sense", "length"}},
    {"read10 after format", {"data"}},
};

TEST(Differential, ImageDiskAndRealTargetAgreeExceptWhereDocumented) {
  // The real target, behind the pass-through unit as the program meets it.
  std::string error;
  DiskOptions real_options;
  auto link = open_iscsi_link(tgtd->url(), error);
  ASSERT_NE(link, nullptr) << error;
  PassthroughUnit real(real_options, std::move(link), "target 0");

  std::string image_error;
  auto image = open_file_image({image_path + ".ours", kImageBytes, false}, image_error);
  ASSERT_NE(image, nullptr) << image_error;
  DiskOptions ours_options;
  ImageUnit ours(ours_options, std::move(image));
  // Both start with their power-on unit attention: taken first.
  const Row tur{"power-on", {0x00, 0, 0, 0, 0, 0}};
  EXPECT_EQ(run(ours, tur).asc, 0x29);
  EXPECT_EQ(run(real, tur).asc, 0x29);

  std::map<std::string, std::set<std::string>> seen;
  std::string report;
  for (const Row& row : rows()) {
    Outcome a = run(ours, row);
    Outcome b = run(real, row);
    std::set<std::string> what;
    if (a.status != b.status) what.insert("status");
    if (a.key != b.key || a.asc != b.asc || a.ascq != b.ascq) what.insert("sense");
    if (a.data.size() != b.data.size())
      what.insert("length");
    else if (row.compare == Compare::kAll && a.data != b.data)
      what.insert("data");
    if (real.lost()) what.insert("target lost");
    if (!what.empty()) seen[row.name] = what;
    report += std::string(row.name) + ": ours " + a.text() + "; real " + b.text() + "\n";
    if (real.lost()) break;
  }
  for (const auto& [name, what] : seen) {
    auto known = kKnown.find(name);
    EXPECT_TRUE(known != kKnown.end() && known->second == what)
        << "an undocumented difference: " << name;
  }
  for (const auto& [name, what] : kKnown) {
    if (what.empty()) continue;
    EXPECT_TRUE(seen.count(name) != 0) << "a documented difference no longer seen: " << name;
  }
  std::printf("%s", report.c_str());  // the whole comparison, for the record
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!iscsi_available()) {
    std::printf("built without iSCSI support: skipped\n");
    return 77;
  }
  char path[] = "/tmp/vyx-differential.XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  Bytes b = contents();
  bool written = write(fd, b.data(), b.size()) == ssize_t(b.size());
  close(fd);
  image_path = path;
  // Our side works on a copy, so that neither side's writes reach the other.
  if (!written || std::system(("cp '" + image_path + "' '" + image_path + ".ours'").c_str()) != 0)
    return 1;
  iscsi_test::Tgtd server;
  iscsi_test::Tgtd::Started started = server.start(image_path, kImageBytes);
  int rc = 1;
  if (started == iscsi_test::Tgtd::Started::kAbsent) {
    std::printf("tgtd not installed: skipped\n");
    rc = 77;
  } else if (started == iscsi_test::Tgtd::Started::kYes) {
    tgtd = &server;
    rc = RUN_ALL_TESTS();
  }
  server.stop();
  unlink(image_path.c_str());
  unlink((image_path + ".ours").c_str());
  return rc;
}
