// quibtrak NODE COUNT: writes the last-callers display file "quibtrak.pcb"
// for a System/X BBS from the BBS's own files.
#include <signal.h>
#include <unistd.h>

#include "common/host_file.h"
#include "run/run.h"

namespace {

// Ctrl-C ends the run at once with status 255, saying nothing.
void OnInterrupt(int) { _exit(255); }

// Installs the interrupt handler and keeps a closed pipe from killing the run.
void SetUpSignals() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  SetUpSignals();
  quibtrak::GuardStandardDescriptors();
  static quibtrak::RunState state;
  return quibtrak::Run(argc, argv, state);
}
