// The simulated PC: real-mode RAM, the I/O and memory buses, PCI functions
// with their controllers and SCSI buses, and the virtual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hardware.h"
#include "sim/bus/scsi.h"
#include "sim/chip/controller_config.h"
#include "sim/chip/observer.h"
#include "sim/clock.h"

namespace sim {

class Controller;

class Machine : public platform::Hardware {
 public:
  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Adds a controller as the next PCI function; returns its index.
  int add_controller(const ControllerConfig& config);
  // Puts a target on a controller's SCSI bus at `id` (0 to 6).
  void attach(int controller, int id, std::unique_ptr<Target> target);
  Controller& controller(int index);
  int controllers() const;

  uint64_t now() const;  // virtual time in ns
  // Lets the machine run by itself, with no host access, until controller
  // `index` has a condition pending or its processor has stopped (true),
  // or the clock has reached `limit` (false; also when nothing that can
  // still happen would end the wait).
  bool run_until_stopped(int index, uint64_t limit);
  // Tells the observer where the script of controller `index` begins.
  void script_placed(int index, uint32_t addr);
  // Paces the virtual clock to the wall clock (a test's own, or the system's).
  void set_realtime(bool on, WallClock* wall = nullptr);
  void set_observer(BusObserver* observer);

  // platform::Hardware
  uint8_t io_read8(uint16_t port) override;
  void io_write8(uint16_t port, uint8_t value) override;
  uint8_t mem_read8(uint32_t phys) override;
  void mem_write8(uint32_t phys, uint8_t value) override;
  bool pci_function(int index, uint8_t& bus, uint8_t& devfn) override;
  uint32_t pci_config_read(uint8_t bus, uint8_t devfn, uint8_t reg) override;
  void pci_config_write(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) override;
  void delay_ms(unsigned ms) override;
  bool idle_forever() override;

 private:
  uint8_t window_read8(uint32_t phys);
  void window_write8(uint32_t phys, uint8_t value);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
