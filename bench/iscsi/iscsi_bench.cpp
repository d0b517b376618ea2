// A 10-block READ through the whole stack to a pass-through disk (command
// layer, script engine, simulated controller, bus, pass-through unit, iSCSI
// to a private tgtd) beside the same READ(10) sent straight with libiscsi
// to the same LUN, in one run, and the ratio of their throughputs. The real
// round trip should dominate both. Without tgtd it says so and does nothing.
// Round trips on a shared machine drift: the two run interleaved, and are
// compared on the wall clock, since their cost is waiting for the target.
#include <benchmark/benchmark.h>
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "COMMANDS/commands.h"
#include "bench/support/bench_main.h"
#include "bench/support/quiet_stdout.h"
#include "sim/disk/passthrough_unit.h"
#include "tests/iscsi/tgtd_fixture.h"
#include "tests/support/scenario.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint64_t kLunBytes = 4ull << 20;
constexpr uint16_t kCount = 10;
constexpr uint32_t kFirst = 100;
constexpr std::size_t kBytes = kCount * kBlock;

iscsi_test::Tgtd* tgtd = nullptr;
dos::static_array<unsigned char, kBytes> data;

void BM_DRwRead10BlocksOverIscsi(benchmark::State& state) {
  vyx_test::Scenario s;
  sim::disk::DiskOptions options;
  options.iscsi = tgtd->url();
  options.unit_attention = false;
  std::string error;
  auto disk = sim::disk::make_iscsi_disk(options, 0, error);
  if (disk == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  s.attach(0, std::move(disk));
  s.bring_up_attached(0, uint32_t(kLunBytes / kBlock - 1), kBlock);
  vyx_bench::QuietStdout quiet;
  for (auto _ : state) {
    if (d_rw(1, 0, kFirst, kCount, data.ptr(), uint16_t(data.size())) != 0 || status[0] != 0) {
      state.SkipWithError("READ failed");
      break;
    }
    benchmark::DoNotOptimize(data[0]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_DRwRead10BlocksOverIscsi)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LibiscsiRead10(benchmark::State& state) {
  iscsi_context* ctx = iscsi_create_context("iqn.2026-12.vyxdiag:bench");
  iscsi_url* url = iscsi_parse_full_url(ctx, tgtd->url().c_str());
  iscsi_set_targetname(ctx, url->target);
  iscsi_set_session_type(ctx, ISCSI_SESSION_NORMAL);
  // The session as the pass-through link sets it up, so both sides speak
  // the same protocol (no header digest).
  iscsi_set_header_digest(ctx, ISCSI_HEADER_DIGEST_NONE);
  iscsi_set_noautoreconnect(ctx, 1);
  int lun = url->lun;
  bool ok = iscsi_full_connect_sync(ctx, url->portal, lun) == 0;
  iscsi_destroy_url(url);
  if (!ok) {
    state.SkipWithError("login failed");
    iscsi_destroy_context(ctx);
    return;
  }
  std::vector<uint8_t> buf(kBytes);
  uint8_t cdb[10] = {0x28, 0, 0, 0, 0, uint8_t(kFirst), 0, 0, uint8_t(kCount), 0};
  for (auto _ : state) {
    scsi_task* task = scsi_create_task(10, cdb, SCSI_XFER_READ, int(kBytes));
    scsi_task_add_data_in_buffer(task, int(kBytes), buf.data());
    if (iscsi_scsi_command_sync(ctx, lun, task, nullptr) == nullptr ||
        task->status != SCSI_STATUS_GOOD) {
      scsi_free_scsi_task(task);
      state.SkipWithError("READ(10) failed");
      break;
    }
    scsi_free_scsi_task(task);
    benchmark::DoNotOptimize(buf.data());
  }
  iscsi_logout_sync(ctx);
  iscsi_destroy_context(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_LibiscsiRead10)->Unit(benchmark::kMicrosecond)->UseRealTime();

const vyx_bench::Ratio iscsi_over_libiscsi("d_rw over iSCSI / libiscsi READ(10)",
                                           "BM_DRwRead10BlocksOverIscsi", "BM_LibiscsiRead10",
                                           vyx_bench::Clock::kReal);

}  // namespace

int main(int argc, char** argv) {
  iscsi_test::Tgtd server;
  switch (server.start("", kLunBytes)) {
    case iscsi_test::Tgtd::Started::kYes:
      break;
    case iscsi_test::Tgtd::Started::kAbsent:
      std::printf("tgtd not installed: nothing to measure\n");
      return 0;
    case iscsi_test::Tgtd::Started::kFailed:
      std::fprintf(stderr, "tgtd could not be started\n");
      return 1;
  }
  tgtd = &server;
  const int status = vyx_bench::run_benchmarks(argc, argv);
  server.stop();
  return status;
}
