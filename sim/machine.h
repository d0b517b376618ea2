// The simulated PC: real-mode RAM, the I/O and memory buses, PCI functions
// with their controllers and SCSI buses, and the virtual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hardware.h"
#include "sim/clock.h"
#include "sim/controller_faults.h"
#include "sim/observer.h"
#include "sim/scsi.h"

namespace sim {

class Controller;

struct ControllerConfig {
  uint16_t device_id = 1;     // PCI device id 1 to 4
  uint16_t io_base = 0xD800;  // I/O base (256 ports)
  uint32_t mem_base = 0xDFE00;
  // The memory base register's low four bits as the function reports them
  // (memory indicator, type, prefetchable); no part of the address.
  uint8_t mem_type_bits = 0;
  bool io_decode = true;  // command-register bits the BIOS left set
  bool mem_decode = true;
  bool bus_master = true;
  // Instructions one run may execute without a bus event before the
  // watchdog stops it (DSTAT 0x02); 64 times as many in all, bus events or
  // not.
  uint32_t watchdog_instructions = 1u << 20;
  // Faults the chip shows on chosen starts of its script processor.
  ChipFaultPlan faults{};
};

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
