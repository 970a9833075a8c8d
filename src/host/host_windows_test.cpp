/*
 * Runs the Windows host against real files and compares its answers with DOS run-error numbers,
 * exact failure words and the bytes found on disk. Tests that work on files make a ScratchDir of
 * their own and turn names under it into Windows form with WindowsPath. Set-up goes largely round
 * the host, through the test helpers and direct Win32 calls, so that the host's own conversions
 * are not what proves them right. The report tests run OpenReport and CloseReport as a pair and
 * look at the directory between and after them. Attributes set read-only are put back before a
 * test ends, since Windows refuses to delete a read-only file.
 */
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error_mapping.h"
#include "host/host.h"
#include "host/host_tools.h"
#include "replace/report_replace.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// The scratch directory's name for relative, with Windows separators.
std::string WindowsPath(const ScratchDir& scratch, const std::string& relative) {
  std::string path = scratch.Path(relative);
  for (char& c : path) {
    // Backslashes already in relative stay as they are, so a table row may spell
    // nodir\\missing.dat itself.
    if (c == '/') c = '\\';
  }
  return path;
}

struct OpenFailureCase {
  const char* name;  // under the scratch directory
  OpenMode mode;
  int number;  // the run-error number DOS would give
};

// The number has to tell a missing file from a missing directory: missing.dat straight in the
// scratch directory gives 2, the same name under nodir, which is not made, gives 3. A directory
// opened as a file gives 5 in each of the three modes tried.
TEST(HostWindowsTest, OpenFailuresGiveTheDosNumbers) {
  ScratchDir scratch;
  scratch.MakeDir("dir");
  const OpenFailureCase cases[] = {
      {"missing.dat", OpenMode::kReadWrite, 2},
      {"missing.dat", OpenMode::kReadOnly, 2},
      {"nodir\\missing.dat", OpenMode::kReadWrite, 3},
      {"nodir\\report.pcb", OpenMode::kCreate, 3},
      {"dir", OpenMode::kReadWrite, 5},
      {"dir", OpenMode::kReadOnly, 5},
      {"dir", OpenMode::kCreate, 5},
  };
  for (const OpenFailureCase& c : cases) {
    // Made anew for each row, so that the failure left by one row cannot satisfy the checks of the
    // next.
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(WindowsPath(scratch, c.name), c.mode, &file, &failure))
        << c.name;
    EXPECT_EQ(RunErrorNumber(failure), c.number) << c.name;
    EXPECT_FALSE(failure.what.Empty()) << c.name;
  }
}

// Checks a call that failed on what the host found itself (a name, an
// attribute): its kind, its operation and the host's own words.
void ExpectFound(const char* call, bool succeeded, const HostFailure& failure,
                 HostErrorKind kind, HostOperation operation, std::string_view what) {
  EXPECT_FALSE(succeeded) << call;
  // Compared as integers so that a mismatch is printed as two plain numbers.
  EXPECT_EQ(static_cast<int>(failure.kind), static_cast<int>(kind)) << call;
  EXPECT_EQ(static_cast<int>(failure.operation), static_cast<int>(operation)) << call;
  EXPECT_EQ(failure.what.View(), what) << call;
}

TEST(HostWindowsTest, FailuresTheHostFindsItselfHaveTheirKindAndWords) {
  ScratchDir scratch;
  scratch.MakeDir("dir");
  WriteFile(scratch.Path("file.dat"), "x");
  WriteFile(scratch.Path("fixed.dat"), "x");
  const std::string fixed = WindowsPath(scratch, "fixed.dat");
  // Set after the file is written, as the attribute would refuse that write too. The checks below
  // mean nothing without it, hence the ASSERT.
  ASSERT_TRUE(SetFileAttributesA(fixed.c_str(), FILE_ATTRIBUTE_READONLY));
  HostFile file;
  HostFailure failure;
  // Win32 drops a final dot from a name, so "file.dat." would open file.dat unless the host
  // refuses it first. ExpectFound takes failure by reference: the call in the same argument list
  // fills it, and the checks read it afterwards. Passed by value, it could be copied before the
  // call had run.
  ExpectFound(
      "a name ending in a dot",
      HostOpen(WindowsPath(scratch, "file.dat."), OpenMode::kReadOnly, &file, &failure),
      failure, HostErrorKind::kNotFound, HostOperation::kOpen, "File not found");
  ExpectFound("a directory created",
              HostOpen(WindowsPath(scratch, "dir"), OpenMode::kCreate, &file, &failure),
              failure, HostErrorKind::kAccessDenied, HostOperation::kCreate,
              "Access denied");
  ExpectFound("a read-only file opened to write",
              HostOpen(fixed, OpenMode::kReadWrite, &file, &failure), failure,
              HostErrorKind::kAccessDenied, HostOperation::kOpen, "Access denied");
  ExpectFound("a read-only file to be written", HostMayWrite(fixed, &failure), failure,
              HostErrorKind::kAccessDenied, HostOperation::kCreate, "Access denied");
  // The system only says that the name exists; HostMakeDirectory then reads the attributes, finds
  // a file and answers with the path-not-found kind. For an existing directory it returns true.
  ExpectFound("a directory made over a file",
              HostMakeDirectory(WindowsPath(scratch, "file.dat"), &failure), failure,
              HostErrorKind::kPathNotFound, HostOperation::kCreate,
              "Directory name invalid");
  // Shows that the refusal above came from the attribute: file.dat lies in the same directory and
  // differs only in not being read-only.
  EXPECT_TRUE(HostMayWrite(WindowsPath(scratch, "file.dat"), &failure));
  SetFileAttributesA(fixed.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(HostWindowsTest, ReadOnlyAttributeRefusesWriteAccessEvenToAnAdministrator) {
  ScratchDir scratch;
  const std::string path = WindowsPath(scratch, "bbs1.dat");
  WriteFile(scratch.Path("bbs1.dat"), "figures");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Both modes ask for write access. kCreate is tried as well because making a report anew must
  // not get round the attribute.
  for (const OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreate}) {
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(path, mode, &file, &failure));
    EXPECT_EQ(RunErrorNumber(failure), 5);
  }
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(path, OpenMode::kReadOnly, &file, &failure)) << failure.what;
  // "figures" is seven bytes: the attribute leaves reading allowed and the length known from the
  // open.
  EXPECT_EQ(file.length, 7u);
  EXPECT_TRUE(HostClose(file, &failure));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(HostWindowsTest, BytesAreWrittenAndReadUnchanged) {
  // CR LF, a lone LF and the end-of-file byte 0x1A are bytes like any other.
  const std::string bytes("a\r\nb\nc\032d\r\r\0e", 12);
  // The length 12 is passed with the literal above because it holds a zero byte, at which a plain
  // C string would end, losing the last two bytes.
  ScratchDir scratch;
  const std::string path = WindowsPath(scratch, "report.pcb");
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(path, OpenMode::kCreate, &file, &failure)) << failure.what;
  ASSERT_TRUE(HostWrite(file, bytes, &failure)) << failure.what;
  ASSERT_TRUE(HostClose(file, &failure)) << failure.what;
  EXPECT_EQ(ReadFile(scratch.Path("report.pcb")), bytes);

  ASSERT_TRUE(HostOpen(path, OpenMode::kReadWrite, &file, &failure)) << failure.what;
  EXPECT_EQ(file.length, bytes.size());
  EXPECT_TRUE(file.regular);
  // Position 3 lies just after the first CR LF, so nine of the twelve bytes remain. Had either
  // byte of that pair been changed on the way, the rest would be shifted.
  ASSERT_TRUE(HostSeek(file, 3, &failure));
  uint8_t buffer[64];
  size_t got = 0;
  ASSERT_TRUE(HostRead(file, buffer, sizeof buffer, &got, &failure));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got), bytes.substr(3));
  // The end of a file is told by success with a count of 0, not by a failure.
  ASSERT_TRUE(HostRead(file, buffer, sizeof buffer, &got, &failure));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(HostClose(file, &failure));
}

TEST(HostWindowsTest, NamesAreCodePage437) {
  // 0x81 is u with diaeresis (U+00FC) and 0x9B the cent sign (U+00A2).
  ScratchDir scratch;
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(WindowsPath(scratch, "m\x81ller\x9B.dat"), OpenMode::kCreate,
                       &file, &failure))
      << failure.what;
  ASSERT_TRUE(HostClose(file, &failure));
  // Widens byte by byte, which is right only while the scratch directory's own path is ASCII. The
  // two other letters are then written as Unicode, so the file is looked up without the host's
  // conversion; a wrong table used both ways would otherwise cancel itself out.
  std::wstring wide(scratch.path().begin(), scratch.path().end());
  wide += L"\\m\u00FCller\u00A2.dat";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  std::vector<std::string> names;
  HostDirectory listing;
  ASSERT_TRUE(HostOpenDirectory(scratch.path(), &listing));
  std::string_view name;
  // Eleven bytes in code page 437.
  while (HostNextEntry(listing, 11, &name)) names.emplace_back(name);
  HostCloseDirectory(listing);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "m\x81ller\x9B.dat");
  const struct {
    std::string path;
    FileKind kind;
  } named[] = {
      {WindowsPath(scratch, "m\x81ller\x9B.dat"), FileKind::kRegular},
      {scratch.path(), FileKind::kDirectory},
      {WindowsPath(scratch, "none"), FileKind::kNone},
  };
  // HostStat's result and the kind must agree: false goes with kNone, and true with either of the
  // other two.
  for (const auto& c : named) {
    HostFileInfo info;
    EXPECT_EQ(HostStat(c.path, StatOf::kName, &info), c.kind != FileKind::kNone)
        << c.path;
    EXPECT_EQ(info.kind, c.kind) << c.path;
  }
}

TEST(HostWindowsTest, DriveLettersAreTheHostsOwn) {
  EXPECT_EQ(HostNativeDriveRoot('C'), "C:\\");
  EXPECT_EQ(HostNativeDriveRoot('D'), "D:\\");
  EXPECT_EQ(kHostSeparator, '\\');
}

TEST(HostWindowsTest, EnvironmentNamesIgnoreCase) {
  ASSERT_TRUE(SetEnvironmentVariableA("system", "C:\\BBS\\"));
  std::string_view value;
  EXPECT_TRUE(HostEnvironment("SYSTEM", &value));
  EXPECT_EQ(value, "C:\\BBS\\");
  // A null value removes the variable, which the host must report as missing. The empty value set
  // next is a different case: the variable exists and HostEnvironment returns true with an empty
  // view.
  ASSERT_TRUE(SetEnvironmentVariableA("system", nullptr));
  EXPECT_FALSE(HostEnvironment("SYSTEM", &value));
  ASSERT_TRUE(SetEnvironmentVariableA("QUIBTRAK_EMPTY_TEST", ""));
  EXPECT_TRUE(HostEnvironment("QUIBTRAK_EMPTY_TEST", &value));
  EXPECT_EQ(value, "");
}

TEST(HostWindowsTest, DirectoriesAndFullPaths) {
  ScratchDir scratch;
  HostFailure failure;
  const std::string dir = WindowsPath(scratch, "DATA");
  ASSERT_TRUE(HostMakeDirectory(dir, &failure)) << failure.what;
  EXPECT_TRUE(HostMakeDirectory(dir, &failure)) << "an existing directory is accepted";
  WriteFile(scratch.Path("file"), "x");
  EXPECT_FALSE(HostMakeDirectory(WindowsPath(scratch, "file"), &failure));
  std::string full;
  {
    test::WorkingDirectory here(scratch.path());
    ASSERT_TRUE(HostFullPath("DATA", &full, &failure)) << failure.what;
  }
  EXPECT_EQ(full.substr(1, 2), ":\\") << full;
  EXPECT_EQ(full.substr(full.size() - 5), "\\DATA") << full;
  // GetFullPathNameW builds a name without asking whether anything is there, so the host looks at
  // the attributes first; that check gives the 2 here.
  EXPECT_FALSE(HostFullPath(WindowsPath(scratch, "none"), &full, &failure));
  EXPECT_EQ(RunErrorNumber(failure), 2);
}

TEST(HostWindowsTest, ProgramFileIsTheRunningProgram) {
  std::string file;
  HostFailure failure;
  ASSERT_TRUE(HostProgramFile(&file, &failure)) << failure.what;
  EXPECT_EQ(file.substr(1, 2), ":\\") << file;
  // Ties the test to the name of its own executable: a build that names the program otherwise
  // fails here.
  EXPECT_TRUE(file.ends_with("\\host_windows_test.exe")) << file;
  EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
}

// The names in the scratch directory, "." and ".." left out.
std::vector<std::string> NamesIn(const ScratchDir& scratch) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(WindowsPath(scratch, "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already filled entry, so it is used before the next one is asked for.
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  // The order in which the system lists names depends on the file system; sorted, the list can be
  // compared whole.
  std::sort(names.begin(), names.end());
  return names;
}

// The report's name holds the earlier report until the close puts the new
// one in its place whole, even while a reader holds it open without delete
// sharing (the new report is then written over it in place); the kept file
// an ended run left is written over, and nothing is left beside the report.
TEST(HostWindowsTest, ReportIsPublishedWholeAtTheClose) {
  // The two passes take the two ways into place: free, the staged file is renamed over the report;
  // held, HostPutInPlace answers kRefused and the bytes have to be copied over the report.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by a reader" : "not held");
    ScratchDir scratch;
    const std::string path = WindowsPath(scratch, "quibtrak.pcb");
    WriteFile(path, std::string(100000, 'e'));
    // Longer than the twelve bytes written below, as the earlier report is, so a file written over
    // but not cut would show its old tail.
    WriteFile(WindowsPath(scratch, "qtreport.tmp"), "left by an ended run, and longer");
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (held) {
      // Delete sharing is left out of the flags, so the probe that HostPutInPlace opens with
      // DELETE access is refused. Write sharing is given, as the copy in place needs it.
      reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    }
    HostFile file;
    HostFailure failure;
    ASSERT_TRUE(OpenReport(path, FileOwner(), &file, &failure)) << failure.what;
    ASSERT_TRUE(HostWrite(file, "new report\r\n", &failure)) << failure.what;
    // The write has gone to the staged file: until CloseReport runs, the report's name still gives
    // all 100000 old bytes.
    EXPECT_EQ(ReadFile(path), std::string(100000, 'e'));
    EXPECT_TRUE(CloseReport(file, &failure)) << failure.what;
    // Closed only after CloseReport has returned, so that the report is published while the reader
    // still holds it.
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_EQ(ReadFile(path), "new report\r\n");
    EXPECT_EQ(NamesIn(scratch), std::vector<std::string>{"quibtrak.pcb"});
  }
}

// While a report is written, both the earlier report at its name and the
// file it is being written into are the report; another file is not.
TEST(HostWindowsTest, AReportBeingWrittenIsTheEarlierReportAndTheFileWritten) {
  ScratchDir scratch;
  const std::string report = WindowsPath(scratch, "quibtrak.pcb");
  WriteFile(report, "earlier");
  // Holds the same bytes as the report, so IsTheReport can tell the two apart only by which file
  // they are.
  WriteFile(WindowsPath(scratch, "other"), "earlier");
  HostFile written;
  HostFailure failure;
  ASSERT_TRUE(OpenReport(report, FileOwner(), &written, &failure)) << failure.what;
  const std::pair<std::string, bool> cases[] = {
      {"quibtrak.pcb", true}, {"qtreport.tmp", true}, {"other", false}};
  for (const auto& [name, same] : cases) {
    HostFile reader;
    ASSERT_TRUE(
        HostOpen(WindowsPath(scratch, name), OpenMode::kReadOnly, &reader, &failure))
        << name << ": " << failure.what;
    EXPECT_EQ(IsTheReport(reader, report), same) << name;
    ASSERT_TRUE(HostClose(reader, &failure));
  }
  ASSERT_TRUE(CloseReport(written, &failure)) << failure.what;
}

// ---------------------------------------------------------------------------
// Descriptions for the sysop.

// Windows tells a file's read-only attribute, and no owner or user; a
// directory's attribute refuses nothing.
TEST(HostWindowsTest, FilesAreDescribedByTheirReadOnlyAttribute) {
  ScratchDir scratch;
  WriteFile(scratch.Path("report"), "x");
  WriteFile(scratch.Path("locked"), "x");
  scratch.MakeDir("dir");
  const std::string locked = WindowsPath(scratch, "locked");
  ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  // Both attributes are set on dir, yet its row expects read_only to be false: on Windows the
  // attribute does not stop files from being made in a directory.
  ASSERT_TRUE(SetFileAttributesA(WindowsPath(scratch, "dir").c_str(),
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  const struct {
    const char* name;
    FileKind kind;
    bool read_only;
  } cases[] = {
      {"report", FileKind::kRegular, false},
      {"locked", FileKind::kRegular, true},
      {"dir", FileKind::kDirectory, false},
      {"missing", FileKind::kNone, false},
  };
  for (const auto& c : cases) {
    HostFileInfo facts;
    facts.has_owner = true;  // overwritten by every description
    EXPECT_EQ(HostStat(WindowsPath(scratch, c.name), StatOf::kNameForWriting, &facts),
              c.kind != FileKind::kNone)
        << c.name;
    EXPECT_EQ(facts.kind, c.kind) << c.name;
    EXPECT_FALSE(facts.has_owner) << c.name;
    EXPECT_EQ(facts.mine, c.kind != FileKind::kNone) << c.name;
    EXPECT_EQ(facts.read_only, c.read_only) << c.name;
    // Asked only for its kind, it tells no attribute.
    HostStat(WindowsPath(scratch, c.name), StatOf::kName, &facts);
    // facts still holds the earlier answer, which for "locked" was true, so this also shows that
    // HostStat clears the description before filling it.
    EXPECT_FALSE(facts.read_only) << c.name;
  }
  SetFileAttributesA(WindowsPath(scratch, "dir").c_str(), FILE_ATTRIBUTE_DIRECTORY);
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  HostUserFacts user;
  user.uid = 1;  // overwritten by every description
  // Returns false because there is no user to tell, but must still clear what the caller had in
  // user.
  EXPECT_FALSE(HostDescribeUser(&user));
  EXPECT_EQ(user.uid, 0u);
  EXPECT_TRUE(user.name.Empty());
}

}  // namespace
}  // namespace quibtrak
