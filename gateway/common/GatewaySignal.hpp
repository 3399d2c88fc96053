// The interrupt signal during a plug-in call: routed to the library while
// it solves, lent back to the host while the library calls into it.
//
// Routing the signal takes a handful of system calls, and lending it back
// for each call of the user's function four more: in a small solve they
// cost more than the solve. So a small problem's solve starts with the
// signal still the host's and routes it to the library only once it has run
// for kGateway_WindowDelay seconds, at the first poll for interrupts after
// that (the library polls in every long loop; a small problem's polls come
// often). An interrupt in that first moment reaches the host, which acts on
// it when control returns to it: when the call ends, or at the next call of
// the user's function. A larger problem's solve routes the signal at once:
// the cost is nothing to it, and its first polls may be far apart.
#pragma once

#include <csignal>

#if defined(__unix__) || defined(__APPLE__)
#define GATEWAY_SIGNAL_WINDOW 1
#endif

// How long a solve runs before the signal is routed to the library.
constexpr double kGateway_WindowDelay = 0.01;

struct Gateway_SignalWindow {
  bool open;          // the interrupt signal is routed to the library
  bool lent_to_host;  // ... and lent back to the host for a call into it
#if GATEWAY_SIGNAL_WINDOW
  struct sigaction saved_action;    // the host's disposition before the window
  sigset_t saved_mask;              // the host's signal mask before the window
  struct sigaction library_action;  // the library's disposition while it is lent
#endif
};

// The size from which a problem's solve routes the signal at once: more
// variables or more Jacobian entries than these.
constexpr int kGateway_SmallVariables = 1000;
constexpr int kGateway_SmallEntries = 20000;

// Arms the window of a solve of n variables and entries Jacobian entries
// that starts now: the library's interrupt service is the gateway's until
// the window opens (it counts nothing and installs nothing), then the
// library's own, with its SIGINT handler installed when the library had
// started it. on_open runs when the window opens, with context.
void Gateway_ArmSignalWindow(Gateway_SignalWindow* window, int n, int entries,
                             void (*on_open)(void* context), void* context);

// Puts the host's exact disposition and signal mask back when the window
// opened, whatever the library installed in between, and disarms it.
void Gateway_CloseSignalWindow(Gateway_SignalWindow* window);

// Forgets the window a call that never reached its end left armed or open,
// without touching the disposition (the library's list of process-wide
// state puts back what the library installed), and makes the library's own
// interrupt service current.
void Gateway_ForgetSignalWindow(Gateway_SignalWindow* window);

// While it lives, SIGINT is the host's again: when a solve has routed it to
// the library, the host's disposition and signal mask from before are put
// back for a call into the host (the user's function), so that Ctrl-C
// reaches the host there, and the library's are taken back when the scope
// ends, on every way out (a host error or interrupt passing through
// included). Nothing when the signal is not routed to the library.
class Gateway_HostSignalScope {
 public:
  Gateway_HostSignalScope();
  ~Gateway_HostSignalScope();
  Gateway_HostSignalScope(const Gateway_HostSignalScope&) = delete;
  Gateway_HostSignalScope& operator=(const Gateway_HostSignalScope&) = delete;

 private:
  Gateway_SignalWindow* window_;  // the window lent, or nullptr
};
