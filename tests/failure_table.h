// The failures and warnings of a run, written once for every real host: each
// row lays out a small installation, runs the program with its arguments and
// says what the console, standard error, exit status and report must be.
// The Linux suite (run_e2e_test.cpp, natively and under qemu), the Windows
// suite under Wine (windows_e2e_test.cpp) and the DOS suite under DOSBox
// (dos_e2e_test.cpp) each run the rows of their host, then rows of their
// own for what only that host has. How the run answers each failure is
// shown in process (src/run/run_test.cpp); a row here is only for what a
// real host's program writes: the system's own words and names, a real
// file's read-only mode refused, and for the core's own checks the Windows
// and DOS programs' console, standard error and command line.
#ifndef QUIBTRAK_TESTS_FAILURE_TABLE_H_
#define QUIBTRAK_TESTS_FAILURE_TABLE_H_

#include <optional>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace quibtrak::test::failure_table {

// The real hosts a row runs on.
enum class Host { kPosix, kWindows, kDos };

// Node 1's statistics file in an installation.
enum class StatsFile {
  kToday,  // dated the day of the run
  kStale,  // dated 01-01-80
  kNone,   // not there
};

// How an installation is laid out below its directory (DIR): the BBS home
// DIR/BBS/ with its data directory DIR/BBS/DATA/, and DIR/RUN/, where the
// program runs. Directories are named relative to DIR ("BBS/"); each host
// names them to the program in its own way (a host path, D:\..., C:\T<n>\).
struct Layout {
  bool config = true;  // BBS/Config.1: one node, its data directory data_dir
  bool log = true;     // BBS/DATA/lastcall.dat: the two callers of Callers()
  StatsFile stats = StatsFile::kToday;      // BBS/DATA/bbs1.dat: 1 call today
  std::string system = "BBS/";              // the directory SYSTEM names ("": unset)
  std::string data_dir = "BBS/DATA/";       // the data directory Config.1 names
  std::string earlier_report = "";          // RUN/quibtrak.pcb's bytes ("": none)
  std::vector<std::string> read_only = {};  // files below DIR made mode 0444
};

// What a run writes on standard error, as lines without their line ends:
// POSIX ends each with LF, DOS and Windows with CR LF, as their consoles do.
// In a line, DIR stands for the installation's directory as the host names
// it, and (Windows only) kSystemWords for the system's own words for an
// error: Wine's, so any text of one line.
using ErrorLines = std::vector<std::string>;

// Stands for the system's own words in a Windows line.
inline const std::string kSystemWords = "<the system's words>";

// One row of the table.
struct Row {
  std::string name;
  Layout layout = {};
  std::vector<std::string> args = {"1", "10"};  // the program's arguments
  int status = 0;                               // the exit status
  std::string console = "";                     // standard output after the banner
  ErrorLines error = {};  // standard error on every host, unless the host's own
                          // is given (the system's words, names)
  std::optional<ErrorLines> posix_error = std::nullopt;
  std::optional<ErrorLines> windows_error = std::nullopt;
  std::optional<ErrorLines> dos_error = std::nullopt;
  std::optional<std::string> report = std::nullopt;  // the report afterwards: none,
                                                     // or its bytes
  std::vector<Host> hosts = {Host::kPosix, Host::kWindows, Host::kDos};
};

// The rows, in the order the hosts run them.
const std::vector<Row>& Rows();

// The rows that run on host.
std::vector<Row> RowsOn(Host host);

// The two callers every caller log of the table holds, in log order.
std::vector<CallerFields> Callers();

// Writes the files of layout below dir (a host path), Config.1 naming the
// data directory as data_dir_name (the host's name of layout.data_dir) and
// the statistics dated today (a stamp as the statistics hold it).
void LayOut(const Layout& layout, const std::string& dir,
            const std::string& data_dir_name, const std::string& today);

// The standard error row must show on host, every line ended with
// line_end, DIR replaced by dir.
std::string ExpectedError(const Row& row, Host host, const std::string& line_end,
                          const std::string& dir);

// True when err is expected, kSystemWords in it standing for any text of
// one line that is not empty.
bool ErrorMatches(const std::string& err, const std::string& expected);

// Checks what run of row in bbs showed and left: its exit status, console
// after the banner, standard error (error, as ExpectedError gives it) and
// report.
void CheckRun(const Row& row, const RunResult& run, const std::string& error,
              const Installation& bbs);

}  // namespace quibtrak::test::failure_table

#endif  // QUIBTRAK_TESTS_FAILURE_TABLE_H_
