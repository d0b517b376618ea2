// The iSCSI transport, over libiscsi's synchronous calls.
//
// libiscsi reconnects by itself when a connection drops, and its synchronous
// calls then block until the target is back: automatic reconnection is
// switched off, so a lost connection fails the command at once and the link
// stays lost. Every PDU has a time-out, so a target that stops answering
// fails the command too instead of hanging the program.
#include <fcntl.h>
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "sim/disk/scsi_link.h"
#include "sim/text/text_format.h"

namespace sim::disk {

namespace {

constexpr char kInitiatorName[] = "iqn.2026-12.vyxdiag:initiator";
constexpr int kSynRetries = 2;           // an unreachable host fails the login in about 7 s
constexpr int kConnectTimeoutMs = 5000;  // the reachability check gives up after this
constexpr char kDefaultPort[] = "3260";

// Whether a TCP connection to `portal` (host, host:port or [v6]:port) can
// be opened; else why not, in words. libiscsi's own messages for this are
// about its reconnection logic, not about the network.
bool reachable(const std::string& portal, std::string& why) {
  std::string host = portal, port = kDefaultPort;
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos) return why = "bad portal " + portal, false;
    if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
    host = host.substr(1, close - 1);
  } else if (std::size_t colon = host.rfind(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.empty()) return why = "no host in the URL", false;
  char* end = nullptr;
  unsigned long number = std::strtoul(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || number == 0 || number > 65535)
    return why = "bad port '" + port + "' (1 to 65535)", false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    why = "cannot resolve " + host + ": " + gai_strerror(rc);
    return false;
  }
  why = "cannot connect to " + portal;
  bool ok = false;
  for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kConnectTimeoutMs) == 1) {
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      } else {
        err = ETIMEDOUT;
      }
    }
    close(fd);
    if (err == 0)
      ok = true;
    else
      why = "cannot connect to " + portal + ": " + std::strerror(err);
  }
  freeaddrinfo(found);
  return ok;
}

// `text` with every occurrence of `secret` masked.
std::string without_secret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (std::size_t at; (at = text.find(secret)) != std::string::npos;)
    text.replace(at, secret.size(), "***");
  return text;
}

// A secret's copy that leaves no trace in freed memory.
struct WipedText {
  explicit WipedText(const char* secret) : text(secret) {}
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { explicit_bzero(text.data(), text.size()); }
  std::string text;
};

bool same_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// What the operator asked of the target's side of a login: whether a target
// user and a target password were given (not empty), in the URL's arguments
// or in libiscsi's environment variables, and whether either was named at
// all. libiscsi reads the arguments from the first '?' on, split at '&';
// it knows their names in lower case only, but an operator who wrote them
// otherwise asked all the same.
struct TargetCredential {
  bool user = false;
  bool password = false;
  bool named = false;
};

TargetCredential target_credential(const std::string& url) {
  TargetCredential asked;
  auto note = [&asked](const char* value, bool& given) {
    if (value == nullptr) return;
    asked.named = true;
    given = given || value[0] != '\0';
  };
  note(std::getenv("LIBISCSI_CHAP_TARGET_USERNAME"), asked.user);
  note(std::getenv("LIBISCSI_CHAP_TARGET_PASSWORD"), asked.password);
  const std::size_t query = url.find('?');
  for (std::size_t start = query; start != std::string::npos; start = url.find('&', start + 1)) {
    const std::string_view argument =
        std::string_view(url).substr(start + 1, url.find('&', start + 1) - start - 1);
    for (auto [name, given] : {std::pair{std::string_view("target_user="), &asked.user},
                               std::pair{std::string_view("target_password="), &asked.password}})
      if (same_nocase(argument.substr(0, name.size()), name))
        note(argument.size() > name.size() ? "x" : "", *given);
  }
  return asked;
}

// libiscsi's reason for a refused login, put in words for mutual CHAP.
// libiscsi checks the target's answer (its CHAP_N and CHAP_R) itself and
// refuses a target that sends none or a wrong one; a target that has no
// account to prove itself with refuses the login instead, with the status
// it gives a wrong initiator password.
std::string login_refusal(const std::string& said, bool mutual) {
  if (!mutual) return said;
  if (said.find("CHAP_R") != std::string::npos || said.find("CHAP_N") != std::string::npos ||
      said.find("CHAP targetname") != std::string::npos)
    return "the target did not prove itself (mutual CHAP): " + said;
  return said +
         " (the target refused our user or password, or has no account of its own for "
         "mutual CHAP)";
}

class IscsiLink : public ScsiLink {
 public:
  IscsiLink(iscsi_context* ctx, int lun, std::string name, int timeout)
      : ctx_(ctx), lun_(lun), name_(std::move(name)), timeout_(timeout) {}
  IscsiLink(const IscsiLink&) = delete;
  IscsiLink& operator=(const IscsiLink&) = delete;
  ~IscsiLink() override {
    if (ctx_ == nullptr) return;
    close();
    iscsi_destroy_context(ctx_);
  }

  // A target that stopped answering would hold the logout for the whole
  // time-out: it gets a second.
  bool close() override {
    if (lost_ || closed_) return true;
    closed_ = true;
    if (!iscsi_is_logged_in(ctx_)) return true;
    iscsi_set_timeout(ctx_, kIscsiGiveUpSeconds);
    if (iscsi_logout_sync(ctx_) == 0) return true;
    failure_ = "the target did not answer the logout for " + std::to_string(kIscsiGiveUpSeconds) +
               " s; the program ends without it";
    return false;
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
    scsi_task* done = iscsi_scsi_command_sync(
        ctx_, lun_, task, length > 0 && cmd.dir == LinkCommand::kOut ? &out : nullptr);
    if (done == nullptr || task->status == SCSI_STATUS_ERROR ||
        task->status == SCSI_STATUS_CANCELLED || task->status == SCSI_STATUS_TIMEOUT) {
      // Our words: libiscsi's last message may be an older one.
      bool timeout = task->status == SCSI_STATUS_TIMEOUT;
      std::string why =
          timeout ? "the target did not answer for " + std::to_string(timeout_) + " s" + abort(task)
                  : "the connection to the target was lost";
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
      return lose("the connection to the target was lost (at a LUN reset)");
    return true;
  }

  const std::string& failure() const override { return failure_; }
  const std::string& name() const override { return name_; }

 private:
  // The command that got no answer may still be carried out: ABORT TASK,
  // and LOGICAL UNIT RESET if that fails. What came of it, for the line;
  // libiscsi's synchronous calls do not tell a refusal (the task was no
  // longer there) from no answer, so neither does the line.
  std::string abort(scsi_task* task) {
    iscsi_set_timeout(ctx_, kIscsiGiveUpSeconds);
    std::string what;
    if (iscsi_task_mgmt_abort_task_sync(ctx_, task) == 0)
      what = " (the task was aborted)";
    else if (iscsi_task_mgmt_lun_reset_sync(ctx_, uint32_t(lun_)) == 0)
      what = " (ABORT TASK failed; the logical unit was reset)";
    else
      what = " (ABORT TASK and LOGICAL UNIT RESET failed too, after " +
             std::to_string(kIscsiGiveUpSeconds) + " s each at most)";
    iscsi_set_timeout(ctx_, timeout_);
    return what;
  }

  bool lose(const std::string& why) {
    lost_ = true;
    failure_ = why;
    return false;
  }

  iscsi_context* ctx_;
  int lun_;
  std::string name_;
  int timeout_;
  bool lost_ = false;
  bool closed_ = false;
  std::string failure_;
};

}  // namespace

bool iscsi_available() {
  return true;
}

std::unique_ptr<ScsiLink> open_iscsi_link(const std::string& url, std::string& error,
                                          unsigned timeout_seconds) {
  const int timeout = int(std::clamp(timeout_seconds, 1u, 3600u));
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
  // Copies for masking libiscsi's messages, wiped when they go.
  const WipedText secret{parsed->passwd};
  const WipedText target_secret{parsed->target_passwd};
  std::string portal = parsed->portal;
  int lun = parsed->lun;
  int named = 0;
  if (!iscsi_url_lun(url, named) || named != lun) {
    // libiscsi wraps a LUN that does not fit and sends one byte of it: the
    // unit it reached would be another.
    error = name + ": names no LUN from 0 to " + std::to_string(kMaxIscsiLun);
    std::memset(parsed->passwd, 0, sizeof parsed->passwd);
    std::memset(parsed->target_passwd, 0, sizeof parsed->target_passwd);
    iscsi_destroy_url(parsed);
    iscsi_destroy_context(ctx);
    return nullptr;
  }
  // The target's credential (mutual CHAP) makes the target prove itself at
  // login. libiscsi keeps it only when its user, its password and ours are
  // all there, and drops any part of it in silence otherwise: a login
  // asked to check the target would then check nothing, so it is refused.
  const TargetCredential asked = target_credential(url);
  std::string refused;
  if (asked.user && !asked.password)
    refused =
        "a target user for mutual CHAP needs its password (target_password= or "
        "LIBISCSI_CHAP_TARGET_PASSWORD)";
  else if (asked.password && !asked.user)
    refused =
        "a target password for mutual CHAP needs its user (target_user= or "
        "LIBISCSI_CHAP_TARGET_USERNAME)";
  else if (asked.named && !asked.user)
    refused =
        "mutual CHAP needs the target's user and password (target_user= and "
        "target_password=, or LIBISCSI_CHAP_TARGET_USERNAME and "
        "LIBISCSI_CHAP_TARGET_PASSWORD)";
  else if (asked.user && parsed->user[0] == '\0')
    refused =
        "mutual CHAP needs the initiator's user and password too (USER%PASSWORD@, or "
        "LIBISCSI_CHAP_USERNAME and LIBISCSI_CHAP_PASSWORD)";
  const bool mutual = asked.user && asked.password;
  if (refused.empty() &&
      mutual != (parsed->target_user[0] != '\0' && parsed->target_passwd[0] != '\0'))
    refused =
        "libiscsi did not take the target's user and password for mutual CHAP (it reads "
        "target_user= and target_password= in lower case only)";
  bool ok = refused.empty() && iscsi_set_targetname(ctx, parsed->target) == 0 &&
            iscsi_set_session_type(ctx, ISCSI_SESSION_NORMAL) == 0 &&
            iscsi_set_header_digest(ctx, ISCSI_HEADER_DIGEST_NONE) == 0;
  if (ok && parsed->user[0] != '\0')
    ok = iscsi_set_initiator_username_pwd(ctx, parsed->user, parsed->passwd) == 0;
  if (ok && mutual)
    ok = iscsi_set_target_username_pwd(ctx, parsed->target_user, parsed->target_passwd) == 0;
  // Nothing of the credential stays in memory the URL structure owned.
  std::memset(parsed->passwd, 0, sizeof parsed->passwd);
  std::memset(parsed->target_passwd, 0, sizeof parsed->target_passwd);
  iscsi_destroy_url(parsed);
  auto link = std::make_unique<IscsiLink>(ctx, lun, name, timeout);
  if (!refused.empty()) {
    error = name + ": " + refused;
    return nullptr;
  }
  if (!ok) {
    error = name + ": cannot set up the iSCSI session";
    return nullptr;
  }
  iscsi_set_noautoreconnect(ctx, 1);
  iscsi_set_reconnect_max_retries(ctx, 0);
  iscsi_set_timeout(ctx, timeout);
  iscsi_set_tcp_syncnt(ctx, kSynRetries);
  std::string why;
  if (!reachable(portal, why)) {
    error = name + ": " + why;
    return nullptr;
  }
  if (iscsi_connect_sync(ctx, portal.c_str()) != 0) {
    error = name + ": cannot connect to " + portal;
    return nullptr;
  }
  if (iscsi_login_sync(ctx) != 0) {
    const char* e = iscsi_get_error(ctx);
    std::string said = e != nullptr ? e : "";
    // A target that takes the connection but never answers is not one that
    // refused: libiscsi says "timed out" for it.
    if (said.find("timed out") != std::string::npos)
      error = name + ": the target did not answer the login for " + std::to_string(timeout) + " s";
    else
      error =
          name + ": login refused: " +
          login_refusal(
              sim::printable(without_secret(without_secret(said, secret.text), target_secret.text)),
              mutual);
    return nullptr;
  }
  // The logical unit must be there: standard INQUIRY data says so.
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  uint8_t data[36] = {};
  LinkReply reply;
  if (!link->command({inquiry, 6, LinkCommand::kIn, data, sizeof data}, reply)) {
    error = name + ": " + link->failure();
    return nullptr;
  }
  if (reply.status != SCSI_STATUS_GOOD || reply.data_in < 1 || (data[0] & 0xE0) != 0) {
    error = name + ": the target has no logical unit " + std::to_string(lun);
    return nullptr;
  }
  return link;
}

}  // namespace sim::disk
