#include "report/report.h"

#include "common/messages.h"
#include "report/formatters.h"

namespace quibtrak {

CountedString FormatCallerRow(const CallerFields& caller) {
  CountedString row;
  AppendMasked(row, CutToFive(caller.Baud));
  row.Append(" ");
  row.Append(FormatTwoDigits(caller.NodeNumber).View());
  row.Append(" ");
  AppendMasked(row, PadOrCut(caller.Handle, 15));
  row.Append(" ");
  AppendMasked(row, PadOrCut(caller.Location, 21));
  row.Append(" ");
  AppendMasked(row, SubString(caller.TimeOn, 1, 5));
  row.Append("-");
  AppendMasked(row, SubString(caller.TimeOff, 1, 5));
  row.Append(" ");
  row.Append(FormatActions(caller).View());
  row.Append(" ");
  row.Append(FormatSize(caller.Up).View());
  row.Append(" ");
  row.Append(FormatSize(caller.Down).View());
  return row;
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

void WriteReport(TextChannel& console, CallerList& stack, const DriveMap& drives,
                 TextChannel& report) {
  CreateTextFile(report, kReportName, FileSite::kReport, drives);
  WriteHeaderBlock(console, drives, report);
  WriteLine(report, kColumnTitles);
  WriteLine(report, kRule);
  CallerRecord record;
  while (!IsEmpty(stack)) {
    Pop(stack, record);
    WriteLine(report, FormatCallerRow(DecodeCallerRecord(record)).View());
  }
  // What is written so far stays in the report should the totals fail.
  FlushChannel(report);
}

void FinishReport(TextChannel& report) {
  WriteLine(report, kClosingLine);
  CloseChannel(report);
}

}  // namespace quibtrak
