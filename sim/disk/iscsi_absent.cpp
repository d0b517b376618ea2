// Built when libiscsi was not found: iSCSI targets are refused by name.
#include "sim/disk/scsi_link.h"

namespace sim::disk {

bool iscsi_available() {
  return false;
}

std::unique_ptr<ScsiLink> open_iscsi_link(const std::string&, std::string& error, unsigned) {
  error = "this vyxdiag was built without iSCSI support (libiscsi was not found)";
  return nullptr;
}

}  // namespace sim::disk
