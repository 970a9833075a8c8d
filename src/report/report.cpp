#include "report/report.h"

#include "common/report_replace.h"
#include "report/formatters.h"

namespace quibtrak {

bool CreateReport(const FileContext& files, TextChannel& report, RunFailure* failure) {
  return report.Create(files, kReportName, FileSite::kReport, failure);
}

bool OpenHeaderFile(const FileContext& files, HeaderReader& header,
                    const TextChannel& report) {
  if (!header.Open(files, kHeaderName)) return false;
  if (IsTheReport(header.File(), report.Name().host_path.View())) header.ReadAsEmpty();
  return true;
}

bool CopyHeaderFile(HeaderReader& header, TextChannel& report, RunFailure* failure) {
  CountedString line;
  for (;;) {
    bool at_end = false;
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
