// The simulated PC. Host accesses to a controller's registers cost a little
// virtual time and first bring every controller up to the present; a poll of
// ISTAT that finds nothing pending lets the clock jump to the next thing any
// controller is waiting for, so a command ends within a few polls however
// long it takes in virtual time.
#include "sim/machine.h"

#include <algorithm>

#include "platform/realmode.h"
#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"
#include "sim/clock.h"

namespace sim {
namespace {

constexpr uint64_t kAccessNs = 200;  // one register access by the host
// One poll jumps at most this many events ahead, and with --realtime no
// further than this much virtual time, so a key still ends a long wait.
constexpr int kJumpsPerPoll = 1000;
constexpr uint64_t kRealtimeJumpNs = 20000000;  // 20 ms

bool in_adapter_space(uint32_t phys) {
  return phys >= kLowRamEnd && phys < kHighRamStart;
}

}  // namespace

struct Machine::Impl : DmaBus {
  uint8_t* const ram = dos::memory();
  Clock clock;
  std::vector<std::unique_ptr<Controller>> controllers;
  BusObserver* observer = nullptr;
  BusObserver* register_observer = nullptr;  // the observer, when it wants register accesses
  Controller* last_polled = nullptr;         // whose ISTAT the host read last

  // The controller (and register) that a port or adapter-space address
  // reaches; the first one added wins where windows overlap.
  Controller* at_port(uint32_t port, int& reg) {
    if (port > 0xFFFF) return nullptr;
    for (auto& c : controllers) {
      reg = c->pci().io_register(port);
      if (reg >= 0) return c.get();
    }
    return nullptr;
  }
  Controller* at_window(uint32_t phys, int& reg) {
    if (!in_adapter_space(phys)) return nullptr;
    for (auto& c : controllers) {
      reg = c->pci().mem_register(phys);
      if (reg >= 0) return c.get();
    }
    return nullptr;
  }
  Controller* at(bool io, uint32_t addr, int& reg) {
    return io ? at_port(addr, reg) : at_window(addr, reg);
  }

  void run_all() {
    for (auto& c : controllers) c->run_until(clock.now());
    if (observer != nullptr) observer->settled(clock.now());
  }

  // `port` and `addr`: how the host reached the register, for the trace.
  uint8_t host_read(Controller& c, int reg, bool port, uint32_t addr) {
    clock.advance_by(kAccessNs);
    run_all();
    uint8_t v = c.host_read(reg, clock.now());
    if (register_observer) {
      register_observer->register_access(c.index(), clock.now(), false, reg, v, port, addr);
    }
    if (reg == chip::kIstat) {
      last_polled = &c;
      if ((v & (chip::istat::kDstatPending | chip::istat::kSistPending)) == 0) skip_idle(c);
    }
    return v;
  }
  void host_write(Controller& c, int reg, uint8_t value, bool port, uint32_t addr) {
    clock.advance_by(kAccessNs);
    run_all();
    // Before the chip acts on it: a write that starts the script comes first.
    if (register_observer) {
      register_observer->register_access(c.index(), clock.now(), true, reg, value, port, addr);
    }
    c.host_write(reg, value, clock.now());
  }

  uint64_t next_event() const {
    uint64_t t = kNever;
    for (auto& c : controllers) t = std::min(t, c->next_event());
    return t;
  }

  // The host polls `polled` and finds nothing: time moves on to the next
  // event until that controller has something to report.
  void skip_idle(Controller& polled) {
    uint64_t limit = clock.realtime() ? clock.now() + kRealtimeJumpNs : kNever;
    if (controllers.size() == 1) {
      // Alone on the clock, the controller can run ahead by itself; the
      // clock then follows to where it stopped.
      clock.advance_to(polled.run_ahead(limit, kJumpsPerPoll));
      if (clock.realtime() && !polled.interrupt_pending()) {
        // Paced: let the time up to the next event pass at wall-clock speed.
        uint64_t t = next_event();
        if (t != kNever) clock.advance_to(std::min(t, limit));
        run_all();
      }
      return;
    }
    for (int i = 0; i < kJumpsPerPoll && !polled.interrupt_pending(); ++i) {
      uint64_t t = next_event();
      if (t == kNever || t <= clock.now()) break;
      clock.advance_to(std::min(t, limit));
      run_all();
      if (clock.now() >= limit) break;
    }
  }

  // DmaBus
  bool read(bool io, uint32_t addr, uint8_t& value) override {
    if (!io && ram_range(addr, 1)) {
      value = dos::memory()[addr];
      return true;
    }
    int reg;
    Controller* c = at(io, addr, reg);
    return c != nullptr && c->dma_read(reg, value);
  }
  bool write(bool io, uint32_t addr, uint8_t value) override {
    if (!io && ram_range(addr, 1)) {
      dos::memory()[addr] = value;
      return true;
    }
    int reg;
    Controller* c = at(io, addr, reg);
    return c != nullptr && c->dma_write(reg, value);
  }
  bool decodes(bool io, uint32_t addr, uint64_t n) override {
    uint64_t pos = addr;
    uint64_t end = pos + n;
    uint64_t top = io ? 0x10000 : kRamEnd;
    while (pos < end) {
      if (pos >= top) return false;
      uint32_t p = uint32_t(pos);
      if (!io && !in_adapter_space(p)) {
        pos = p < kLowRamEnd ? kLowRamEnd : kRamEnd;  // the rest of this RAM
        continue;
      }
      int reg;
      if (at(io, p, reg) == nullptr) return false;
      pos += PciFunction::kBlockSize - uint64_t(reg);  // the rest of the block
    }
    return true;
  }
};

Machine::Machine() : impl_(std::make_unique<Impl>()) {}
Machine::~Machine() = default;

int Machine::add_controller(const ControllerConfig& config) {
  int index = int(impl_->controllers.size());
  impl_->controllers.push_back(std::make_unique<Controller>(index, config, *impl_));
  impl_->controllers.back()->set_observer(impl_->observer);
  return index;
}

void Machine::attach(int controller, int id, std::unique_ptr<Target> target) {
  impl_->controllers.at(controller)->attach(id, std::move(target), impl_->clock.now());
}

Controller& Machine::controller(int index) {
  return *impl_->controllers.at(index);
}

int Machine::controllers() const {
  return int(impl_->controllers.size());
}

uint64_t Machine::now() const {
  return impl_->clock.now();
}

void Machine::script_placed(int index, uint32_t addr) {
  if (impl_->observer != nullptr) impl_->observer->script_start(index, addr);
}

bool Machine::run_until_stopped(int index, uint64_t limit) {
  Controller& c = *impl_->controllers.at(index);
  for (;;) {
    impl_->run_all();
    if (c.interrupt_pending() || !c.running()) return true;
    const uint64_t now = impl_->clock.now();
    if (now >= limit) return false;
    const uint64_t t = impl_->next_event();
    // Something due now is run by the next pass: time still moves on, so
    // the loop ends.
    impl_->clock.advance_to(t == kNever || t > limit ? limit : std::max(t, now + 1));
  }
}

void Machine::set_realtime(bool on, WallClock* wall) {
  impl_->clock.set_realtime(on, wall != nullptr ? *wall : system_wall_clock());
}

void Machine::set_observer(BusObserver* observer) {
  impl_->observer = observer;
  impl_->register_observer =
      observer != nullptr && observer->wants_registers() ? observer : nullptr;
  for (auto& c : impl_->controllers) c->set_observer(observer);
}

uint8_t Machine::io_read8(uint16_t port) {
  int reg;
  Controller* c = impl_->at_port(port, reg);
  return c ? impl_->host_read(*c, reg, true, port) : 0xFF;
}

void Machine::io_write8(uint16_t port, uint8_t value) {
  int reg;
  if (Controller* c = impl_->at_port(port, reg)) impl_->host_write(*c, reg, value, true, port);
}

namespace {

// One byte of RAM at `phys` (the common case of the host's memory accesses).
inline bool in_ram(uint32_t phys) {
  return phys < kLowRamEnd || (phys >= kHighRamStart && phys < kRamEnd);
}

}  // namespace

// The adapter windows and the unmapped rest, out of the line of RAM accesses.
[[gnu::noinline]] uint8_t Machine::window_read8(uint32_t phys) {
  int reg;
  Controller* c = impl_->at_window(phys, reg);
  return c ? impl_->host_read(*c, reg, false, phys) : 0xFF;
}

[[gnu::noinline]] void Machine::window_write8(uint32_t phys, uint8_t value) {
  int reg;
  if (Controller* c = impl_->at_window(phys, reg)) impl_->host_write(*c, reg, value, false, phys);
}

uint8_t Machine::mem_read8(uint32_t phys) {
  if (in_ram(phys)) return impl_->ram[phys];
  return window_read8(phys);
}

void Machine::mem_write8(uint32_t phys, uint8_t value) {
  if (in_ram(phys)) {
    impl_->ram[phys] = value;
    return;
  }
  window_write8(phys, value);
}

// Function `index` is device `index` on bus 0, function 0.
bool Machine::pci_function(int index, uint8_t& bus, uint8_t& devfn) {
  if (index < 0 || index >= controllers() || index > 31) return false;
  bus = 0;
  devfn = uint8_t(index << 3);
  return true;
}

uint32_t Machine::pci_config_read(uint8_t bus, uint8_t devfn, uint8_t reg) {
  int index = devfn >> 3;
  if (bus != 0 || (devfn & 7) != 0 || index >= controllers()) return 0xFFFFFFFF;
  return impl_->controllers[index]->pci().read(reg);
}

void Machine::pci_config_write(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) {
  int index = devfn >> 3;
  if (bus != 0 || (devfn & 7) != 0 || index >= controllers()) return;
  impl_->controllers[index]->pci().write(reg, value);
}

void Machine::delay_ms(unsigned ms) {
  impl_->clock.advance_by(uint64_t(ms) * 1000000);
  impl_->run_all();
}

// Nothing can change by itself any more, and the controller the host polls
// last has nothing to report. A condition left pending on a controller the
// host does not poll must not keep a wait on another one going for ever.
bool Machine::idle_forever() {
  impl_->run_all();
  Controller* polled = impl_->last_polled;
  return impl_->next_event() == kNever && (polled == nullptr || !polled->interrupt_pending());
}

}  // namespace sim
