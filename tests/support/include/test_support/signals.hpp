#pragma once
// The signals a process can catch whose default action ends it: the ones that
// must not leave a temporary file behind. The faults the kernel raises for a
// process's own instruction (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are not among
// them.

#include <csignal>
#include <vector>

namespace test_support {

inline std::vector<int> signals_that_end_a_process() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTRAP,   SIGABRT, SIGUSR1, SIGUSR2,
                              SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGSYS,  SIGSTKFLT, SIGPWR};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

}  // namespace test_support
