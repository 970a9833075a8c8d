#include "report/report.h"

#include "common/messages.h"
#include "report/formatters.h"

namespace quibtrak {

CountedString FormatCallerRow(const CallerRecord& record) {
  char row[kCallerRowRoom];
  const size_t length = FormatCallerRowInto(record.data(), row);
  return CountedString(std::string_view(row, length));
}

namespace {

// Copies the operator's header file line by line when there is one, else
// writes the default header line; tells the console which.
void WriteHeaderBlock(TextChannel& console, const DriveMap& drives,
                      TextChannel& report) {
  HeaderReader header;
  if (!OpenHeaderReader(header, kHeaderName, drives)) {
    WriteStatus(console, kMessageDefaultHeader);
    WriteLine(report, kDefaultHeader);
    return;
  }
  WriteStatus(console, kMessageUsingHeader);
  while (!HeaderAtEnd(header)) {
    WriteLine(report, ReadHeaderLine(header).View());
  }
  CloseHeaderReader(header);
}

}  // namespace

void WriteReport(TextChannel& console, CallerStack& stack, const DriveMap& drives,
                 TextChannel& report) {
  CreateTextFile(report, kReportName, FileSite::kReport, drives);
  WriteHeaderBlock(console, drives, report);
  WriteLine(report, kColumnTitles);
  WriteLine(report, kRule);
  CallerRecord record;
  while (!IsEmpty(stack)) {
    Pop(stack, record);
    // Each row is formatted straight into the report's buffer.
    char* const row = ReserveLine(report, kCallerRowRoom);
    CommitLine(report, FormatCallerRowInto(record.data(), row));
  }
  // What is written so far stays in the report should the totals fail.
  FlushChannel(report);
}

void FinishReport(TextChannel& report) {
  WriteLine(report, kClosingLine);
  CloseChannel(report);
}

}  // namespace quibtrak
