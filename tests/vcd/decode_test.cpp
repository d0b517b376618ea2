// sigrok-cli reads the bytes back from our dumps: its parallel decoder,
// clocked on ACK, lists every byte that crossed the bus (messages, commands,
// data, status), which must be the bytes the targets themselves sent and
// received, in order. Runs the program's own probe (with a synchronous
// negotiation) and a WRITE and a READ of a disk that disconnects.
//
// Exits 77 (skipped) where sigrok-cli is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "sim/disk/disk.h"
#include "sim/observe/vcd.h"
#include "tests/support/scenario.h"
#include "tests/vcd/vcd_files.h"
#include "tests/vcd/vcd_reader.h"

namespace {

// A target that notes every byte it sends or takes, then lets the real one act.
class Recording final : public sim::Target {
 public:
  Recording(std::unique_ptr<sim::Target> inner, std::vector<uint8_t>& seen)
      : inner_(std::move(inner)), seen_(seen) {}
  bool select(bool atn, uint64_t now) override { return inner_->select(atn, now); }
  sim::Request next(uint64_t now) override { return inner_->next(now); }
  std::size_t send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) override {
    std::size_t k = inner_->send(dst, n, bad_parity, now);
    seen_.insert(seen_.end(), dst, dst + std::min(k, n));
    return k;
  }
  std::size_t receive(const uint8_t* src, std::size_t n, bool atn, uint64_t now) override {
    std::size_t k = inner_->receive(src, n, atn, now);
    seen_.insert(seen_.end(), src, src + std::min(k, n));
    return k;
  }
  void ack_released(uint64_t now) override { inner_->ack_released(now); }
  void attention(bool atn, uint64_t now) override { inner_->attention(atn, now); }
  sim::Action pending(uint64_t now) override { return inner_->pending(now); }
  void action_done(bool ok, uint64_t now) override { inner_->action_done(ok, now); }
  void bus_reset(uint64_t now) override { inner_->bus_reset(now); }
  void abandon(uint64_t now) override { inner_->abandon(now); }
  void transfer_setting(uint8_t sync_xfer, uint64_t now) override {
    inner_->transfer_setting(sync_xfer, now);
  }

 private:
  std::unique_ptr<sim::Target> inner_;
  std::vector<uint8_t>& seen_;
};

// The dump of one run, in the kept folder or a temporary file.
class DumpFile {
 public:
  explicit DumpFile(const std::string& name) : path_(vcdtest::kept_path(name)) {
    if (path_.empty()) {
      char tmp[] = "/tmp/vyx-vcd.XXXXXX";
      int fd = mkstemp(tmp);
      if (fd >= 0) close(fd);
      path_ = tmp;
      temporary_ = true;
    }
    file_ = std::fopen(path_.c_str(), "w");
  }
  ~DumpFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (temporary_) unlink(path_.c_str());
  }
  FILE* file() { return file_; }
  const std::string& path() const { return path_; }
  void close_file() {
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::string path_;
  bool temporary_ = false;
  FILE* file_ = nullptr;
};

std::string slurp(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The bytes sigrok's parallel decoder lists for the dump at `path`, clocked
// on ACK. Debian's sigrok-cli may end with status 134 after a complete
// decode, so its output is what counts.
std::vector<uint8_t> sigrok_bytes(const std::string& path) {
  std::string command = "sigrok-cli -I vcd:compress=1000 -i '" + path + "' -P parallel:clk=ACK";
  for (int i = 0; i < 8; ++i) command += ":d" + std::to_string(i) + "=DB" + std::to_string(i);
  command += " -A parallel=items 2>/dev/null";
  std::vector<uint8_t> bytes;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return bytes;
  char line[256];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    unsigned value;
    if (std::sscanf(line, "parallel-1: %x", &value) == 1) bytes.push_back(uint8_t(value));
  }
  pclose(p);
  return bytes;
}

// The decoder lists a byte when the next ACK edge comes, so the last byte of
// a dump is never listed: it must be on the data lines at the last ACK rise.
void expect_decoded(const std::string& path, const std::vector<uint8_t>& seen) {
  ASSERT_FALSE(seen.empty());
  std::vector<uint8_t> decoded = sigrok_bytes(path);
  EXPECT_EQ(decoded, std::vector<uint8_t>(seen.begin(), seen.end() - 1));
  vcdtest::Dump dump;
  std::string error;
  ASSERT_TRUE(vcdtest::parse(slurp(path), dump, error)) << error;
  std::vector<uint64_t> acks = dump.edges("scsi0.ACK");
  ASSERT_EQ(acks.size(), seen.size());
  EXPECT_EQ(dump.data_at("scsi0", acks.back()), seen.back());
}

std::unique_ptr<sim::Target> recorded_disk(const sim::disk::DiskOptions& o,
                                           std::vector<uint8_t>& seen) {
  std::string error;
  std::unique_ptr<sim::Target> disk = sim::disk::make_disk(o, error);
  EXPECT_NE(disk, nullptr) << error;
  return std::make_unique<Recording>(std::move(disk), seen);
}

TEST(SigrokDecode, ProbeWithSynchronousNegotiation) {
  sim::disk::DiskOptions o = vyx_test::quiet_disk();
  o.sync = sim::disk::SyncMode::kOffer;
  o.sync_factor = 0x32;
  o.sync_offset = 8;
  std::vector<uint8_t> seen;
  DumpFile dump("decode_probe_sync");
  {
    vyx_test::Scenario s({}, "\n");
    std::unique_ptr<sim::BusObserver> vcd = sim::make_vcd_writer(dump.file(), 1);
    s.machine().set_observer(vcd.get());
    s.attach(0, recorded_disk(o, seen));
    s.bring_up();
    get_drive_info();
    ASSERT_EQ(info[0].offperiod, 0x1800);  // negotiated: SYNC_XFER 0x18, 200 ns, offset 8
    s.machine().set_observer(nullptr);
  }
  dump.close_file();
  expect_decoded(dump.path(), seen);
}

// Two blocks of data in the program's static memory, as the menu's buffer is.
dos::static_array<unsigned char, 1024> data;

TEST(SigrokDecode, WriteAndReadWithADisconnection) {
  sim::disk::DiskOptions o = vyx_test::quiet_disk();
  o.disconnect = 1;
  std::vector<uint8_t> seen;
  DumpFile dump("decode_read_disconnect");
  {
    vyx_test::Scenario s;
    std::unique_ptr<sim::BusObserver> vcd = sim::make_vcd_writer(dump.file(), 1);
    s.attach(0, recorded_disk(o, seen));
    s.bring_up_attached(0, 2047, 512);
    s.machine().set_observer(vcd.get());
    for (std::size_t i = 0; i < data.size(); ++i) data.ptr()[i] = uint8_t(i * 7 + 3);
    ASSERT_EQ(d_rw(0, 0, 16, 2, data.ptr(), uint16_t(data.size())), 0);
    for (std::size_t i = 0; i < data.size(); ++i) data.ptr()[i] = 0;
    ASSERT_EQ(d_rw(1, 0, 16, 2, data.ptr(), uint16_t(data.size())), 0);
    EXPECT_EQ(data.ptr()[1023], uint8_t(1023 * 7 + 3));
    s.machine().set_observer(nullptr);
  }
  dump.close_file();
  // IDENTIFY, WRITE(6), SAVE DATA POINTER, DISCONNECT, IDENTIFY, the data,
  // status and COMMAND COMPLETE, then the same for the READ.
  EXPECT_GT(seen.size(), 2048u);
  expect_decoded(dump.path(), seen);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
    std::printf("sigrok-cli is not installed: skipped\n");
    return 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
