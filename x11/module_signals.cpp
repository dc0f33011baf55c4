#include "x11/module_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mirvak {
namespace {

volatile std::sig_atomic_t g_ending_signal = 0;
volatile std::sig_atomic_t g_waiting_in_loop = 0;
volatile std::sig_atomic_t g_helper_pid = 0;
int g_wake_write = -1;

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void EndingSignalsSet(sigset_t* set) {
  sigemptyset(set);
  for (int signal_number : kEndingSignals) sigaddset(set, signal_number);
}

// Only async-signal-safe calls: write, kill, sigaction, sigprocmask, raise.
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_ending_signal == 0) g_ending_signal = signal_number;
  if (g_wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_wake_write, &byte, 1);
  }
  if (g_waiting_in_loop == 0) {
    const pid_t helper = static_cast<pid_t>(g_helper_pid);
    if (helper > 0) kill(helper, SIGKILL);
    DieOfSignal(signal_number);
  }
  errno = saved_errno;
}

}  // namespace

int InstallEndingSignals() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_wake_write = ends[1];
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  EndingSignalsSet(&action.sa_mask);  // one handler at a time
  action.sa_flags = SA_RESTART;
  for (int signal_number : kEndingSignals) {
    if (sigaction(signal_number, &action, nullptr) != 0) return -1;
  }
  // A signal held back by whoever started the module would otherwise stay pending.
  sigset_t ending;
  EndingSignalsSet(&ending);
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
  return ends[0];
}

const volatile std::sig_atomic_t* EndingSignalFlag() { return &g_ending_signal; }

void WaitingInLoop(bool waiting) { g_waiting_in_loop = waiting ? 1 : 0; }

void SetHelperProcess(pid_t pid) { g_helper_pid = static_cast<std::sig_atomic_t>(pid); }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  EndingSignalsSet(&ending);
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void DieOfSignal(int signal_number) {
  // From the handler too: the signal is blocked there, so it is raised while blocked and
  // ends the process as it is let through.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the pending signal ends the process as it is unblocked.
  _exit(128 + signal_number);
}

}  // namespace mirvak
