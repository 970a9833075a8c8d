#include "run/run.h"

#include <initializer_list>
#include <string_view>

#include "bbsfiles/node_config.h"
#include "errors/error_numbers.h"
#include "errors/run_error.h"
#include "host/host.h"
#include "replace/report_replace.h"
#include "report/report.h"
#include "run/access_words.h"
#include "run/banner.h"
#include "run/messages.h"
#include "run/node_totals.h"

namespace quibtrak {

namespace {

using std::string_view_literals::operator""sv;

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

// Ends the run on `failure`: "Runtime error NNN at SSSS:OOOO." straight on
// standard output (continuing any console line left open), and "run error NNN
// at SSSS:OOOO: " with the reason on standard error. Returns the number, the
// exit status.
int RunError(const RunFailure& failure) {
  HostWriteStandardOutput(FormatRunErrorMessage(failure.number, failure.site).View());
  ErrorLine line("run error ");
  line.Append(FormatErrorNumber(failure.number).View());
  line.Append(" at ");
  line.Append(FormatErrorSite(failure.site).View());
  if (!failure.reason.Empty()) {
    line.Append(": ");
    line.Append(failure.reason.View());
  }
  WriteErrorLine(line.View());
  return failure.number;
}

// Writes "quibtrak: ", the texts of `parts` one after the other and a line
// end on standard error.
void WriteErrorLineOf(std::initializer_list<std::string_view> parts) {
  ErrorLine line("quibtrak: ");
  for (const std::string_view part : parts) line.Append(part);
  line.Push('\n');
  HostWriteStandardError(line.View());
}

// Warns on standard error that the count `text` (as typed) lists nobody:
// it is no number, or 0 or below. Standard output stays as it is.
void WarnCountListsNobody(std::string_view text, bool is_number) {
  WriteErrorLineOf({"count '"sv, text,
                    is_number ? "' is 0 or below: no callers listed"sv
                              : "' is not a number: no callers listed"sv});
}

// Warns on standard error that node `n`'s statistics are left out of the
// totals, as the console's stale-node notice says.
void WarnStaleNode(unsigned n) {
  const CountedString number = NumberToText(n);
  WriteErrorLineOf({"node "sv, number.View(), "'s statistics (bbs"sv, number.View(),
                    ".dat) are not dated today: left out of the totals"sv});
}

// After the report could not be created for want of access (005): when the
// report's owner and mode (or its directory's, when there is no report yet)
// refuse the user running, says so on standard error, naming the file or
// directory by its full host path, its owner and mode and the user as far
// as the host can tell, and the command that mends it: "chmod u+w" of one
// of the user's own, "chown" to the user of another's, "attrib -r" of a
// read-only one where the host tells no owners.
void ExplainReportRefused(const MappedPath& report) {
  const std::string_view path = report.host_path.View();
  const HostPath full = kHostNamesAreDos ? HostPath(path) : FullHostPath(path);
  HostFileInfo file;
  HostUserFacts running;
  const bool known = kHostTellsOwners && HostDescribeUser(&running);
  const AccessWords user = known ? UserWords(running) : AccessWords();
  const bool owners = kHostTellsOwners && known;
  if (HostStat(path, StatOf::kNameForWriting, &file)) {
    if (!file.read_only) return;
    const MendCommand mend = MendWriting(full.View(), file, known, running);
    const std::string_view mend_words = mend.Empty() ? ""sv : ": mend with "sv;
    if (owners && file.has_owner && file.owner == running.uid) {
      WriteErrorLineOf({full.View(), " is read-only ("sv, ModeWords(file.mode).View(),
                        ") to its owner, the user running ("sv, user.View(), ")"sv,
                        mend_words, mend.View()});
      return;
    }
    WriteErrorLineOf(
        {full.View(), " "sv, FileAccessWords(file, OwnerName(file).View()).View(),
         known ? ": the user running ("sv : ": it may not be replaced"sv, user.View(),
         known ? ") may not replace it"sv : ""sv, mend_words, mend.View()});
    return;
  }
  // No report yet: the directory it would be created in refuses it.
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != kHostSeparator) --cut;
  const std::string_view dir = cut > 1    ? Prefix(path, cut - 1)
                               : cut == 1 ? Prefix(path, 1)
                                          : "."sv;
  if (!HostStat(dir, StatOf::kNameForWriting, &file) || !file.read_only) return;
  const HostPath shown = kHostNamesAreDos ? HostPath(dir) : FullHostPath(dir);
  const MendCommand mend = MendWriting(shown.View(), file, known, running);
  const std::string_view mend_words = mend.Empty() ? ""sv : ": mend with "sv;
  if (owners && file.has_owner && file.owner == running.uid) {
    WriteErrorLineOf({"the directory "sv, shown.View(), " is read-only ("sv,
                      ModeWords(file.mode).View(), ") to its owner, the user running ("sv,
                      user.View(), "), who may not create "sv, Tail(path, cut),
                      " there"sv, mend_words, mend.View()});
    return;
  }
  WriteErrorLineOf({"the directory "sv, shown.View(), " "sv,
                    FileAccessWords(file, OwnerName(file).View()).View(),
                    ": the user running"sv, known ? " ("sv : ""sv, user.View(),
                    known ? ")"sv : ""sv, " may not create "sv, Tail(path, cut),
                    " there"sv, mend_words, mend.View()});
}

// After the node configuration was not found (002, 003): when SYSTEM ends in
// a blank, as cmd.exe's `set SYSTEM=C:\BBS\ && ...` leaves it, says so on
// standard error with the line that sets it without one.
void HintAtBlankInSystem(const CountedString& system) {
  std::string_view value = system.View();
  if (value.back() != ' ' && value.back() != '\t') return;
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
    value.remove_suffix(1);
  }
  WriteErrorLineOf({"SYSTEM ends in a blank (\""sv, system.View(),
                    "\"): set it without one, as in set \"SYSTEM="sv, value,
                    "\" (cmd.exe keeps a blank before &&)"sv});
}

// The value of the environment variable SYSTEM, cut to 255 characters.
CountedString SystemValue() {
  std::string_view value;
  if (!HostEnvironment("SYSTEM", &value)) return CountedString();
  return CountedString(value);
}

// Says on standard error that the header file `search` names was passed
// over for its owner, whom the run does not trust, naming both.
void WarnHeaderPassedOver(const HeaderSearch& search) {
  HostUserName name;
  AccessWords owner;
  if (HostNameOfUser(search.passed_owner, &name)) {
    owner.Append(name.View());
  } else {
    owner.Append("uid ");
    owner.AppendNumber(static_cast<long long>(search.passed_owner));
  }
  WriteErrorLineOf({"header "sv, search.passed.View(), " passed over: it belongs to "sv,
                    owner.View(),
                    ", not to the user running, root, the directory's owner or the "
                    "BBS's user"sv});
}

// Writes the report's header into state.ReportFile: the operator's header
// file when one of a trusted owner's opens (M5 first), else the default
// header line (M6 first); each passed over is named on standard error.
// Returns false on a failure, told in `*failure`.
bool WriteHeader(RunState& state, RunFailure* failure) {
  HeaderSearch search;
  for (;;) {
    const HeaderChoice choice = OpenHeaderFile(state.Files, state.ConfigOwner,
                                               state.Header, state.ReportFile, &search);
    if (choice == HeaderChoice::kOpened) {
      WriteStatus(state.Console, kMessageUsingHeader);
      return CopyHeaderFile(state.Header, state.ReportFile, failure);
    }
    if (choice == HeaderChoice::kNone) break;
    if constexpr (kHostTellsOwners) WarnHeaderPassedOver(search);
  }
  WriteStatus(state.Console, kMessageDefaultHeader);
  return WriteDefaultHeader(state.ReportFile, failure);
}

// Sets state.TodayStamp from the host's date and adds the statistics of each
// of the state.NodeCount nodes dated today into state.Totals; each other node
// is named on the console (on M7's line) and on standard error as it is
// read. Returns false on a failure, told in `*failure`.
bool CollectTotals(RunState& state, RunFailure* failure) {
  state.TodayStamp = MakeTodayStamp(HostLocalDate());
  for (unsigned n = 1; n <= state.NodeCount; ++n) {
    bool current = false;
    if (!CollectNodeStats(state.Files, state.DataPath, n, state.TodayStamp, &state.Totals,
                          &current, failure)) {
      return false;
    }
    if (!current) {
      state.Console.WriteText(StaleNodeNotice(n).View());
      WarnStaleNode(n);
    }
  }
  return true;
}

}  // namespace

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
  const CountedString count_text(CStringView(argv[2]));
  const bool count_is_number = ParseNumber(count_text, &state.NumberOfCallers);
  state.Files = FileContext(ReadDriveMap());
  RunFailure failure;
  if (!ReadNodeConfig(state.Files, system, CountedString(CStringView(argv[1])),
                      &state.DataPath, &state.NodeCount, &failure, &state.ConfigOwner)) {
    const int status = RunError(failure);
    if (failure.number == kErrorFileNotFound || failure.number == kErrorPathNotFound) {
      HintAtBlankInSystem(system);
    }
    return status;
  }
  RecordFile log;
  if (!OpenCallerLog(state.Files, state.DataPath, log, &failure)) {
    WriteStatus(state.Console, kMessageNoCallerLog);
    ErrorLine why(failure.number == kErrorAccessDenied
                      ? "caller log may not be read (it is opened for reading and "
                        "writing, as DOS opens it): "
                      : "caller log not found: ");
    why.Append(failure.reason.View());
    WriteErrorLine(why.View());
    return kExitHandledFailure;
  }
  // The node configuration's owner is the BBS's own user: a report of theirs
  // keeps its owner and mode, as a header of theirs is shown.
  state.Files.TrustAsBbsUser(state.ConfigOwner);
  WriteStatus(state.Console, kMessageGettingCallers);
  // The rows are made before the report exists, from the log's blocks.
  if (!LoadCallerRows(log, state.NumberOfCallers, state.Rows, &failure)) {
    return RunError(failure);
  }
  // A count that lists nobody (a caller log that is a pipe is read whole for
  // a count of 0) is told to a log that standard output does not reach.
  if ((!count_is_number || state.NumberOfCallers <= 0) && state.Rows.IsEmpty()) {
    WarnCountListsNobody(count_text.View(), count_is_number);
  }
  if (!CreateReport(state.Files, state.ReportFile, &failure)) {
    const int status = RunError(failure);
    if (failure.number == kErrorAccessDenied) {
      ExplainReportRefused(state.ReportFile.Name());
    }
    return status;
  }
  if (!WriteHeader(state, &failure) ||
      !WriteCallerRows(state.Rows, state.ReportFile, &failure)) {
    return RunError(failure);
  }
  WriteStatusText(state.Console, kMessageCollectingStats);
  if (!CollectTotals(state, &failure)) return RunError(failure);
  if (!WriteTotalsBox(state.ReportFile, state.Totals, &failure)) return RunError(failure);
  state.Console.WriteLine(kOk);
  if (!FinishReport(state.ReportFile, &failure)) return RunError(failure);
  return 0;
}

}  // namespace quibtrak
