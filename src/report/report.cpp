#include "report/report.h"

#include "report/formatters.h"

namespace quibtrak {

CountedString FormatCallerRow(const CallerRecord& record) {
  char row[kCallerRowRoom];
  const size_t length = FormatCallerRowInto(record.data(), row);
  return CountedString(std::string_view(row, length));
}

namespace {

// Copies the operator's header file line by line when there is one, else
// writes the default header line.
bool WriteHeaderBlock(const DriveMap& drives, TextChannel& report, HeaderUse* header,
                      RunFailure* failure) {
  HeaderReader reader;
  if (!OpenHeaderReader(reader, kHeaderName, drives)) {
    *header = HeaderUse::kDefaultHeader;
    return WriteLine(report, kDefaultHeader, failure);
  }
  *header = HeaderUse::kOperatorHeader;
  // A header that is the report itself (a link to it) holds the earlier
  // report: it reads as it would have had the report been emptied first.
  if (HostIsSameFile(reader.file, report.name.host_path.View())) EndHeader(reader);
  CountedString line;
  for (;;) {
    bool at_end = false;
    if (!HeaderAtEnd(reader, &at_end, failure)) return false;
    if (at_end) break;
    if (!ReadHeaderLine(reader, &line, failure) ||
        !WriteLine(report, line.View(), failure)) {
      return false;
    }
  }
  return CloseHeaderReader(reader, failure);
}

}  // namespace

bool WriteReport(CallerStack& stack, const DriveMap& drives, TextChannel& report,
                 HeaderUse* header, RunFailure* failure) {
  *header = HeaderUse::kNotReached;
  if (!CreateTextFile(report, kReportName, FileSite::kReport, drives, failure) ||
      !WriteHeaderBlock(drives, report, header, failure) ||
      !WriteLine(report, kColumnTitles, failure) || !WriteLine(report, kRule, failure)) {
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
  // What is written so far stays in the report should the totals fail.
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
