// The interrupt signal during a plug-in call: the window that routes it to
// the library, opened once the solve has run for a moment, and its loans to
// the host.
#include "gateway/common/GatewaySignal.hpp"

#include <chrono>
#include <ctime>

#if GATEWAY_SIGNAL_WINDOW
#include <pthread.h>
#endif

#include "core/Interrupt.hpp"

namespace {

// Seconds on a monotonic clock. Every poll of a solve reads it until the
// window opens: the coarse clock, where there is one, is read in a few
// nanoseconds, and its ticks (a few milliseconds) are fine enough here.
double Now() {
#if defined(CLOCK_MONOTONIC_COARSE)
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
  }
#endif
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The window of the running solve, or nullptr; the calls into the host lend
// the signal back through it.
Gateway_SignalWindow* window_owner = nullptr;
void (*open_hook)(void* context) = nullptr;
void* open_context = nullptr;
double armed_at = 0.0;
double delay = 0.0;  // seconds from the arming to the window
// The library started its interrupt service while the window was shut.
bool library_started = false;

// Routes SIGINT to the library. A host may block the signal in its calling
// thread and take it in a thread of its own (Octave does); the library's
// handler only counts interrupts, so the signal is unblocked in this
// thread, where the process delivers it first.
void Open(Gateway_SignalWindow* window) {
#if GATEWAY_SIGNAL_WINDOW
  sigaction(SIGINT, nullptr, &window->saved_action);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, &window->saved_mask);
#endif
  window->open = true;
  window->lent_to_host = false;
}

// The host's disposition and mask for a call into it; the library's are
// kept in the window.
void Lend(Gateway_SignalWindow* window) {
#if GATEWAY_SIGNAL_WINDOW
  sigaction(SIGINT, &window->saved_action, &window->library_action);
  pthread_sigmask(SIG_SETMASK, &window->saved_mask, nullptr);
#endif
  window->lent_to_host = true;
}

void TakeBack(Gateway_SignalWindow* window) {
  if (!window->open || !window->lent_to_host) return;
#if GATEWAY_SIGNAL_WINDOW
  sigaction(SIGINT, &window->library_action, nullptr);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
#endif
  window->lent_to_host = false;
}

// Opens the window and hands over to the library's own interrupt service,
// started as the library started the gateway's.
void OpenForTheLibrary(Gateway_SignalWindow* window) {
  Open(window);
  Interrupt_Reset();
  library_started = false;
  Interrupt_Start();
  if (open_hook != nullptr) open_hook(open_context);
}

// The library's interrupt service while the window is shut: its start and
// restore are noted; the start of a larger problem's solve, and for a small
// one the first poll once the solve has run long enough, open the window.
void ShutStart(void*) {
  library_started = true;
  if (delay == 0.0 && window_owner != nullptr) OpenForTheLibrary(window_owner);
}

void ShutRestore(void*) { library_started = false; }

int ShutCheck(void*) {
  Gateway_SignalWindow* window = window_owner;
  if (window == nullptr || !library_started || Now() - armed_at < delay) return 0;
  OpenForTheLibrary(window);
  // No interrupt can have been counted before the handler was installed.
  return 0;
}

Interrupt_Interface shut_service = {nullptr, ShutStart, ShutRestore, ShutCheck};

}  // namespace

void Gateway_ArmSignalWindow(Gateway_SignalWindow* window, int n, int entries,
                             void (*on_open)(void* context), void* context) {
  window->open = false;
  window->lent_to_host = false;
  window_owner = window;
  open_hook = on_open;
  open_context = context;
  library_started = false;
  armed_at = Now();
  const bool small = n <= kGateway_SmallVariables && entries <= kGateway_SmallEntries;
  delay = small ? kGateway_WindowDelay : 0.0;
  Interrupt_SetInterface(&shut_service);
}

void Gateway_ForgetSignalWindow(Gateway_SignalWindow* window) {
  if (window_owner == window) {
    window_owner = nullptr;
    open_hook = nullptr;
    open_context = nullptr;
    library_started = false;
    Interrupt_Reset();
  }
  window->open = false;
  window->lent_to_host = false;
}

void Gateway_CloseSignalWindow(Gateway_SignalWindow* window) {
  const bool was_open = window->open;
  Gateway_ForgetSignalWindow(window);
  if (!was_open) return;
#if GATEWAY_SIGNAL_WINDOW
  sigaction(SIGINT, &window->saved_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &window->saved_mask, nullptr);
#endif
}

Gateway_HostSignalScope::Gateway_HostSignalScope() : window_(nullptr) {
  Gateway_SignalWindow* owner = window_owner;
  if (owner == nullptr || !owner->open || owner->lent_to_host) return;
  Lend(owner);
  window_ = owner;
}

Gateway_HostSignalScope::~Gateway_HostSignalScope() {
  if (window_ != nullptr && window_owner == window_) TakeBack(window_);
}
