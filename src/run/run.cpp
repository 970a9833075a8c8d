#include "run/run.h"

#include <string_view>

#include "bbsfiles/node_config.h"
#include "common/host.h"
#include "common/run_error.h"
#include "report/report.h"
#include "run/banner.h"
#include "run/messages.h"

namespace quibtrak {

namespace {

// Exit status after a handled failure (M1, M2, M3).
constexpr int kExitHandledFailure = 1;

// A line for standard error.
using ErrorLine = FixedText<FailureReason::kCapacity + 64>;

// Writes "quibtrak: " + text and a line end on standard error, so that every
// failure reaches a log that standard output does not.
void WriteErrorLine(std::string_view text) {
  ErrorLine line("quibtrak: ");
  line.Append(text);
  line.Push('\n');
  HostWriteStandardError(line.View());
}

// Ends a run error: "Runtime error NNN at SSSS:OOOO." straight on standard
// output (continuing any console line left open), the same with the reason
// on standard error; the exit status is the number.
int RunError(const RunFailure& failure) {
  HostWriteStandardOutput(FormatRunErrorMessage(failure.number, failure.site).View());
  ErrorLine line("run error ");
  const RunErrorMessage message = FormatRunErrorMessage(failure.number, failure.site);
  // "NNN at SSSS:OOOO" out of the message.
  std::string_view number_and_site = message.View();
  number_and_site.remove_prefix(std::string_view("Runtime error ").size());
  number_and_site.remove_suffix(std::string_view(".\r\n").size());
  line.Append(number_and_site);
  if (!failure.reason.Empty()) {
    line.Append(": ");
    line.Append(failure.reason.View());
  }
  WriteErrorLine(line.View());
  return failure.number;
}

// The value of the environment variable SYSTEM, cut to 255 characters.
CountedString SystemValue() {
  std::string_view value;
  if (!HostEnvironment("SYSTEM", &value)) return CountedString();
  return CountedString(value);
}

// Shows the status message of the header block the report got, if any.
void ShowHeaderUse(ConsoleChannel& console, HeaderUse header) {
  if (header == HeaderUse::kOperatorHeader) WriteStatus(console, kMessageUsingHeader);
  if (header == HeaderUse::kDefaultHeader) WriteStatus(console, kMessageDefaultHeader);
}

// Shows "Node#<n> not up-to-date..." for each stale node, on M7's line.
void ShowStaleNodes(ConsoleChannel& console, const StaleNodes& stale) {
  for (unsigned i = 0; i < stale.count; ++i) {
    WriteText(console, StaleNodeNotice(stale.nodes[i]).View());
  }
}

}  // namespace

void WriteStatus(ConsoleChannel& console, std::string_view text) {
  CountedString line(kStatusPrefix);
  line.Append(text);
  WriteLine(console, line.View());
}

void WriteStatusText(ConsoleChannel& console, std::string_view text) {
  CountedString line(kStatusPrefix);
  line.Append(text);
  WriteText(console, line.View());
}

int Run(int argc, const char* const* argv, RunState& state) {
  ShowBanner(state.Console);
  if (argc != 3) {
    WriteStatus(state.Console, kMessageSyntax);
    FixedText<96> why("wrong number of arguments (");
    why.AppendNumber(argc - 1);
    why.Append(" given); syntax: quibtrak NODE NUMBER-OF-CALLERS");
    WriteErrorLine(why.View());
    return kExitHandledFailure;
  }
  const CountedString system = SystemValue();
  if (system.Length() == 0) {
    WriteStatus(state.Console, kMessageNoSystem);
    WriteErrorLine("SYSTEM not set: it names the BBS's home directory, e.g. C:\\BBS\\");
    return kExitHandledFailure;
  }
  state.NumberOfCallers = TextToNumber(CountedString(CStringView(argv[2])));
  state.Drives = ReadDriveMap();
  RunFailure failure;
  if (!ReadNodeConfig(system, CountedString(CStringView(argv[1])), state.Drives,
                      &state.DataPath, &state.NodeCount, &failure)) {
    return RunError(failure);
  }
  bool log_opened = false;
  const bool loaded = LoadCallers(state.DataPath, state.NumberOfCallers, state.Drives,
                                  state.CallerStack, &log_opened, &failure);
  if (!log_opened) {
    WriteStatus(state.Console, kMessageNoCallerLog);
    ErrorLine why("caller log not found: ");
    why.Append(failure.reason.View());
    WriteErrorLine(why.View());
    return kExitHandledFailure;
  }
  WriteStatus(state.Console, kMessageGettingCallers);
  if (!loaded) return RunError(failure);
  HeaderUse header = HeaderUse::kNotReached;
  const bool written =
      WriteReport(state.CallerStack, state.Drives, state.ReportFile, &header, &failure);
  ShowHeaderUse(state.Console, header);
  if (!written) return RunError(failure);
  WriteStatusText(state.Console, kMessageCollectingStats);
  state.TodayStamp = MakeTodayStamp(HostLocalDate());
  const bool collected = CollectDailyTotals(state.DataPath, state.NodeCount,
                                            state.TodayStamp, state.Drives, &state.Totals,
                                            &state.Stale, &failure);
  ShowStaleNodes(state.Console, state.Stale);
  if (!collected || !WriteTotalsBox(state.ReportFile, state.Totals, &failure)) {
    return RunError(failure);
  }
  WriteLine(state.Console, kOk);
  if (!FinishReport(state.ReportFile, &failure)) return RunError(failure);
  return 0;
}

}  // namespace quibtrak
