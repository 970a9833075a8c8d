#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "report/formatters.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WorkingDirectory;
using test::WriteFile;

// Bob, on node 1, 2,048,000 bytes down.
CallerFields Bob() {
  return test::Caller(1, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400", "ds", 0,
                      2048000);
}

// The caller record holding fields.
CallerRecord Record(const CallerFields& fields) {
  CallerRecord record{};
  EncodeCallerRecord(fields, record);
  return record;
}

// The report row FormatCallerRowInto writes for `record`.
std::string RowOf(const CallerRecord& record) {
  char room[kCallerRowRoom];
  // The row is formatted while the arguments are evaluated, so the buffer is filled before the
  // string is built from it.
  return std::string(room, FormatCallerRowInto(record.data(), room));
}

// The padding brings "Bob" to 15 characters and "Somewhere, XX", which has 13, to 21.
const std::string kBobRow = "14400 01 Bob" + std::string(12, ' ') + " Somewhere, XX" +
                            std::string(8, ' ') + " 20:01-20:15 (d---s-)   -   2.0mb";

TEST(FormatCallerRowTest, ColumnsLineUp) {
  EXPECT_EQ(RowOf(Record(Bob())), kBobRow);

  CallerFields full = Bob();
  full.Handle = CountedString("A handle too long to fit");
  full.Location = CountedString("A location far too long for its column");
  full.Up = 654321;
  full.Down = 12345678;
  EXPECT_EQ(RowOf(Record(full)),
            "14400 01 A handle too lo A location far too lo 20:01-20:15 "
            "(d---s-) 654kb  12mb");
  // The columns take 5 + 2 + 15 + 21 + 11 + 8 + 5 + 5 = 72 characters and the separators seven.
  EXPECT_EQ(RowOf(Record(full)).size(), 79u);

  CallerFields slow = Bob();
  slow.Baud = CountedString("2400");
  // A short baud is not padded, so the whole rest of the row moves one place left.
  EXPECT_EQ(RowOf(Record(slow)), "2400" + kBobRow.substr(5));

  CallerFields fast = Bob();
  fast.Baud = CountedString("115200");
  fast.NodeNumber = 100;
  // Offset 8 is the separator after a two-digit node, so everything behind the three-digit node is
  // the same, one place further right.
  EXPECT_EQ(RowOf(Record(fast)), "11520 100" + kBobRow.substr(8));
}

// In "@X1Fred@home" the first "@" begins the colour code "@X1F" and is masked; the second has no
// closing "@" and stays. The four-character TimeOn is not padded, so "-" follows it directly.
TEST(FormatCallerRowTest, CallersTextsCarryNoDisplayCode) {
  CallerFields c = Bob();
  c.Baud = CountedString("@X0F1");
  c.Handle = CountedString("@CLS@");
  c.Location = CountedString("@X1Fred@home");
  c.TimeOn = CountedString("@X4F");
  c.TimeOff = CountedString("@BYE@");
  EXPECT_EQ(RowOf(Record(c)), "?X0F1 01 ?CLS@" + std::string(10, ' ') + " ?X1Fred@home" +
                                  std::string(9, ' ') +
                                  " ?X4F-?BYE@ (d---s-)   -   2.0mb");
}

// What writing a report left behind.
struct ReportRun {
  std::string written_before_finish;  // what the report held before its closing line
  std::string report;
  bool operator_header = false;  // whether the operator's header file opened
};

// Writes the report in dir as a run does, with callers pushed in order (the
// last one on top): created, the header block (the header file's lines when
// it opens, else the default header line), the titles, the rule and the
// rows, then the closing line.
ReportRun RunReport(const ScratchDir& dir, const std::vector<CallerFields>& callers) {
  WorkingDirectory cwd(dir.path());
  CallerList stack;
  RunFailure failure;
  for (const CallerFields& c : callers) {
    const std::string bytes = test::CallerBytes(c);
    CallerRecord record{};
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(bytes[i]);
    EXPECT_TRUE(stack.Push(record, &failure)) << failure;
  }
  ReportRun run;
  TextChannel report;
  EXPECT_TRUE(CreateReport(test::HostFiles(), report, &failure)) << failure;
  HeaderReader header;
  HeaderSearch search;
  run.operator_header = OpenHeaderFile(test::HostFiles(), FileOwner(), header, report,
                                       &search) == HeaderChoice::kOpened;
  if (run.operator_header) {
    EXPECT_TRUE(CopyHeaderFile(header, report, &failure)) << failure;
  } else {
    EXPECT_TRUE(WriteDefaultHeader(report, &failure)) << failure;
  }
  CallerRows rows;
  EXPECT_TRUE(FormatStackedRows(stack, rows, &failure)) << failure;
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_TRUE(WriteCallerRows(rows, report, &failure)) << failure;
  EXPECT_TRUE(rows.IsEmpty());
  run.written_before_finish = test::WrittenSoFar(report.File());
  EXPECT_TRUE(FinishReport(report, &failure)) << failure;
  run.report = ReadFile(dir.Path("quibtrak.pcb"));
  return run;
}

struct HeaderCase {
  const char* file;      // the header file's name on disk, or null for none
  std::string bytes;     // its content
  std::string lines;     // what the report begins with
  bool operator_header;  // whether the header file opens
};

// A header that opens replaces the default line even when it is empty. Its name is found whatever
// the case of its letters, the byte 0x1A ends its text so that "junk" is not copied, and a last
// line without an end gets "\r\n" in the report.
TEST(WriteReportTest, HeaderTitlesRowsLastCallerFirstAndClosingLine) {
  const std::string default_header = std::string(kDefaultHeader) + "\r\n";
  const HeaderCase cases[] = {
      {nullptr, "", default_header, false},
      {"quibtrak.hdr", "@X0FWelcome\r\n\r\nto the board",
       "@X0FWelcome\r\n\r\nto the board\r\n", true},
      {"QuibTrak.Hdr", std::string("Top\r\n\x1A") + "junk", "Top\r\n", true},
      {"quibtrak.hdr", "", "", true},
  };
  CallerFields older = Bob();
  older.Handle = CountedString("Alice");
  CallerFields newer = Bob();
  // Offset 24 of kBobRow is the separator after the handle column (9 + 15), so only the handle
  // differs.
  const std::string alice_row =
      "14400 01 Alice" + std::string(10, ' ') + kBobRow.substr(24);
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.file == nullptr ? "no header" : c.file);
    ScratchDir scratch;
    if (c.file != nullptr) WriteFile(scratch.Path(c.file), c.bytes);
    const ReportRun run = RunReport(scratch, {older, newer});

    // Bob is pushed after Alice and therefore popped first.
    const std::string rows = c.lines + std::string(kColumnTitles) + "\r\n" +
                             std::string(kRule) + "\r\n" + kBobRow + "\r\n" + alice_row +
                             "\r\n";
    EXPECT_EQ(run.written_before_finish, rows);
    EXPECT_EQ(run.report, rows + "\x01\r\n");
    EXPECT_EQ(run.operator_header, c.operator_header);
  }
}

TEST(WriteReportTest, AReportThatCannotBeCreatedIsAFailure) {
  ScratchDir scratch;
  // A directory of that name keeps the file from being created, and the reason must name the
  // report.
  scratch.MakeDir("quibtrak.pcb");  // a directory where the report goes
  WorkingDirectory cwd(scratch.path());
  TextChannel report;
  RunFailure failure;
  EXPECT_FALSE(CreateReport(test::HostFiles(), report, &failure));
  EXPECT_EQ(failure.number, 5);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "2000:0070");
  EXPECT_NE(failure.reason.View().find("quibtrak.pcb"), std::string_view::npos)
      << failure;
}

// With an empty stack the row loop never runs, but the titles and the rule are written before it.
TEST(WriteReportTest, NoCallersStillGivesTitlesAndRule) {
  ScratchDir scratch;
  EXPECT_EQ(RunReport(scratch, {}).report, std::string(kDefaultHeader) + "\r\n" +
                                               std::string(kColumnTitles) + "\r\n" +
                                               std::string(kRule) + "\r\n\x01\r\n");
}

}  // namespace
}  // namespace quibtrak
