// libiscsi, loaded when the first iSCSI disk is set up rather than at every
// start: with the libraries it pulls in (RDMA, netlink), loading it cost a
// session without iSCSI more than the rest of its start-up. Each libiscsi
// call the program makes is defined here and goes to the library's own
// function, found once. The binary is linked so that these definitions take
// the place of the library (a test checks that it no longer needs it).
#include <dlfcn.h>
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

#include <cstdio>

namespace {

constexpr char kLibrary[] = "libiscsi.so.7";

void* library() {
  static void* const handle = [] {
    void* h = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) std::fprintf(stderr, "vyxdiag: iSCSI disks need %s\n", dlerror());
    return h;
  }();
  return handle;
}

template <class F>
F lookup(const char* name) {
  void* h = library();
  return h == nullptr ? nullptr : reinterpret_cast<F>(dlsym(h, name));
}

}  // namespace

// A call that cannot reach the library fails as the library's own failures
// do: no context, no task, -1.
#define VYX_FORWARD(type, name, failed, params, args)        \
  type name params {                                         \
    static const auto real = lookup<decltype(&name)>(#name); \
    return real == nullptr ? failed : real args;             \
  }
#define VYX_FORWARD_VOID(name, params, args)                 \
  void name params {                                         \
    static const auto real = lookup<decltype(&name)>(#name); \
    if (real != nullptr) real args;                          \
  }

VYX_FORWARD(iscsi_context*, iscsi_create_context, nullptr, (const char* initiator_name),
            (initiator_name))
VYX_FORWARD(int, iscsi_destroy_context, -1, (iscsi_context * iscsi), (iscsi))
VYX_FORWARD(const char*, iscsi_get_error, "libiscsi is not available", (iscsi_context * iscsi),
            (iscsi))
VYX_FORWARD(iscsi_url*, iscsi_parse_full_url, nullptr, (iscsi_context * iscsi, const char* url),
            (iscsi, url))
VYX_FORWARD_VOID(iscsi_destroy_url, (iscsi_url * url), (url))
VYX_FORWARD(int, iscsi_set_targetname, -1, (iscsi_context * iscsi, const char* name), (iscsi, name))
VYX_FORWARD(int, iscsi_set_session_type, -1, (iscsi_context * iscsi, enum iscsi_session_type type),
            (iscsi, type))
VYX_FORWARD(int, iscsi_set_header_digest, -1,
            (iscsi_context * iscsi, enum iscsi_header_digest digest), (iscsi, digest))
VYX_FORWARD(int, iscsi_set_initiator_username_pwd, -1,
            (iscsi_context * iscsi, const char* user, const char* passwd), (iscsi, user, passwd))
VYX_FORWARD(int, iscsi_set_target_username_pwd, -1,
            (iscsi_context * iscsi, const char* user, const char* passwd), (iscsi, user, passwd))
VYX_FORWARD(int, iscsi_set_timeout, -1, (iscsi_context * iscsi, int timeout), (iscsi, timeout))
VYX_FORWARD_VOID(iscsi_set_tcp_syncnt, (iscsi_context * iscsi, int value), (iscsi, value))
VYX_FORWARD_VOID(iscsi_set_noautoreconnect, (iscsi_context * iscsi, int state), (iscsi, state))
VYX_FORWARD_VOID(iscsi_set_reconnect_max_retries, (iscsi_context * iscsi, int count),
                 (iscsi, count))
VYX_FORWARD(int, iscsi_connect_sync, -1, (iscsi_context * iscsi, const char* portal),
            (iscsi, portal))
VYX_FORWARD(int, iscsi_login_sync, -1, (iscsi_context * iscsi), (iscsi))
VYX_FORWARD(int, iscsi_logout_sync, -1, (iscsi_context * iscsi), (iscsi))
VYX_FORWARD(int, iscsi_is_logged_in, 0, (iscsi_context * iscsi), (iscsi))
VYX_FORWARD(scsi_task*, iscsi_scsi_command_sync, nullptr,
            (iscsi_context * iscsi, int lun, scsi_task* task, iscsi_data* data),
            (iscsi, lun, task, data))
VYX_FORWARD(int, iscsi_task_mgmt_abort_task_sync, -1, (iscsi_context * iscsi, scsi_task* task),
            (iscsi, task))
VYX_FORWARD(int, iscsi_task_mgmt_lun_reset_sync, -1, (iscsi_context * iscsi, uint32_t lun),
            (iscsi, lun))
VYX_FORWARD(scsi_task*, scsi_create_task, nullptr,
            (int cdb_size, unsigned char* cdb, int xfer_dir, int expxferlen),
            (cdb_size, cdb, xfer_dir, expxferlen))
VYX_FORWARD_VOID(scsi_free_scsi_task, (scsi_task * task), (task))
VYX_FORWARD(int, scsi_task_add_data_in_buffer, -1, (scsi_task * task, int len, unsigned char* buf),
            (task, len, buf))
