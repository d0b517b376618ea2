#include "sim/disk/scsi_link.h"

namespace sim::disk {
namespace {

// The arguments libiscsi takes after the '?' that name the target's side of
// a mutual CHAP login.
bool is_credential_argument(const std::string& argument) {
  const std::string name = argument.substr(0, argument.find('='));
  return name == "target_user" || name == "target_password";
}

// The URL cut into what may be shown and the credentials it holds.
struct UrlParts {
  std::string shown;
  std::vector<std::string> credentials;
};

UrlParts split_url(const std::string& url) {
  UrlParts parts;
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  // libiscsi takes its arguments from the first '?' on (no password can
  // hold one), separated by '&'.
  const std::size_t query = url.find('?', from);
  std::string address = url.substr(0, query);
  // Target names and LUNs hold no '@', so the credential is whatever
  // precedes the last one, however odd the password (an '@' or a '/').
  const std::size_t at = address.rfind('@');
  if (at != std::string::npos && at >= from) {
    parts.credentials.push_back(address.substr(from, at + 1 - from));
    address.erase(from, at + 1 - from);
  }
  parts.shown = address;
  if (query == std::string::npos) return parts;
  std::string kept;
  for (std::size_t start = query + 1; start <= url.size();) {
    std::size_t end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    const std::string argument = url.substr(start, end - start);
    if (is_credential_argument(argument))
      parts.credentials.push_back(url[start - 1] + argument);  // with its '?' or '&'
    else
      kept += (kept.empty() ? "" : "&") + argument;
    start = end + 1;
  }
  if (!kept.empty()) parts.shown += "?" + kept;
  return parts;
}

}  // namespace

std::string iscsi_url_without_credential(const std::string& url) {
  return split_url(url).shown;
}

std::vector<std::string> iscsi_url_credentials(const std::string& url) {
  return split_url(url).credentials;
}

bool iscsi_url_lun(const std::string& url, int& lun) {
  const std::string address = url.substr(0, url.find('?'));
  const std::size_t slash = address.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string digits = address.substr(slash + 1);
  if (digits.empty()) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > kMaxIscsiLun) return false;
  }
  lun = value;
  return true;
}

}  // namespace sim::disk
