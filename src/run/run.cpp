#include "run/run.h"

#include <string>

#include "bbsfiles/node_config.h"
#include "common/host.h"
#include "common/messages.h"
#include "common/run_error.h"
#include "report/daily_totals.h"
#include "report/report.h"
#include "run/banner.h"

namespace quibtrak {

namespace {

// Exit status after a handled failure (M1, M2, M3).
constexpr int kExitHandledFailure = 1;

// The value of the environment variable SYSTEM, cut to 255 characters.
CountedString SystemValue() {
  std::string value;
  if (!HostEnvironment("SYSTEM", &value)) return CountedString();
  return CountedString(value);
}

}  // namespace

int Run(int argc, const char* const* argv, RunState& state) {
  OpenConsole(state.Console);
  ShowBanner(state.Console);
  if (argc != 3) {
    WriteStatus(state.Console, kMessageSyntax);
    return kExitHandledFailure;
  }
  const CountedString system = SystemValue();
  if (system.Length() == 0) {
    WriteStatus(state.Console, kMessageNoSystem);
    return kExitHandledFailure;
  }
  state.NumberOfCallers = TextToNumber(CountedString(argv[2]));
  state.Drives = ReadDriveMap();
  ReadNodeConfig(system, CountedString(argv[1]), state.Drives, &state.DataPath,
                 &state.NodeCount);
  std::string reason;
  if (LoadCallers(state.DataPath, state.NumberOfCallers, state.Drives,
                  state.Console, state.CallerStack,
                  &reason) == LoadOutcome::kLogNotOpened) {
    WriteStatus(state.Console, kMessageNoCallerLog);
    WriteReasonLine(reason);
    return kExitHandledFailure;
  }
  WriteReport(state.Console, state.CallerStack, state.Drives, state.ReportFile);
  WriteText(state.Console, std::string(kStatusPrefix) +
                               std::string(kMessageCollectingStats));
  state.TodayStamp = MakeTodayStamp(HostLocalDate());
  WriteDailyTotals(state.DataPath, state.NodeCount, state.TodayStamp,
                   state.Drives, state.Console, state.ReportFile);
  WriteLine(state.Console, "Ok");
  FinishReport(state.ReportFile);
  CloseChannel(state.Console);
  return 0;
}

}  // namespace quibtrak
