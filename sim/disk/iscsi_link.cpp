// The iSCSI transport, over libiscsi's synchronous calls.
//
// libiscsi reconnects by itself when a connection drops, and its synchronous
// calls then block until the target is back: automatic reconnection is
// switched off, so a lost connection fails the command at once and the link
// stays lost. Every PDU has a time-out, so a target that stops answering
// fails the command too instead of hanging the program.
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

#include <cstring>

#include "sim/disk/scsi_link.h"

namespace sim::disk {

namespace {

constexpr char kInitiatorName[] = "iqn.2026-12.vyxdiag:initiator";
constexpr int kPduTimeoutSeconds = 10;  // a silent target fails the command after this
constexpr int kSynRetries = 2;          // an unreachable host fails the login in about 7 s

// `text` with every occurrence of `secret` masked.
std::string without_secret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (std::size_t at; (at = text.find(secret)) != std::string::npos;)
    text.replace(at, secret.size(), "***");
  return text;
}

class IscsiLink : public ScsiLink {
 public:
  IscsiLink(iscsi_context* ctx, int lun, std::string name, std::string secret)
      : ctx_(ctx), lun_(lun), name_(std::move(name)), secret_(std::move(secret)) {}
  IscsiLink(const IscsiLink&) = delete;
  IscsiLink& operator=(const IscsiLink&) = delete;
  ~IscsiLink() override {
    if (ctx_ == nullptr) return;
    if (!lost_ && iscsi_is_logged_in(ctx_)) iscsi_logout_sync(ctx_);
    iscsi_destroy_context(ctx_);
  }

  bool command(const LinkCommand& cmd, LinkReply& reply) override {
    reply = {};
    if (lost_) return false;
    int dir = cmd.dir == LinkCommand::kIn    ? SCSI_XFER_READ
              : cmd.dir == LinkCommand::kOut ? SCSI_XFER_WRITE
                                             : SCSI_XFER_NONE;
    int length = int(cmd.dir == LinkCommand::kNone ? 0 : cmd.length);
    scsi_task* task = scsi_create_task(cmd.cdb_length, const_cast<uint8_t*>(cmd.cdb), dir, length);
    if (task == nullptr) return lose("out of memory for a SCSI task");
    // Data in goes straight into the caller's buffer, data out comes from it.
    if (cmd.dir == LinkCommand::kIn && length > 0 &&
        scsi_task_add_data_in_buffer(task, length, cmd.data) != 0) {
      scsi_free_scsi_task(task);
      return lose("out of memory for a SCSI task");
    }
    iscsi_data out{cmd.dir == LinkCommand::kOut ? cmd.length : 0, cmd.data};
    scsi_task* done = iscsi_scsi_command_sync(ctx_, lun_, task, length > 0 && cmd.dir == LinkCommand::kOut ? &out : nullptr);
    if (done == nullptr || task->status == SCSI_STATUS_ERROR ||
        task->status == SCSI_STATUS_CANCELLED || task->status == SCSI_STATUS_TIMEOUT) {
      std::string why = task->status == SCSI_STATUS_TIMEOUT ? "the target did not answer"
                                                            : libiscsi_error();
      scsi_free_scsi_task(task);
      return lose(why);
    }
    reply.status = uint8_t(task->status);
    if (cmd.dir == LinkCommand::kIn) {
      // What the target sent is the expected length less its residual.
      std::size_t got = std::size_t(length);
      if (task->residual_status == SCSI_RESIDUAL_UNDERFLOW) got -= std::min(got, task->residual);
      reply.data_in = got;
    }
    if (task->status == SCSI_STATUS_CHECK_CONDITION && task->datain.size > 2 &&
        task->datain.data != nullptr) {
      // The response's data segment: a two-byte sense length, then the sense.
      std::size_t n = std::size_t(task->datain.data[0]) << 8 | task->datain.data[1];
      n = std::min<std::size_t>(n, std::size_t(task->datain.size) - 2);
      reply.sense.assign(task->datain.data + 2, task->datain.data + 2 + n);
    }
    scsi_free_scsi_task(task);
    return true;
  }

  bool reset_unit() override {
    if (lost_) return false;
    if (iscsi_task_mgmt_lun_reset_sync(ctx_, uint32_t(lun_)) != 0)
      return lose("LUN reset failed: " + libiscsi_error());
    return true;
  }

  const std::string& failure() const override { return failure_; }
  const std::string& name() const override { return name_; }

 private:
  // libiscsi's last message, with any credential taken out.
  std::string libiscsi_error() const {
    const char* e = iscsi_get_error(ctx_);
    return without_secret(e != nullptr && *e != '\0' ? e : "connection lost", secret_);
  }

  bool lose(const std::string& why) {
    lost_ = true;
    failure_ = why;
    return false;
  }

  iscsi_context* ctx_;
  int lun_;
  std::string name_;
  std::string secret_;  // the password, never shown
  bool lost_ = false;
  std::string failure_;
};

}  // namespace

bool iscsi_available() {
  return true;
}

std::unique_ptr<ScsiLink> open_iscsi_link(const std::string& url, std::string& error) {
  std::string name = iscsi_url_without_credential(url);
  iscsi_context* ctx = iscsi_create_context(kInitiatorName);
  if (ctx == nullptr) {
    error = name + ": cannot make an iSCSI context";
    return nullptr;
  }
  iscsi_url* parsed = iscsi_parse_full_url(ctx, url.c_str());
  if (parsed == nullptr) {
    // libiscsi's message may quote the URL: say what is wrong in our words.
    error = name + ": not an iSCSI URL (iscsi://[user%password@]host[:port]/IQN/LUN)";
    iscsi_destroy_context(ctx);
    return nullptr;
  }
  std::string secret = parsed->passwd;
  std::string portal = parsed->portal;
  int lun = parsed->lun;
  bool ok = iscsi_set_targetname(ctx, parsed->target) == 0 &&
            iscsi_set_session_type(ctx, ISCSI_SESSION_NORMAL) == 0 &&
            iscsi_set_header_digest(ctx, ISCSI_HEADER_DIGEST_NONE) == 0;
  if (ok && parsed->user[0] != '\0')
    ok = iscsi_set_initiator_username_pwd(ctx, parsed->user, parsed->passwd) == 0;
  // Nothing of the credential stays in memory the URL structure owned.
  std::memset(parsed->passwd, 0, sizeof parsed->passwd);
  iscsi_destroy_url(parsed);
  auto link = std::make_unique<IscsiLink>(ctx, lun, name, secret);
  if (!ok) {
    error = name + ": cannot set up the iSCSI session";
    return nullptr;
  }
  iscsi_set_noautoreconnect(ctx, 1);
  iscsi_set_reconnect_max_retries(ctx, 0);
  iscsi_set_timeout(ctx, kPduTimeoutSeconds);
  iscsi_set_tcp_syncnt(ctx, kSynRetries);
  if (iscsi_full_connect_sync(ctx, portal.c_str(), lun) != 0) {
    const char* why = iscsi_get_error(ctx);
    error = name + ": " + without_secret(why != nullptr ? why : "login failed", secret);
    return nullptr;
  }
  return link;
}

}  // namespace sim::disk
