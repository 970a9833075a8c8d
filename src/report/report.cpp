#include "report/report.h"

#include "host/host.h"
#include "replace/report_replace.h"
#include "report/formatters.h"

namespace quibtrak {

bool CreateReport(const FileContext& files, TextChannel& report, RunFailure* failure) {
  return report.Create(files, kReportName, FileSite::kReport, failure);
}

bool IsTrustedHeaderOwner(uint32_t owner, const FileOwner& bbs) {
  if (owner == 0 || (bbs.known && owner == bbs.uid)) return true;
  HostUserFacts running;
  if (HostDescribeUser(&running) && running.uid == owner) return true;
  HostFileInfo directory;
  return HostStat(".", StatOf::kName, &directory) && directory.has_owner &&
         directory.owner == owner;
}

HeaderChoice OpenHeaderFile(const FileContext& files, const FileOwner& bbs,
                            HeaderReader& header, const TextChannel& report,
                            HeaderSearch* search) {
  FileOwner owner;
  bool opened = false;
  if constexpr (kHostTellsOwners) {
    HostPath next(kHeaderName);
    if (search->started &&
        !NextNameIgnoringCase("", kHeaderName, search->after.View(), &next)) {
      return HeaderChoice::kNone;
    }
    opened = header.Open(files, next.View(), &owner);
    const std::string_view path = header.Name().host_path.View();
    if (!search->started) {
      // The other names follow the exact one from the first in byte order,
      // or the first found in its place.
      search->started = true;
      search->after = HeaderName(path == kHeaderName ? std::string_view() : path);
    } else {
      search->after = HeaderName(next.View());
    }
    HostFileInfo named;
    if (!opened && HostStat(path, StatOf::kName, &named) && !named.mine) {
      // A directory, a link not followed, a socket, or a file the user
      // running may not read: whose the name itself is.
      owner.known = true;
      owner.uid = named.owner;
    }
    if (owner.known && !IsTrustedHeaderOwner(owner.uid, bbs)) {
      if (opened) {
        RunFailure ignored;
        [[maybe_unused]] const bool closed = header.Close(&ignored);
      }
      search->passed = HeaderName(path);
      search->passed_owner = owner.uid;
      return HeaderChoice::kPassedOver;
    }
  } else {
    opened = header.Open(files, kHeaderName);
  }
  if (!opened) return HeaderChoice::kNone;
  if (IsTheReport(header.File(), report.Name().host_path.View())) header.ReadAsEmpty();
  return HeaderChoice::kOpened;
}

bool CopyHeaderFile(HeaderReader& header, TextChannel& report, RunFailure* failure) {
  CountedString line;
  for (;;) {
    bool at_end = false;
    // A false return means the read failed; the end of the file is told through at_end instead.
    if (!header.AtEnd(&at_end, failure)) return false;
    if (at_end) break;
    if (!header.ReadLine(&line, failure) || !report.WriteLine(line.View(), failure)) {
      return false;
    }
  }
  return header.Close(failure);
}

bool WriteDefaultHeader(TextChannel& report, RunFailure* failure) {
  return report.WriteLine(kDefaultHeader, failure);
}

bool WriteCallerRows(CallerRows& rows, TextChannel& report, RunFailure* failure) {
  if (!report.WriteLine(kColumnTitles, failure) || !report.WriteLine(kRule, failure)) {
    return false;
  }
#ifdef QUIBTRAK_HOST_DOS
  // The records popped off the stack, each formatted straight into the
  // report's buffer.
  CallerRecord record;
  while (!rows.IsEmpty()) {
    char* row = nullptr;
    if (!rows.Pop(record, failure) ||
        !report.ReserveLine(kCallerRowRoom, &row, failure) ||
        !report.CommitLine(FormatCallerRowInto(record.data(), row), failure)) {
      return false;
    }
  }
  return report.Flush(failure);
#else
  // Rows that the text collected before them leaves room for, with the
  // room a row is written into to spare at the last one, go out with that
  // text in one write; more are handed over straight from their store
  // after it.
  const uint64_t last_row_start = report.Pending() + rows.Length() - rows.LastRowLength();
  const bool collect = last_row_start + kCallerRowRoom <= kReportWriteBlock;
  if (!report.WriteFromStore(rows.Store(), 0, rows.Length(), collect, failure) ||
      !report.Flush(failure)) {
    return false;
  }
  rows.Release();
  return true;
#endif
}

bool WriteTotalsBox(TextChannel& report, const DailyTotals& totals, RunFailure* failure) {
  for (const CountedString& line : FormatTotalsBox(totals)) {
    if (!report.WriteLine(line.View(), failure)) return false;
  }
  return true;
}

bool FinishReport(TextChannel& report, RunFailure* failure) {
  return report.WriteLine(kClosingLine, failure) && report.Close(failure);
}

}  // namespace quibtrak
