/*
 * Starts the platform, maps a controller, then runs os_start.
 */
#include <cstdio>

#include "OS/os.h"
#include "PCI/pci.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
  platform::startup(argc, argv);
  std::printf("VYX PCI-SCSI Sample and Diagnostic Program\n");
  // Returns with no controller mapped when GetPCIBIOSVersion gives 0.
  HostDependentInit();
  os_start();
  std::printf("end program\n");
  return 1;
}
