// What only the POSIX host layer does with a host error, put into real runs
// by the test program quibtrak-faulty: its host layer is the program's own,
// its system calls failing as the plan in QUIBTRAK_FAULT says
// (tests/support/fault_plan.h). Each errno of the host layer's table
// (doc/run-errors.md) is met at least once, converted by the host itself (its
// reason, its look at the directory, its own texts), and so are the host's
// own ways: short reads and writes moved on, interrupted calls made again,
// the report's file of its own cut, swapped, renamed or copied into place,
// kept files whose lease or lock is refused, no random source, the record
// store's mapping refused. How the run goes on from each kind of failure at
// each point is shown in process over the in-memory host
// (src/run/run_test.cpp). Each run's console bytes, exit status, standard
// error and report are checked, and the BBS's own files are left as they
// were.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/host_faults.h"

namespace quibtrak::test {
namespace {

using host_faults::Case;
using host_faults::Reached;

// The cases by the rows of the table: opening and creating, then reading,
// seeking and closing, then writing the report. A case belongs here only
// for what the POSIX host itself does with a system call's outcome; the
// run's answer to each kind of failure is an in-process row.
const std::vector<Case> kCases = {
    // Opening or creating a file.
    {"open:Config.1:ENOENT", 2, "1000:0010", Reached::kConfig,
     "No such file or directory"},
    {"open:bbs1.dat:ENOENT,stat:data:ENOENT", 3, "1200:0010", Reached::kStats,
     "No such file or directory"},
    {"open:Config.1:ENOTDIR", 3, "1000:0010", Reached::kConfig, "Not a directory"},
    {"open:bbs1.dat:ENAMETOOLONG", 3, "1200:0010", Reached::kStats, "File name too long"},
    {"open:Config.1:ELOOP", 3, "1000:0010", Reached::kConfig,
     "Too many levels of symbolic links"},
    {"open:bbs1.dat:EMFILE", 4, "1200:0010", Reached::kStats, "Too many open files"},
    {"open:bbs1.dat:ENFILE", 4, "1200:0010", Reached::kStats,
     "Too many open files in system"},
    {"open:Config.1:EACCES", 5, "1000:0010", Reached::kConfig, "Permission denied"},
    {"open:bbs1.dat:EPERM", 5, "1200:0010", Reached::kStats, "Operation not permitted"},
    {"open:bbs1.dat:EISDIR", 5, "1200:0010", Reached::kStats, "Is a directory"},
    {"open:bbs1.dat:ETXTBSY", 5, "1200:0010", Reached::kStats, "Text file busy"},
    {"open:bbs1.dat:EBUSY", 5, "1200:0010", Reached::kStats, "Device or resource busy"},
    // The report is created as a file of its own beside it: the first kept
    // file "qtreport.tmp", else one of a random name ("qt*" names both).
    // When neither can be made, the report cannot be created.
    {"open:qt*:ELOOP,open:qt*:ELOOP@2", 5, "2000:0070", Reached::kCallerLog,
     "a symbolic link stands where the file would be written"},
    {"open:qtreport.tmp:EACCES", 0, "", Reached::kWhole, ""},
    // The name of random bits, with no random source: the clock makes it.
    {"open:qtreport.tmp:EACCES,random:-:EIO", 0, "", Reached::kWhole, ""},
    {"open:bbs1.dat:ENOMEM", 8, "1200:0010", Reached::kStats, "Cannot allocate memory"},
    {"open:qt*:ENOSPC,open:qt*:ENOSPC@2", 101, "2000:0070", Reached::kCallerLog,
     "No space left on device"},
    {"open:qt*:EDQUOT,open:qt*:EDQUOT@2", 101, "2000:0070", Reached::kCallerLog,
     "Disk quota exceeded"},
    {"open:qt*:EFBIG,open:qt*:EFBIG@2", 101, "2000:0070", Reached::kCallerLog,
     "File too large"},
    {"open:Config.1:EROFS", 150, "1000:0010", Reached::kConfig, "Read-only file system"},
    {"open:bbs1.dat:ENXIO", 152, "1200:0010", Reached::kStats,
     "No such device or address"},
    {"open:Config.1:ENODEV", 152, "1000:0010", Reached::kConfig, "No such device"},
    {"open:bbs1.dat:EIO", 161, "1200:0010", Reached::kStats, "Input/output error"},
    {"open:bbs1.dat:EOVERFLOW", 162, "1200:0010", Reached::kStats,
     "Value too large for defined data type"},
    {"open:qt*:EXDEV,open:qt*:EXDEV@2", 162, "2000:0070", Reached::kCallerLog,
     "Invalid cross-device link"},
    {"fstat:bbs1.dat:EIO", 161, "1200:0010", Reached::kStats, "Input/output error"},
    {"open:bbs1.dat:EINTR", 0, "", Reached::kWhole, ""},
    // Reading, seeking and closing.
    {"read:Config.1:short,read:Config.1:end@2", 100, "1000:0040", Reached::kConfig,
     "a read got less than a whole 10000-byte record"},
    {"read:lastcall.dat:short,read:lastcall.dat:end@2", 100, "1100:0040",
     Reached::kCallerLog, "a read got less than a whole 170-byte record"},
    {"read:lastcall.dat:short", 0, "", Reached::kWhole, ""},
    {"read:lastcall.dat:EINTR", 0, "", Reached::kWhole, ""},
    {"read:lastcall.dat:EBADF", 6, "1100:0040", Reached::kCallerLog,
     "Bad file descriptor"},
    {"seek:lastcall.dat:ESPIPE", 156, "1100:0030", Reached::kCallerLog, "Illegal seek"},
    {"seek:lastcall.dat:EINVAL", 156, "1100:0030", Reached::kCallerLog,
     "Invalid argument"},
    {"read:lastcall.dat:EAGAIN", 162, "1100:0040", Reached::kCallerLog,
     "Resource temporarily unavailable"},
    {"close:quibtrak.hdr:EINTR", 0, "", Reached::kWhole, ""},
    // The record store's own mapping refused: no memory for the caller list
    // (run on a log of 20,000 records, below).
    {"mmap:-:ENOMEM", 203, "1100:0090", Reached::kCallerLog,
     "no memory left for the caller list"},
    // Writing the report, into its own file: a write of no bytes, and a short
    // one moved on, or made again when interrupted.
    {"write:qt*:end", 101, "2000:0080", Reached::kHeader, "No space left on device"},
    {"write:qt*:short,write:qt*:EDQUOT@2", 101, "2000:0080", Reached::kHalfTheRows,
     "Disk quota exceeded"},
    {"write:qt*:short", 0, "", Reached::kWhole, ""},
    {"write:qt*:EINTR", 0, "", Reached::kWhole, ""},
    // Its close, once it is in the report's place, interrupted.
    {"close:qt*:EINTR", 0, "", Reached::kWhole, ""},
    // Putting it in the place of an earlier, longer report: it is cut at what
    // was written and swapped with the report. A failure leaves the earlier
    // report as it was; where the file system refuses the swap it is renamed
    // over the report, and where no rename is allowed, copied over it.
    {"truncate:qt*:EIO", 101, "2000:0060", Reached::kCloseNotReplaced,
     "Input/output error", true},
    {"truncate:qt*:EINTR", 0, "", Reached::kWhole, "", true},
    {"rename:quibtrak.pcb:EIO", 101, "2000:0060", Reached::kCloseNotReplaced,
     "Input/output error", true},
    {"rename:quibtrak.pcb:EINVAL", 0, "", Reached::kWhole, "", true},
    {"rename:quibtrak.pcb:EPERM", 0, "", Reached::kWhole, "", true},
    // The kept file an earlier run left refused: a lease not granted (a
    // file system or a sandbox that grants none), or its lock held by
    // another run: the run writes the next kept file. A mode that cannot be
    // given to the new report is left as it was created.
    {"lease:qtreport.tmp:EAGAIN", 0, "", Reached::kWhole, "", true},
    {"lease:qtreport.tmp:EACCES", 0, "", Reached::kWhole, "", true},
    {"lock:qtreport.tmp:EAGAIN", 0, "", Reached::kWhole, "", true},
    {"chmod:qt*:EPERM", 0, "", Reached::kWhole, "", true},
    // Written over an earlier, longer report in place (no file of its own
    // can be made beside it), which is cut at the close.
    {"open:qt*:EACCES,open:qt*:EACCES@2,truncate:quibtrak.pcb:EIO", 101, "2000:0060",
     Reached::kCloseOverEarlier, "Input/output error"},
    {"open:qt*:EACCES,open:qt*:EACCES@2,truncate:quibtrak.pcb:EPERM", 162, "2000:0060",
     Reached::kCloseOverEarlier, "Operation not permitted"},
    {"open:qt*:EACCES,open:qt*:EACCES@2,truncate:quibtrak.pcb:EINTR", 0, "",
     Reached::kWhole, "", true},
};

TEST(HostFaultsEndToEnd, EveryHostErrorEndsTheRunAsItsTableSays) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.plan);
    Installation bbs;
    host_faults::WriteInstallation(bbs, bbs.DataDir());
    RunOptions options = bbs.Options(host_faults::kArgs);
    if (c.plan.rfind("mmap:", 0) == 0) {
      // A log of 20,000 records (sparse: only its length counts), all asked
      // for: their rows need a block of memory too large to come from the
      // heap.
      ASSERT_EQ(truncate((bbs.DataDir() + "lastcall.dat").c_str(), 170 * 20000), 0);
      options.args = {"1", "20000"};
    }
    if (host_faults::OverEarlier(c)) {
      WriteFile(bbs.RunDir() + "/quibtrak.pcb", host_faults::EarlierReport());
    }
    if (c.plan.rfind("lease:", 0) == 0 || c.plan.rfind("lock:qtreport.tmp", 0) == 0) {
      // The kept file of an earlier run, which this one would write over.
      WriteFile(bbs.RunDir() + "/qtreport.tmp", host_faults::EarlierReport());
    }
    const auto before = Snapshot(bbs.dir.Path("BBS"));
    options.env["QUIBTRAK_FAULT"] = c.plan;
    const RunResult run = RunProgram(QUIBTRAK_FAULTY_BIN, options);
    host_faults::CheckRun(c, run, bbs, before);
  }
}

}  // namespace
}  // namespace quibtrak::test
