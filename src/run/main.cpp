// quibtrak NODE COUNT: writes the last-callers display file "quibtrak.pcb"
// for a System/X BBS from the BBS's own files.
#include "common/host.h"
#include "run/run.h"

int main(int argc, char** argv) {
  quibtrak::HostStartProcess();
  static quibtrak::RunState state;
  return quibtrak::Run(argc, argv, state);
}
