#include "sim/disk/scsi_link.h"

namespace sim::disk {

std::string iscsi_url_without_credential(const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  // Target names and LUNs hold no '@', so the credential is whatever
  // precedes the last one, however odd the password (an '@' or a '/').
  std::size_t at = url.rfind('@');
  if (at == std::string::npos || at < from) return url;
  return url.substr(0, from) + url.substr(at + 1);
}

}  // namespace sim::disk
