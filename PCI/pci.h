// PCI discovery: BIOS services, device choice and register mapping.
#pragma once

#include <cstdint>

#include "platform/pcibios.h"
#include "platform/realmode.h"

// The PCI BIOS functions the program calls (AH = B1h, AL = the function),
// and the vendor id its controllers carry.
constexpr uint16_t kPciBios = 0xB100;
constexpr uint16_t kPresent = kPciBios | 0x01;
constexpr uint16_t kFindDevice = kPciBios | 0x02;
constexpr uint16_t kReadConfigDword = kPciBios | 0x0A;
constexpr uint16_t kWriteConfigDword = kPciBios | 0x0D;
constexpr uint16_t kVendorId = 0x1000;

struct device_record {
  uint16_t bus_num;   // BL of find PCI device: device and function number
  uint16_t slot_num;  // BH: the bus number
  uint16_t device_id;
  uint16_t device_index;
};
constexpr int kMaxDevices = 10;
extern device_record Devices[kMaxDevices];
extern uint16_t bus_num;
extern uint16_t slot_num;
extern uint16_t pci_ver;

extern uint16_t r_ax, r_bx, r_cx, r_dx, r_di;
extern uint32_t r_ecx, r_edx;
extern dos::REGPACK regs;

uint16_t GetPCIBIOSVersion();
device_record* FindVYXDevice(uint16_t devid, int index, int devnum);
uint32_t GetConfigRegister(int number);
void SetConfigRegister(int number, uint32_t value);
const char* DevID2Str(int id);

// The BIOS's read configuration dword for the function whose find-device BX
// is `bx`, through the register images; DX:CX or ECX by `pci_ver`.
uint32_t ReadConfigDword(uint16_t bx, int number);

extern uint16_t num_devices;
extern int16_t dev_index;  // the operator's answer: a 16-bit int

void HostDependentInit();
int ChooseDevice();
uint32_t GetIOBase(int dev_num);
uint32_t GetMemoryBase();
void SetAddress(int devnum);

// Puts the module's state back as at program start (tests).
void pci_reset();
