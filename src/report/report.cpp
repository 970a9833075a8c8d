#include "report/report.h"

#include "report/formatters.h"

namespace quibtrak {

CountedString FormatCallerRow(const CallerRecord& record) {
  char row[kCallerRowRoom];
  const size_t length = FormatCallerRowInto(record.data(), row);
  return CountedString(std::string_view(row, length));
}

bool CreateReport(TextChannel& report, const DriveMap& drives, RunFailure* failure) {
  return CreateTextFile(report, kReportName, FileSite::kReport, drives, failure);
}

bool OpenHeaderFile(HeaderReader& header, const TextChannel& report,
                    const DriveMap& drives) {
  if (!OpenHeaderReader(header, kHeaderName, drives)) return false;
  if (HostIsSameFile(header.file, report.name.host_path.View())) EndHeader(header);
  return true;
}

bool CopyHeaderFile(HeaderReader& header, TextChannel& report, RunFailure* failure) {
  CountedString line;
  for (;;) {
    bool at_end = false;
    if (!HeaderAtEnd(header, &at_end, failure)) return false;
    if (at_end) break;
    if (!ReadHeaderLine(header, &line, failure) ||
        !WriteLine(report, line.View(), failure)) {
      return false;
    }
  }
  return CloseHeaderReader(header, failure);
}

bool WriteDefaultHeader(TextChannel& report, RunFailure* failure) {
  return WriteLine(report, kDefaultHeader, failure);
}

bool WriteCallerRows(CallerStack& stack, TextChannel& report, RunFailure* failure) {
  if (!WriteLine(report, kColumnTitles, failure) || !WriteLine(report, kRule, failure)) {
    return false;
  }
  CallerRecord record;
  while (!IsEmpty(stack)) {
    Pop(stack, record);
    // Each row is formatted straight into the report's buffer.
    char* row = nullptr;
    if (!ReserveLine(report, kCallerRowRoom, &row, failure) ||
        !CommitLine(report, FormatCallerRowInto(record.data(), row), failure)) {
      return false;
    }
  }
  return FlushChannel(report, failure);
}

bool WriteTotalsBox(TextChannel& report, const DailyTotals& totals, RunFailure* failure) {
  for (const CountedString& line : FormatTotalsBox(totals)) {
    if (!WriteLine(report, line.View(), failure)) return false;
  }
  return true;
}

bool FinishReport(TextChannel& report, RunFailure* failure) {
  return WriteLine(report, kClosingLine, failure) && CloseChannel(report, failure);
}

}  // namespace quibtrak
