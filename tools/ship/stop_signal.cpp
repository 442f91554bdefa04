// errorlog ship: the stop signals.
#include "stop_signal.hpp"

#include <csignal>

namespace errorlog::tool::ship {

namespace {

volatile std::sig_atomic_t stopFlag = 0;

extern "C" void onStopSignal(int) { stopFlag = 1; }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in a system call ends, and the loop looks.
  action.sa_flags = 0;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool stopAsked() { return stopFlag != 0; }

}  // namespace errorlog::tool::ship
