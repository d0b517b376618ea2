/*
 * Builds a new simulated machine for each session, feeds the program its input from a string and
 * hands back what it printed and which commands reached the disks. fresh() is the common first
 * step: run() and start() both go through it, then record how many commands the start-up sent so
 * that menu_commands() can skip them. block() reads the disks' images directly, so it sees the
 * medium without sending a command.
 */
#include "session.h"

#include <algorithm>
#include <cstdio>

#include "COMMANDS/commands.h"
#include "OS/os.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/console.h"
#include "platform/hardware.h"
#include "sim/disk/disk.h"
#include "sim/disk/image.h"

namespace ostest {

const std::string kMenu =
    "Pick the function you want to call:\n\n"
    "\t0 -- Quit\n\t1 -- Drive_info\n\t2 -- Read\n\t3 -- Write\n\t4 -- Mode sense\n"
    "\t5 -- Request sense\n\t6 -- Sync neg\n\t7 -- Format unit\n"
    "\t8 -- Put pattern in buffer\n\t9 -- Prepare drive for DOS\n"
    "       10 -- Display all registers\n       11 -- Debug test\n"
    "       Enter Choice ->\n";

void Session::TearDown() {
  platform::install(nullptr);
}

void Session::fresh() {
  // The old machine is uninstalled before the assignment below destroys it, so the platform is not
  // left pointing at it.
  platform::install(nullptr);
  machine_ = std::make_unique<sim::Machine>();
  media_.clear();
  log_.commands.clear();
  machine_->add_controller(sim::ControllerConfig{});
  for (const DiskSpec& d : specs_) {
    sim::disk::DiskOptions options;
    options.size = d.blocks * d.block_length;
    options.block = d.block_length;
    auto image = std::make_unique<sim::disk::MemoryImage>(options.size);
    // Taken before the image is moved away: moving the unique_ptr leaves the image itself in
    // place, so block() can still read through this pointer.
    std::vector<uint8_t>* bytes = &image->bytes();
    std::fill(bytes->begin(), bytes->end(), d.fill);
    std::string error;
    auto disk = sim::disk::make_disk(options, std::move(image), error);
    ASSERT_NE(disk, nullptr) << error;
    machine_->attach(0, d.id, std::move(disk));
    media_.push_back({d.id, d.block_length, bytes});
  }
  machine_->set_observer(&log_);
  platform::install(machine_.get());

  tools_reset();
  pciexp_reset();
  commands_reset();
  os_reset();
  dos::heap_reset();
}

std::string Session::run(const std::string& input) {
  // The start-up alone, on a machine of its own, tells how many commands the
  // probe sends: the same number again in the real run, as runs are
  // deterministic.
  fresh();
  // With no input the menu meets end of input and quits, so the log holds the start-up's commands
  // alone.
  dos::console_open_string("");
  (void)captured([] { os_start(); });
  startup_commands_ = log_.commands.size();

  fresh();
  dos::console_open_string("\n" + input);  // the key the probe waits for
  std::string out = captured([] { os_start(); });
  std::size_t menu = out.find(kMenu);
  EXPECT_NE(menu, std::string::npos) << out;
  if (menu == std::string::npos) return out;
  startup = out.substr(0, menu);
  return out.substr(menu);
}

void Session::start() {
  fresh();
  startup = captured([] { init_system(); });
  startup_commands_ = log_.commands.size();
}

std::vector<Command> Session::menu_commands() const {
  return {log_.commands.begin() + std::ptrdiff_t(startup_commands_), log_.commands.end()};
}

std::vector<uint8_t> Session::block(int id, uint64_t lba) const {
  for (const Medium& m : media_) {
    if (m.id != id) continue;
    // Block 5 of a 512-byte disk begins at byte 2560; lba must be below the disk's block count.
    auto begin = m.bytes->begin() + std::ptrdiff_t(lba * m.block_length);
    return {begin, begin + m.block_length};
  }
  ADD_FAILURE() << "no disk at id " << id;
  return {};
}

// `what` must not be empty, because the search moves on by its length.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool matches(const std::string& text, const std::string& mask) {
  if (text.size() != mask.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (mask[k] == '%' ? !hex : c != mask[k]) return false;
  }
  return true;
}

// Must not be called inside captured(): GoogleTest allows one capture of standard output at a
// time.
std::string dump_of_buffer(uint16_t n) {
  ::testing::internal::CaptureStdout();
  print_buffer(buffer, n);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace ostest
