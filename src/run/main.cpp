// quibtrak NODE COUNT: writes the last-callers display file "quibtrak.pcb"
// for a System/X BBS from the BBS's own files.
#include "host/host.h"
#include "replace/report_replace.h"
#include "run/run.h"

namespace {

// The run's state: once, for the whole run, outside the stack.
quibtrak::RunState state;

}  // namespace

int main(int argc, char** argv) {
  quibtrak::HostStartProcess();
  quibtrak::ExitAfterPublishing(quibtrak::Run(argc, argv, state));
}
