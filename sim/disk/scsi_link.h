// A real SCSI logical unit reached through a transport: one command at a
// time, each carried out synchronously. The pass-through logical unit sends
// its commands through this seam; iSCSI is one transport behind it (a local
// SG_IO device could be another).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::disk {

// One command for the real unit: the command block and the data buffer, in
// the direction the command moves data.
struct LinkCommand {
  const uint8_t* cdb = nullptr;
  int cdb_length = 0;
  enum Dir : uint8_t { kNone, kIn, kOut } dir = kNone;
  uint8_t* data = nullptr;  // kIn: room for `length` bytes; kOut: `length` bytes to send
  std::size_t length = 0;
};

// What the real unit answered.
struct LinkReply {
  uint8_t status = 0;
  std::size_t data_in = 0;     // bytes it sent into `data`
  std::vector<uint8_t> sense;  // sense data sent with the status (autosense)
};

class ScsiLink {
 public:
  virtual ~ScsiLink() = default;

  // Carries out one command. False: the link is lost (refused, dropped or
  // timed out) and stays lost; `failure()` says why. The command may have
  // been carried out even so: a transport that can tries to abort it.
  virtual bool command(const LinkCommand& cmd, LinkReply& reply) = 0;

  // A LOGICAL UNIT RESET task management function. False: the link is lost.
  virtual bool reset_unit() = 0;

  // Why the link was lost, one line, with no credential in it.
  virtual const std::string& failure() const = 0;

  // The unit's address for messages, with no credential in it.
  virtual const std::string& name() const = 0;

  // Ends the session, waiting a bounded time. False: the target did not
  // answer; `failure()` says so.
  virtual bool close() { return true; }
};

// Whether this build can reach iSCSI targets.
bool iscsi_available();

// How long the link waits, after a command that got no answer, for each of
// ABORT TASK and LOGICAL UNIT RESET, and at the end for the logout.
constexpr int kIscsiGiveUpSeconds = 1;

// Logs in to the logical unit at a libiscsi URL
// (iscsi://[user[%password]@]host[:port]/IQN/LUN). nullptr with one line in
// `error` (no credential in it) when the URL is bad or the unit cannot be
// reached, or when the build has no iSCSI support. A login or command the
// target does not answer within `timeout_seconds` fails.
std::unique_ptr<ScsiLink> open_iscsi_link(const std::string& url, std::string& error,
                                          unsigned timeout_seconds = 10);

// The URL as it may be shown: any user and password taken out, those of
// the initiator ("USER%PASSWORD@") and those of the target (the arguments
// target_user= and target_password= after the '?').
std::string iscsi_url_without_credential(const std::string& url);

// The credentials in the URL, each as it stands there ("USER%PASSWORD@",
// "&target_password=..." with the '?' or '&' before it), so that a message
// quoting the URL can leave them out.
std::vector<std::string> iscsi_url_credentials(const std::string& url);

// The highest LUN a URL may name: libiscsi addresses a logical unit in one
// byte (single-level, peripheral device addressing), so a higher number
// would reach another unit.
constexpr int kMaxIscsiLun = 255;

// The LUN the URL names: the decimal digits after its last '/' (before any
// '?'), 0 to kMaxIscsiLun. False for anything else: libiscsi itself reads
// " 1", "4294967297" and "257" all as LUN 1.
bool iscsi_url_lun(const std::string& url, int& lun);

}  // namespace sim::disk
