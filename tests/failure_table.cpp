#include "tests/failure_table.h"

#include <algorithm>

namespace quibtrak::test::failure_table {

namespace {

using expect::kClosing;
using expect::kCollecting;
using expect::kDefaultHeader;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kNoLog;
using expect::kNoSystem;
using expect::kStatsDone;
using expect::kSyntax;
using expect::kTitles;

// The rows of Callers(), the last first.
const std::string kRows =
    "28800 01 Caller1         Here                  10:00-10:05 (------)   -     -  \r\n"
    "28800 01 Caller0         Here                  10:00-10:05 (------)   -     -  \r\n";

// The report of a whole run that lists rows, node 1 counted with its one
// call today.
std::string Whole(const std::string& rows) {
  // With rows empty this is the report of a run that lists nobody: titles, box and closing are
  // still there, and the totals stay the same because they come from the statistics and not from
  // the listed callers.
  return kDefaultHeader + kTitles + rows +
         expect::TotalsBox("0", "0", "1", "0", "0", "0") + kClosing;
}

// The report a run leaves when it fails at the statistics: the header, the
// titles and the rows, no box.
const std::string kBegun = kDefaultHeader + kTitles + kRows;

// The console of a whole run without a header file.
const std::string kDone = kGetting + kDefaultHeaderNote + kStatsDone;

// The console of a run that ends at node 1's statistics with error number.
std::string AtTheStatistics(const std::string& number) {
  // The number is text because the console shows three digits, as in "002". A missing and a
  // read-only statistics file fail at the same address and differ only in this number.
  return kGetting + kDefaultHeaderNote + kCollecting + "Runtime error " + number +
         " at 1200:0010.\r\n";
}

// The standard error of a wrong argument count.
ErrorLines WrongCount(const std::string& given) {
  // The program name is not counted: an empty argument list gives "0", and 1 10 x gives "3".
  return {"quibtrak: wrong number of arguments (" + given +
          " given); syntax: quibtrak NODE NUMBER-OF-CALLERS"};
}

// The standard error of a count that lists nobody.
ErrorLines NoCallers(const std::string& count, const std::string& why) {
  // The count is quoted as it was typed, so an empty one appears as count ''. With "-5" and "is 0
  // or below" the line reads: quibtrak: count '-5' is 0 or below: no callers listed.
  return {"quibtrak: count '" + count + "' " + why + ": no callers listed"};
}

// The hosts of a row whose POSIX bytes the run in process shows
// (src/run/run_test.cpp: the core's own checks and warnings, a missing
// file): the Windows and DOS programs, which write their own console and
// standard error (CR LF), split their own command lines and have the
// system's own words and names.
const std::vector<Host> kBuildsOfTheirOwn = {Host::kWindows, Host::kDos};

// The table's rows: what a real host's program writes, each row on the hosts
// that need it. A row runs on POSIX only where the real file system decides
// (a file of mode 0444 refused to a run as nobody, as DOS refuses it); the
// POSIX bytes of every other failure are the in-process rows'.
std::vector<Row> MakeRows() {
  const std::string refused = "quibtrak: run error 005 at 2000:0070: ";
  return {
      {.name = "no arguments",
       .args = {},
       .status = 1,
       .console = kSyntax,
       .error = WrongCount("0"),
       .hosts = kBuildsOfTheirOwn},
      {.name = "three arguments",
       .args = {"1", "10", "x"},
       .status = 1,
       .console = kSyntax,
       .error = WrongCount("3"),
       .hosts = kBuildsOfTheirOwn},
      {.name = "SYSTEM unset",
       .layout = {.system = ""},
       .status = 1,
       .console = kNoSystem,
       .error = {"quibtrak: SYSTEM not set: it names the BBS's home directory, e.g. "
                 "C:\\BBS\\"},
       .hosts = kBuildsOfTheirOwn},
      {.name = "no configuration",
       .layout = {.config = false},
       .status = 2,
       .console = "Runtime error 002 at 1000:0010.\r\n",
       .windows_error = ErrorLines{"quibtrak: run error 002 at 1000:0010: "
                                   "DIR\\BBS\\\\Config.1 (DIR\\BBS\\Config.1): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: run error 002 at 1000:0010: "
                               "DIR\\BBS\\\\Config.1: File not found"},
       .hosts = kBuildsOfTheirOwn},
      {.name = "no BBS home",
       .layout = {.system = "NOBBS/"},
       .status = 3,
       .console = "Runtime error 003 at 1000:0010.\r\n",
       .windows_error = ErrorLines{"quibtrak: run error 003 at 1000:0010: "
                                   "DIR\\NOBBS\\\\Config.1 (DIR\\NOBBS\\Config.1): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: run error 003 at 1000:0010: "
                               "DIR\\NOBBS\\\\Config.1: Path not found"},
       .hosts = kBuildsOfTheirOwn},
      // cmd.exe's "set SYSTEM=C:\BBS\ && ..." keeps the blank before "&&":
      // the run error, then a hint at the blank. DOSBox's SET drops a blank
      // at the end of the value, so DOS never sees one there.
      {.name = "SYSTEM ending in a blank",
       .layout = {.system = "BBS/ "},
       .status = 3,
       .console = "Runtime error 003 at 1000:0010.\r\n",
       .windows_error =
           ErrorLines{
               "quibtrak: run error 003 at 1000:0010: DIR\\BBS\\ \\Config.1 "
               "(DIR\\BBS\\ \\Config.1): " +
                   kSystemWords,
               "quibtrak: SYSTEM ends in a blank (\"DIR\\BBS\\ \"): set it without "
               "one, as in set \"SYSTEM=DIR\\BBS\\\" (cmd.exe keeps a blank before "
               "&&)"},
       .hosts = {Host::kWindows}},
      {.name = "no caller log",
       .layout = {.log = false},
       .status = 1,
       .console = kNoLog,
       .windows_error = ErrorLines{"quibtrak: caller log not found: "
                                   "DIR\\BBS\\DATA\\lastcall.dat "
                                   "(DIR\\BBS\\DATA\\lastcall.dat): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: caller log not found: "
                               "DIR\\BBS\\DATA\\lastcall.dat: File not found"},
       .hosts = kBuildsOfTheirOwn},
      {.name = "no data directory",
       .layout = {.data_dir = "NODATA/"},
       .status = 1,
       .console = kNoLog,
       .windows_error = ErrorLines{"quibtrak: caller log not found: "
                                   "DIR\\NODATA\\lastcall.dat "
                                   "(DIR\\NODATA\\lastcall.dat): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: caller log not found: "
                               "DIR\\NODATA\\lastcall.dat: Path not found"},
       .hosts = kBuildsOfTheirOwn},
      // The fault program's Windows table holds the read-only mark on it.
      {.name = "a read-only configuration",
       .layout = {.read_only = {"BBS/Config.1"}},
       .status = 5,
       .console = "Runtime error 005 at 1000:0010.\r\n",
       .error = {"quibtrak: run error 005 at 1000:0010: DIR/BBS/Config.1: Permission "
                 "denied"},
       .dos_error = ErrorLines{"quibtrak: run error 005 at 1000:0010: "
                               "DIR\\BBS\\\\Config.1: Access denied"},
       .hosts = {Host::kPosix, Host::kDos}},
      // The caller log is opened for reading and writing, as DOS opens it:
      // a read-only one gives M3 (status 1), and standard error says it may
      // not be read, not that it is missing.
      {.name = "a read-only caller log",
       .layout = {.read_only = {"BBS/DATA/lastcall.dat"}},
       .status = 1,
       .console = kNoLog,
       .posix_error = ErrorLines{"quibtrak: caller log may not be read (it is opened for "
                                 "reading and writing, as DOS opens it): "
                                 "DIR/BBS/DATA/lastcall.dat: Permission denied"},
       .windows_error = ErrorLines{"quibtrak: caller log may not be read (it is opened "
                                   "for reading and writing, as DOS opens it): "
                                   "DIR\\BBS\\DATA\\lastcall.dat "
                                   "(DIR\\BBS\\DATA\\lastcall.dat): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: caller log may not be read (it is opened for "
                               "reading and writing, as DOS opens it): "
                               "DIR\\BBS\\DATA\\lastcall.dat: Access denied"}},
      {.name = "no statistics",
       .layout = {.stats = StatsFile::kNone},
       .status = 2,
       .console = AtTheStatistics("002"),
       .windows_error = ErrorLines{"quibtrak: run error 002 at 1200:0010: "
                                   "DIR\\BBS\\DATA\\bbs1.dat "
                                   "(DIR\\BBS\\DATA\\bbs1.dat): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: run error 002 at 1200:0010: "
                               "DIR\\BBS\\DATA\\bbs1.dat: File not found"},
       .report = kBegun,
       .hosts = kBuildsOfTheirOwn},
      // Refused read-write access as DOS refuses it, even where the run
      // could override the mode (Wine as root).
      {.name = "read-only statistics",
       .layout = {.read_only = {"BBS/DATA/bbs1.dat"}},
       .status = 5,
       .console = AtTheStatistics("005"),
       .posix_error = ErrorLines{"quibtrak: run error 005 at 1200:0010: "
                                 "DIR/BBS/DATA/bbs1.dat: Permission denied"},
       .windows_error = ErrorLines{"quibtrak: run error 005 at 1200:0010: "
                                   "DIR\\BBS\\DATA\\bbs1.dat "
                                   "(DIR\\BBS\\DATA\\bbs1.dat): " +
                                   kSystemWords},
       .dos_error = ErrorLines{"quibtrak: run error 005 at 1200:0010: "
                               "DIR\\BBS\\DATA\\bbs1.dat: Access denied"},
       .report = kBegun},
      // Refused at the report's create, before it is touched: the run
      // error's line, and one more that says why. DOS and Windows tell the
      // read-only mark; POSIX the owner and mode (the run is nobody's).
      {.name = "a read-only report",
       .layout = {.earlier_report = "earlier report", .read_only = {"RUN/quibtrak.pcb"}},
       .status = 5,
       .console = kGetting + "Runtime error 005 at 2000:0070.\r\n",
       .posix_error =
           ErrorLines{refused + "DIR/RUN/quibtrak.pcb: Permission denied",
                      "quibtrak: DIR/RUN/quibtrak.pcb belongs to root (mode 0444): the "
                      "user running (uid 65534, nobody) may not replace it: mend with "
                      "chown nobody DIR/RUN/quibtrak.pcb"},
       .windows_error =
           ErrorLines{refused + "DIR\\RUN\\quibtrak.pcb: " + kSystemWords,
                      "quibtrak: DIR\\RUN\\quibtrak.pcb is read-only: it may not be "
                      "replaced: mend with attrib -r DIR\\RUN\\quibtrak.pcb"},
       .dos_error = ErrorLines{refused + "quibtrak.pcb: Access denied",
                               "quibtrak: quibtrak.pcb is read-only: it may not be "
                               "replaced: mend with attrib -r quibtrak.pcb"},
       .report = "earlier report"},
      {.name = "a whole run",
       .status = 0,
       .console = kDone,
       .report = Whole(kRows),
       .hosts = kBuildsOfTheirOwn},
      // Warnings: the run goes on, the console as it was.
      {.name = "a stale node",
       .layout = {.stats = StatsFile::kStale},
       .status = 0,
       .console =
           kGetting + kDefaultHeaderNote + kCollecting + "Node#1 not up-to-date...Ok\r\n",
       .error = {"quibtrak: node 1's statistics (bbs1.dat) are not dated today: left "
                 "out of the totals"},
       .report = kDefaultHeader + kTitles + kRows + expect::ZeroBox() + kClosing,
       .hosts = kBuildsOfTheirOwn},
      {.name = "a count that is not a number",
       .args = {"1", "ten"},
       .status = 0,
       .console = kDone,
       .error = NoCallers("ten", "is not a number"),
       .report = Whole(""),
       .hosts = kBuildsOfTheirOwn},
      // A DOS command line has no way to give an empty argument: quotes are
      // ordinary characters there.
      {.name = "an empty count",
       .args = {"1", ""},
       .status = 0,
       .console = kDone,
       .error = NoCallers("", "is not a number"),
       .report = Whole(""),
       .hosts = {Host::kWindows}},
      {.name = "a count of 0",
       .args = {"1", "0"},
       .status = 0,
       .console = kDone,
       .error = NoCallers("0", "is 0 or below"),
       .report = Whole(""),
       .hosts = kBuildsOfTheirOwn},
      {.name = "a negative count",
       .args = {"1", "-5"},
       .status = 0,
       .console = kDone,
       .error = NoCallers("-5", "is 0 or below"),
       .report = Whole(""),
       .hosts = kBuildsOfTheirOwn},
      // Seeking back from the end by 30,000,000 records of 170 bytes would
      // need a position beyond 32 bits: nothing is sought.
      {.name = "a negative count beyond 32-bit positions",
       .args = {"1", "-30000000"},
       .status = 0,
       .console = kDone,
       .error = NoCallers("-30000000", "is 0 or below"),
       .report = Whole(""),
       .hosts = kBuildsOfTheirOwn},
  };
}

// text with every DIR replaced by dir.
std::string WithDir(std::string text, const std::string& dir) {
  // The search resumes behind the inserted text, so a directory whose own name contains DIR, such
  // as /tmp/DIR1, is not expanded again and the loop ends. The match is case-sensitive, which
  // leaves the word "directory" alone.
  for (size_t at = text.find("DIR"); at != std::string::npos;
       at = text.find("DIR", at + dir.size())) {
    text.replace(at, 3, dir);
  }
  return text;
}

// text cut after each line feed.
std::vector<std::string> LinesOf(const std::string& text) {
  // The line feeds stay in the pieces, so a wrong or missing line end shows up as a difference.
  // Empty text gives no lines at all.
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // Without a further line feed, find gives npos and the minimum falls back to the last
    // character, so the rest becomes the last piece. For "a\nb" the ends are 2 and 3, giving "a\n"
    // and "b". The subtraction cannot wrap, as the loop runs only while at is below the size.
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// True when line is expected, kSystemWords in it standing for any text
// without a line end that is not empty.
bool LineMatches(const std::string& line, const std::string& expected) {
  // Only the first kSystemWords in a line is treated as the placeholder; a second would be
  // compared literally as part of the text after it.
  const size_t words = expected.find(kSystemWords);
  if (words == std::string::npos) return line == expected;
  const std::string before = expected.substr(0, words);
  const std::string after = expected.substr(words + kSystemWords.size());
  // This rejects an empty wording and keeps the start and the end from overlapping. It must come
  // before the substr below, whose length would otherwise wrap around: with 30 characters before
  // and 2 after, a line needs at least 33.
  if (line.size() <= before.size() + after.size()) return false;
  const std::string between =
      line.substr(before.size(), line.size() - before.size() - after.size());
  // A carriage return is refused in the free part because it could hide a wrong line end: if "\n"
  // is expected and "\r\n" arrives, the "\r" lands in between and the line fails.
  return line.starts_with(before) && line.ends_with(after) &&
         between.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

const std::vector<Row>& Rows() {
  // Built on the first call and kept until the program ends, so references to the rows stay valid.
  // The rows copy file-level strings such as kBegun, so the first call has to come after those are
  // initialized.
  static const std::vector<Row> rows = MakeRows();
  return rows;
}

// Gives copies in table order. A row is dropped when its hosts do not name this one, as the empty
// count is for DOS.
std::vector<Row> RowsOn(Host host) {
  std::vector<Row> on;
  for (const Row& row : Rows()) {
    if (std::find(row.hosts.begin(), row.hosts.end(), host) != row.hosts.end()) {
      on.push_back(row);
    }
  }
  return on;
}

// The two differ only in the handle, which makes their order visible: the log holds Caller0 first,
// and the report rows in kRows list Caller1 first. A change here needs the same change in kRows.
std::vector<CallerFields> Callers() {
  return {Caller(1, "Caller0", "Here", "10:00", "10:05", "28800", "", 0, 0),
          Caller(1, "Caller1", "Here", "10:00", "10:05", "28800", "", 0, 0)};
}

// Writes only the files. The system, data_dir and read_only fields of layout are not looked at
// here, so the caller has to apply them, the read-only marks after this call since the files are
// written here. The log and statistics go to BBS/DATA whatever data_dir_name says; a name that
// points elsewhere makes the configured data directory a missing one.
void LayOut(const Layout& layout, const std::string& dir,
            const std::string& data_dir_name, const std::string& today) {
  // The directories are made even when their files are left out, so that a missing statistics file
  // fails as a missing file (002) and not as a missing path (003).
  for (const char* sub : {"/BBS/DATA/", "/RUN/"}) MakeParents(dir + sub);
  if (layout.config) WriteFile(dir + "/BBS/Config.1", ConfigBytes(data_dir_name, 1));
  if (layout.log) WriteFile(dir + "/BBS/DATA/lastcall.dat", LogBytes(Callers()));
  if (layout.stats != StatsFile::kNone) {
    // A stale file gets a fixed old date; today has to come in the same form, for example
    // "01-01-80".
    const std::string date = layout.stats == StatsFile::kToday ? today : "01-01-80";
    // The 1 is the single call that Whole expects in the totals box. The stale file holds it too,
    // so the zero box in that row shows that the node was really left out.
    WriteFile(dir + "/BBS/DATA/bbs1.dat", StatsBytes(Stats(date, 1, 0, 0, 0, 0, 0)));
  }
  // An empty text means that there is no earlier report, so a row cannot ask for an existing empty
  // one.
  if (!layout.earlier_report.empty()) {
    WriteFile(dir + "/RUN/quibtrak.pcb", layout.earlier_report);
  }
}

// Each line, the last included, gets line_end. The rows use the separators of their host behind
// DIR, so dir should be spelled the same way: C:\T turns DIR\BBS\\Config.1 into
// C:\T\BBS\\Config.1. Any kSystemWords is left in place, so the result is meant for ErrorMatches
// and not for a plain comparison.
std::string ExpectedError(const Row& row, Host host, const std::string& line_end,
                          const std::string& dir) {
  const std::optional<ErrorLines>& own = host == Host::kPosix     ? row.posix_error
                                         : host == Host::kWindows ? row.windows_error
                                                                  : row.dos_error;
  std::string text;
  // The host's own text is used whenever it is set, even if it has no lines; only an unset one
  // falls back to the error shared by the hosts.
  for (const std::string& line : own ? *own : row.error) {
    text += WithDir(line, dir) + line_end;
  }
  return text;
}

// Compares line by line in order, so the placeholder in one line cannot swallow text from the
// next.
bool ErrorMatches(const std::string& err, const std::string& expected) {
  const std::vector<std::string> got = LinesOf(err);
  const std::vector<std::string> want = LinesOf(expected);
  // An extra or missing line is a mismatch in itself, and equal counts keep the index below valid
  // for both lists. When no error is expected, only empty output matches.
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    if (!LineMatches(got[i], want[i])) return false;
  }
  return true;
}

void CheckRun(const Row& row, const RunResult& run, const std::string& error,
              const Installation& bbs) {
  EXPECT_EQ(run.exit_status, row.status) << row.name << ": " << run.err;
  EXPECT_EQ(AfterBanner(run.out), row.console) << row.name;
  EXPECT_TRUE(ErrorMatches(run.err, error)) << row.name << ": standard error\n"
                                            << run.err << "expected\n"
                                            << error;
  EXPECT_EQ(bbs.HasReport(), row.report.has_value()) << row.name;
  if (row.report && bbs.HasReport()) {
    EXPECT_EQ(bbs.Report(), *row.report) << row.name;
  }
}

}  // namespace quibtrak::test::failure_table
