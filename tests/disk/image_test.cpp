// Image files: sparse creation, capacity of existing files, locking,
// read-only images, WRITE durability, FORMAT UNIT, and host failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "disk_fixture.h"
#include "sim/disk/guarded_copy.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

class ImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyx-disk-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const char* name) const { return dir_ + "/" + name; }

  static DiskOptions on(const std::string& image) {
    DiskOptions o = quiet();
    o.image = image;
    return o;
  }

  static void write_file(const std::string& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // The file's bytes as a fresh open (another program) sees them.
  static Bytes read_file(const std::string& p, uint64_t offset, std::size_t n) {
    Bytes b(n);
    int fd = ::open(p.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, b.data(), n, off_t(offset)), ssize_t(n));
    ::close(fd);
    return b;
  }

  static struct stat status_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st;
  }

  static Result ask(sim::Target& d, Bytes cdb, Bytes out = {}) {
    Exchange x;
    x.cdb = std::move(cdb);
    x.data_out = std::move(out);
    return run(d, x);
  }

  std::string dir_;
};

TEST_F(ImageFiles, MissingImageIsCreatedSparse) {
  DiskOptions o = on(path("new.img"));
  o.size = 64ull << 20;
  std::string error;
  auto d = make_disk(o, error);
  ASSERT_TRUE(d) << error;
  struct stat st = status_of(o.image);
  EXPECT_EQ(st.st_size, 64 << 20);
  EXPECT_EQ(st.st_blocks, 0);
  auto cap = ask(*d, cdb10(0x25, 0, 0));
  EXPECT_EQ(cap.data_in, (Bytes{0x00, 0x01, 0xFF, 0xFF, 0, 0, 2, 0}));
}

TEST_F(ImageFiles, ExistingImageGivesTheCapacityRoundedDown) {
  write_file(path("odd.img"), Bytes(1000, 0x11));
  DiskOptions o = on(path("odd.img"));
  o.size = 1 << 30;  // ignored: the file exists
  std::string error;
  testing::internal::CaptureStderr();
  auto d = make_disk(o, error);
  std::string warning = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(d) << error;
  EXPECT_NE(warning.find(o.image), std::string::npos) << warning;
  EXPECT_NE(warning.find("1 blocks"), std::string::npos) << warning;
  EXPECT_EQ(ask(*d, cdb10(0x25, 0, 0)).data_in, (Bytes{0, 0, 0, 0, 0, 0, 2, 0}));
  EXPECT_EQ(ask(*d, cdb6(0x08, 1, 1)).status, kCheckCondition);

  write_file(path("tiny.img"), Bytes(100, 0));
  EXPECT_FALSE(make_disk(on(path("tiny.img")), error));
  EXPECT_NE(error.find(path("tiny.img")), std::string::npos) << error;
}

TEST_F(ImageFiles, ASecondOpenerIsRefusedUntilTheFirstLetsGo) {
  std::string error;
  auto first = make_disk(on(path("shared.img")), error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(make_disk(on(path("shared.img")), error));
  // Both disks are this program's: the message says so, not "another program".
  EXPECT_EQ(error, "image " + path("shared.img") +
                       " is the image of another target too; targets share an image only "
                       "when all of them are readonly");
  DiskOptions ro = on(path("shared.img"));
  ro.readonly = true;
  EXPECT_FALSE(make_disk(ro, error));
  first.reset();
  auto reader = make_disk(ro, error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(make_disk(ro, error)) << "readers share an image";
  EXPECT_FALSE(make_disk(on(path("shared.img")), error)) << "but not with a writer";
}

// Another process: exit status 0 when it could open the image, 1 when not.
int open_in_another_process(const DiskOptions& o) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string error;
    _exit(make_disk(o, error) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ImageFiles, AnotherProgramIsRefusedWhileTheImageIsOpen) {
  std::string error;
  auto d = make_disk(on(path("locked.img")), error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(open_in_another_process(on(path("locked.img"))), 1);
  d.reset();
  EXPECT_EQ(open_in_another_process(on(path("locked.img"))), 0);
}

TEST_F(ImageFiles, ACompletedWriteSurvivesACrash) {
  DiskOptions o = on(path("crash.img"));
  o.size = 1 << 20;
  Bytes data(2 * 512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3 + 1);
  pid_t pid = fork();
  if (pid == 0) {
    std::string error;
    auto d = make_disk(o, error);
    if (!d) _exit(1);
    auto r = ask(*d, cdb6(0x0A, 9, 2), data);
    if (!r.completed || r.status != kGood) _exit(2);
    raise(SIGKILL);  // no destructor, no close, no flush
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  EXPECT_EQ(read_file(o.image, 9 * 512, data.size()), data);
}

TEST_F(ImageFiles, ReadOnlyRefusesWritesAndLeavesTheFileAlone) {
  Bytes content(8192);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13);
  write_file(path("ro.img"), content);
  chmod(path("ro.img").c_str(), 0444);
  DiskOptions o = on(path("ro.img"));
  o.readonly = true;
  std::string error;
  auto d = make_disk(o, error);
  ASSERT_TRUE(d) << error;
  for (Bytes cdb : {cdb6(0x0A, 0, 1), cdb10(0x2A, 3, 2), cdb6(0x04, 0, 0)}) {
    auto r = ask(*d, cdb, Bytes(1024, 0xEE));
    EXPECT_EQ(r.status, kCheckCondition);
    EXPECT_EQ(r.data_out_taken, 0u);
    auto s = ask(*d, cdb6(0x03, 0, 18)).data_in;
    EXPECT_EQ(s[2], kDataProtect);
    EXPECT_EQ(s[12], 0x27);
  }
  EXPECT_EQ(ask(*d, cdb6(0x08, 1, 1)).data_in,
            Bytes(content.begin() + 512, content.begin() + 1024));
  EXPECT_EQ(read_file(o.image, 0, content.size()), content);

  o.image = path("absent.img");
  EXPECT_FALSE(make_disk(o, error));
  EXPECT_NE(error.find(o.image), std::string::npos);
}

TEST_F(ImageFiles, AWriteIsInTheFileBeforeItsStatus) {
  DiskOptions o = on(path("durable.img"));
  o.size = 1 << 20;
  o.disconnect = 2;
  std::string error;
  auto d = make_disk(o, error);
  ASSERT_TRUE(d) << error;
  Bytes data(3 * 512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i ^ 0x5C);
  Exchange x;
  x.cdb = cdb10(0x2A, 7, 3);
  x.data_out = data;
  x.block = 512;
  bool seen = false;
  x.before_status = [&] {
    seen = true;
    EXPECT_EQ(read_file(o.image, 7 * 512, data.size()), data);
  };
  auto r = run(*d, x);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.status, kGood);
  EXPECT_TRUE(seen);
}

TEST_F(ImageFiles, FormatZeroesWithoutWritingAndLeavesItSparse) {
  DiskOptions o = on(path("fmt.img"));
  o.size = 8 << 20;
  std::string error;
  auto d = make_disk(o, error);
  ASSERT_TRUE(d) << error;
  ASSERT_EQ(ask(*d, cdb10(0x2A, 100, 64), Bytes(64 * 512, 0xAB)).status, kGood);
  EXPECT_GT(status_of(o.image).st_blocks, 0);
  auto r = ask(*d, cdb6(0x04, 0, 0));
  EXPECT_EQ(r.status, kGood);
  EXPECT_EQ(status_of(o.image).st_blocks, 0);
  EXPECT_EQ(status_of(o.image).st_size, 8 << 20);
  EXPECT_EQ(read_file(o.image, 100 * 512, 64 * 512), Bytes(64 * 512, 0));
}

// A filesystem that fills up in the middle of a WRITE (a file size limit
// stands in for it): the sense names the first block not written.
TEST_F(ImageFiles, AWriteCutShortByAFullFilesystemNamesTheFirstBlockNotWritten) {
  std::string p = path("full.img");
  write_file(p, Bytes(4 << 20, 0));
  auto attempt = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {2048 * 512 + 100, 2048 * 512 + 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    std::string error;
    auto d = make_disk(on(p), error);
    if (!d) std::_Exit(4);
    if (ask(*d, cdb10(0x2A, 2040, 16), Bytes(16 * 512, 0x77)).status != kCheckCondition)
      std::_Exit(5);
    Bytes s = ask(*d, cdb6(0x03, 0, 18)).data_in;
    uint32_t info = uint32_t(s[3]) << 24 | s[4] << 16 | s[5] << 8 | s[6];
    std::_Exit(s[2] == kMediumError && s[12] == 0x0C && info == 2048 ? 0 : 6);
  };
  EXPECT_EXIT(attempt(), testing::ExitedWithCode(0), "");
  // What fit is in the file.
  EXPECT_EQ(read_file(p, 2040 * 512, 8 * 512 + 100), Bytes(8 * 512 + 100, 0x77));
}

// Reads come from a mapping of the file: pages the file loses under a
// running READ must end it in a medium error, as a failed host read does.
TEST_F(ImageFiles, AnImageTruncatedUnderARunningReadGivesAMediumError) {
  const uint64_t kImage = 4 * kChunkBytes;
  for (uint64_t keep : {uint64_t(0), kChunkBytes + 4096}) {
    SCOPED_TRACE(keep);
    std::string p = path("shrinking.img");
    Bytes content(kImage);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13 + 1);
    write_file(p, content);
    std::string error;
    auto d = make_disk(on(p), error);
    ASSERT_TRUE(d) << error;
    Exchange x;
    x.cdb = cdb10(0x28, 0, uint16_t(3 * kChunkBytes / 512));
    x.after_data_in = [&](std::size_t in) {
      if (in == 65536) {
        ASSERT_EQ(::truncate(p.c_str(), off_t(keep)), 0);
      }
    };
    auto r = run(*d, x);
    ASSERT_TRUE(r.completed) << r.trouble << " / " << r.log;
    EXPECT_EQ(r.status, kCheckCondition);
    // The first chunk was in memory already; the next host read fails.
    ASSERT_EQ(r.data_in.size(), kChunkBytes);
    EXPECT_TRUE(std::equal(r.data_in.begin(), r.data_in.end(), content.begin()));
    Bytes s = ask(*d, cdb6(0x03, 0, 18)).data_in;
    EXPECT_EQ(s[2], kMediumError);
    EXPECT_EQ(s[12], 0x11);
    EXPECT_EQ(uint32_t(s[3]) << 24 | s[4] << 16 | s[5] << 8 | s[6], kChunkBytes / 512);
    // What the file still has reads as before.
    if (keep != 0) {
      EXPECT_EQ(ask(*d, cdb10(0x28, 0, 8)).status, kGood);
    }
    d.reset();
    std::filesystem::remove(p);
  }
}

// The kernel reads the rest of the page that holds a file's end as zeros,
// without a fault: a read that reaches past a truncation there must fail
// all the same, wherever that page lies in the mapping, and one that ends
// at or before the new end must not.
TEST_F(ImageFiles, AReadPastATruncationInsideAPageFails) {
  const struct {
    uint64_t image, keep, offset, n;
    bool ok;
  } cases[] = {
      {1 << 20, 700, 512, 512, false},                  // the block 1 after truncate -s 700
      {1 << 20, 700, 0, 512, true},                     // block 0 is still whole
      {1 << 20, 1024, 512, 512, true},                  // ends exactly at the new end
      {1 << 20, 70000, 69632, 512, false},              // a page in the middle of the mapping
      {65536 + 1024, 65536 + 600, 65536, 1024, false},  // the mapping's own last page
      {65536 + 1024, 65536 + 1024, 65536, 1024, true},  // untouched, a partial last page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.image << " cut to " << c.keep << ", read " << c.offset << "+" << c.n);
    std::string p = path("cut.img");
    write_file(p, Bytes(c.image, 0x5A));
    std::string error;
    auto image = open_file_image({p, 0, true}, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(::truncate(p.c_str(), off_t(c.keep)), 0);
    Bytes out(c.n);
    EXPECT_EQ(image->read(c.offset, out.data(), out.size()), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, Bytes(c.n, 0x5A));
    }
    image.reset();
    std::filesystem::remove(p);
  }
}

// A file name is quoted as plain text: its escape sequences never reach
// the terminal.
TEST_F(ImageFiles, TheOddSizeWarningQuotesControlBytesAsHex) {
  std::string p = path("t\x1b]0;TITLE\x07.img");
  write_file(p, Bytes(1000));
  std::string error;
  testing::internal::CaptureStderr();
  auto d = make_disk(on(p), error);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(d) << error;
  EXPECT_NE(err.find("t\\x1b]0;TITLE\\x07.img: 1000 bytes"), std::string::npos) << err;
  d.reset();
  std::filesystem::remove(p);
}

// The guard takes only faults of its own copy: any other SIGBUS still ends
// the program.
TEST_F(ImageFiles, TheReadGuardLeavesOtherFaultsFatal) {
  std::string p = path("mapped.img");
  write_file(p, Bytes(8192, 0x11));
  int fd = ::open(p.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<const volatile uint8_t*>(map);
  ASSERT_EQ(::truncate(p.c_str(), 4096), 0);
  uint8_t out[8192];
  EXPECT_TRUE(guarded_copy(out, map, 4096));
  EXPECT_EQ(out[4095], 0x11);
  EXPECT_FALSE(guarded_copy(out, map, 8192));
  EXPECT_DEATH((void)bytes[4096], "");
  ::munmap(map, 8192);
  ::close(fd);
}

// A scratch disk in memory holds the pages written, whatever its size.
TEST(SparseImages, HoldOnlyWhatWasWritten) {
  SparseImage image(2ull << 40, true, 16384);  // 2 TiB
  const std::size_t page = image.page_bytes();
  Bytes out(3 * page, 0xEE);
  ASSERT_TRUE(image.read(image.size() - out.size(), out.data(), out.size()));
  EXPECT_EQ(out, Bytes(out.size(), 0));
  EXPECT_EQ(image.held(), 0u);
  // Across a page boundary near the end: two pages.
  Bytes in(1000);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 3 + 1);
  uint64_t at = image.size() - page - 500;
  EXPECT_EQ(image.write(at, in.data(), in.size()), in.size());
  EXPECT_EQ(image.held(), 2 * page);
  Bytes back(1200);
  ASSERT_TRUE(image.read(at - 100, back.data(), back.size()));
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 100), Bytes(100, 0));
  EXPECT_EQ(Bytes(back.begin() + 100, back.begin() + 1100), in);
  EXPECT_EQ(Bytes(back.begin() + 1100, back.end()), Bytes(100, 0));
  EXPECT_FALSE(image.read(image.size() - 10, back.data(), 11));
  EXPECT_EQ(image.write(image.size() - 10, in.data(), 11), 0u);
  ASSERT_TRUE(image.zero_all());
  EXPECT_EQ(image.held(), 0u);
  ASSERT_TRUE(image.read(at, back.data(), in.size()));
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 1000), Bytes(1000, 0));
}

// One-block writes scattered over a memory disk hold about what they wrote,
// whatever the block length: not a larger page per write.
TEST(SparseImages, ScatteredBlocksHoldLittleMoreThanTheirBytes) {
  for (std::size_t block :
       {std::size_t(1), std::size_t(512), std::size_t(2048), std::size_t(65537)}) {
    SCOPED_TRACE(block);
    SparseImage image(1ull << 40, true, SparseImage::page_for_block(block));
    const Bytes data(block, 0x3C);
    constexpr int kWrites = 200;
    for (int i = 0; i < kWrites; ++i)
      ASSERT_EQ(image.write(uint64_t(i) * 32 * block, data.data(), block), block);
    EXPECT_LE(image.held(), kWrites * std::max<std::size_t>(block, 512));
    Bytes back(block);
    ASSERT_TRUE(image.read(uint64_t(kWrites - 1) * 32 * block, back.data(), block));
    EXPECT_EQ(back, data);
  }
}

TEST(HostFailures, BecomeMediumErrorsNeverGoodData) {
  DiskOptions o = quiet();
  TestImage* image = nullptr;
  auto d = test_disk(o, 4 << 20, &image);
  auto sense = [&] {
    Exchange x;
    x.cdb = cdb6(0x03, 0, 18);
    return run(*d, x).data_in;
  };
  struct Case {
    const char* name;
    Bytes cdb;
    uint64_t fail_from;
    std::size_t data_before;  // bytes that went over the bus before the failure
    uint8_t asc;
    uint32_t info;
  };
  const Case cases[] = {
      {"read", cdb10(0x28, 10, 4), 0, 0, 0x11, 10},
      {"write", cdb10(0x2A, 10, 4), 0, 4 * 512, 0x0C, 10},
      // Cut short inside a block: the sense names that block, not the first.
      {"write cut short", cdb10(0x2A, 10, 4), 12 * 512 + 100, 4 * 512, 0x0C, 12},
      // Past the first host read of a long transfer: the data phase stops there.
      {"long read", cdb10(0x28, 0, 8000), 2 * kChunkBytes, 2 * kChunkBytes, 0x11, 4096},
      {"long write", cdb10(0x2A, 0, 8000), 2 * kChunkBytes, 3 * kChunkBytes, 0x0C, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image->fail_reads = image->fail_writes = true;
    image->fail_from = c.fail_from;
    image->fail_to = UINT64_MAX;
    Exchange x;
    x.cdb = c.cdb;
    x.data_out.assign(8000 * 512, 0x42);
    auto r = run(*d, x);
    ASSERT_TRUE(r.completed) << r.trouble << " / " << r.log;
    EXPECT_EQ(r.status, kCheckCondition);
    EXPECT_EQ(r.data_in.size() + r.data_out_taken, c.data_before);
    image->fail_reads = image->fail_writes = false;
    Bytes s = sense();
    EXPECT_EQ(s[0], 0xF0);
    EXPECT_EQ(s[2], kMediumError);
    EXPECT_EQ(s[12], c.asc);
    EXPECT_EQ(uint32_t(s[3]) << 24 | s[4] << 16 | s[5] << 8 | s[6], c.info);
  }
  image->fail_zero = true;
  Exchange f;
  f.cdb = cdb6(0x04, 0, 0);
  EXPECT_EQ(run(*d, f).status, kCheckCondition);
  EXPECT_EQ(sense()[12], 0x31);
}

}  // namespace
