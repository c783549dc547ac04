#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_signal = 0;     // the first termination signal, 0 before it
volatile sig_atomic_t g_delivered = 0;  // its close command was handed out
bool g_installed = false;
struct sigaction g_previous[3];
struct sigaction g_previousAlarm;

// Only async-signal-safe calls here.
void OnTerminate(int sig) {
  if (g_signal != 0) _exit(128 + g_signal);  // asked twice: no more waiting
  g_signal = sig;
  alarm(kTerminationGraceSeconds);
}

void OnGraceOver(int) { _exit(128 + (g_signal != 0 ? g_signal : SIGTERM)); }

}  // namespace

void InstallTerminationHandlers() {
  if (g_installed) return;
  g_signal = 0;
  g_delivered = 0;
  struct sigaction sa {};
  sa.sa_handler = &OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
  sa.sa_handler = &OnGraceOver;
  sigaction(SIGALRM, &sa, &g_previousAlarm);
  g_installed = true;
}

void RemoveTerminationHandlers() {
  if (!g_installed) return;
  alarm(0);  // the program is on its way out
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  sigaction(SIGALRM, &g_previousAlarm, nullptr);
  g_installed = false;
  g_signal = 0;
  g_delivered = 0;
}

bool IsTerminationRequested() { return g_signal != 0; }

bool TakeTerminationRequest() {
  if (g_signal == 0 || g_delivered != 0) return false;
  g_delivered = 1;
  return true;
}

}  // namespace platform
