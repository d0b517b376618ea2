#include "sim/disk/guarded_copy.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace sim::disk {

namespace {

// The copy in progress on this thread, seen by the handler. Volatile and
// fenced: the compiler must not drop or move the stores around the copy,
// which it otherwise knows does not read them.
thread_local sigjmp_buf* volatile t_jump = nullptr;
thread_local const uint8_t* volatile t_from = nullptr;
thread_local const uint8_t* volatile t_to = nullptr;

struct sigaction g_previous {};

void on_sigbus(int sig, siginfo_t* info, void* context) {
  const auto* at = static_cast<const uint8_t*>(info->si_addr);
  sigjmp_buf* jump = t_jump;
  if (jump != nullptr && info->si_code > 0 && at >= t_from && at < t_to) siglongjmp(*jump, 1);
  // Not ours: whoever had SIGBUS before handles it.
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
  } else {
    // Put the previous action back. A fault then strikes again as the
    // faulting instruction is retried; a signal sent by someone is raised again.
    sigaction(SIGBUS, &g_previous, nullptr);
    if (info->si_code <= 0) raise(sig);
  }
}

void install() {
  struct sigaction action {};
  action.sa_sigaction = on_sigbus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

bool guarded_copy(void* dst, const void* src, std::size_t n) {
  static const bool installed = (install(), true);
  (void)installed;
  sigjmp_buf jump;
  t_from = static_cast<const uint8_t*>(src);
  t_to = t_from + n;
  if (sigsetjmp(jump, 0) != 0) {
    t_jump = nullptr;
    return false;
  }
  t_jump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_jump = nullptr;
  return true;
}

}  // namespace sim::disk
