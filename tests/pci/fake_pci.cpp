/*
 * Keeps PCI configuration space in a vector of functions and runs program code with its console
 * redirected. Configuration accesses look a function up by bus and devfn and go into one log, in
 * the order they come, for the tests to compare. SetUp installs the fake and an exit handler that
 * throws Exited; capture catches that exception, so program code that may exit has to run inside
 * capture.
 */
#include "tests/pci/fake_pci.h"

#include <unistd.h>

#include <cstdio>

#include "PCI/pci.h"
#include "TOOLS/tools.h"
#include "platform/console.h"
#include "platform/dosrt.h"

namespace pcitest {

// The returned reference points into the vector, so it is good only until the next add, which may
// move the elements.
Function& FakePci::add(uint16_t vendor, uint16_t device, uint8_t bus, uint8_t devfn,
                       uint32_t command, uint32_t bar0, uint32_t bar1) {
  Function f;
  f.bus = bus;
  f.devfn = devfn;
  f.config[0] = uint32_t(device) << 16 | vendor;
  f.config[1] = 0x02000000 | command;
  f.config[4] = bar0;
  f.config[5] = bar1;
  functions.push_back(f);
  return functions.back();
}

Function& FakePci::add_controller(uint16_t device, uint32_t command, uint32_t bar0, uint32_t bar1) {
  // Functions put in by add count too: the first gets 0x08 (device 1, function 0), the third 0x18.
  uint8_t devfn = uint8_t((functions.size() + 1) << 3);
  return add(0x1000, device, 0, devfn, command, bar0, bar1);
}

std::vector<ConfigAccess> FakePci::writes() const {
  std::vector<ConfigAccess> w;
  for (const ConfigAccess& a : log)
    if (a.kind == 'w') w.push_back(a);
  return w;
}

bool FakePci::pci_function(int index, uint8_t& bus, uint8_t& devfn) {
  if (index < 0 || index >= int(functions.size())) return false;
  bus = functions[index].bus;
  devfn = functions[index].devfn;
  return true;
}

Function* FakePci::find(uint8_t bus, uint8_t devfn) {
  for (Function& f : functions)
    if (f.bus == bus && f.devfn == devfn) return &f;
  return nullptr;
}

uint32_t FakePci::pci_config_read(uint8_t bus, uint8_t devfn, uint8_t reg) {
  Function* f = find(bus, devfn);
  uint32_t v = f ? f->config[reg / 4] : 0xFFFFFFFF;
  log.push_back({'r', bus, devfn, reg, v});
  return v;
}

void FakePci::pci_config_write(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) {
  // Logged before the register rules below, so the log holds the value as sent, even for a
  // function that does not exist.
  log.push_back({'w', bus, devfn, reg, value});
  Function* f = find(bus, devfn);
  if (f == nullptr) return;
  if (reg == 0x10) {
    if (f->bar0_writable) f->config[4] = (value & ~0xFFu) | 1;  // 256 ports, I/O indicator
  } else if (reg == 0x14) {
    f->config[5] = (value & ~0xFFu) | (f->config[5] & 0xF);
  } else if (reg == 0x04) {
    // Only the command half changes; the status half of the written value is dropped.
    f->config[1] = (f->config[1] & 0xFFFF0000u) | (value & 0xFFFF);
  } else if (reg >= 0x08) {
    f->config[reg / 4] = value;
  }
}

namespace {

std::string slurp(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace

Output capture(const std::string& input, const std::function<void()>& body, bool merged) {
  dos::console_open_string(input);
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = std::tmpfile();
  FILE* err = merged ? out : std::tmpfile();
  int saved_out = dup(1), saved_err = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  Output run{"", "", -1};
  try {
    body();
  } catch (const Exited& e) {
    run.exit_status = e.status;
  }
  // Flushed while descriptors 1 and 2 still lead to the temporary files; later, buffered text
  // would reach the real console.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  run.out = slurp(out);
  if (!merged) run.err = slurp(err);
  return run;
}

void PciTest::SetUp() {
  pci_reset();
  tools_reset();
  dos::set_pci_bios_kind(dos::PciBiosKind::k32);
  platform::install(&pci);
  dos::set_exit_handler([](int status) { throw Exited{status}; });
}

void PciTest::TearDown() {
  dos::set_pci_bios_present_answer(nullptr);
  dos::set_exit_handler(nullptr);
  platform::install(nullptr);
  dos::set_pci_bios_kind(dos::PciBiosKind::k32);
  pci_reset();
  tools_reset();
}

}  // namespace pcitest
