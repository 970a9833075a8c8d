/*
 * Checks how DOS names are cut and how they map onto real directories. The fixture builds a small
 * tree in a scratch directory and makes its C directory the root of drive C:; its tests map names
 * through Map and mostly compare the result with SameHostPath, which evens out what Windows
 * ignores in a path. The drive map test works on the process's own environment instead, so it
 * saves the variables before it changes them.
 */
#include "common/dos_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/host.h"

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ScratchDir;
using test::WorkingDirectory;

TEST(DosNameTest, CutDosNameStopsAtByteZeroThenAt79) {
  // The length 11 keeps byte 0 and "junk" in the view; without it the view would end before them
  // and nothing would be cut.
  EXPECT_EQ(CutDosName(std::string_view("C:\\BBS\0junk", 11)), "C:\\BBS");
  EXPECT_EQ(CutDosName(std::string(100, 'n')), std::string(79, 'n'));
  EXPECT_EQ(CutDosName(std::string(79, 'n')), std::string(79, 'n'));
  const std::string early_nul = "AB" + std::string(1, '\0') + std::string(90, 'n');
  EXPECT_EQ(CutDosName(early_nul), "AB");
}

TEST(DosNameTest, CutToEightDotThree) {
  // The first dot splits the name: in "a.b.cdef" the part after it is "b.cdef", whose first three
  // characters "b.c" include the second dot.
  const std::pair<const char*, const char*> cases[] = {
      {"Config.1234", "Config.123"}, {"LONGFILENAME.DAT", "LONGFILE.DAT"},
      {"LONGFILENAME", "LONGFILE"},  {"short.txt", "short.txt"},
      {"name.longext", "name.lon"},  {"a.b.cdef", "a.b.c"},
  };
  for (const auto& [component, expected] : cases) {
    EXPECT_EQ(CutToEightDotThree(component), expected) << component;
  }
}

#ifdef _WIN32
// Sets environment variable name to value in this process.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }

// Removes environment variable name from this process.
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

// Keeps an environment variable's value and puts it back afterwards.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    // Copied into a string because a later setenv may invalidate the pointer getenv returned. A
    // variable that is not set leaves the optional empty, which makes the destructor remove it.
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a value set in between.
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  // Kept as a pointer, so the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<std::string> value_;
};

// Whether host path actual names expected: the same bytes on a POSIX host;
// on Windows, whose file system ignores case and takes either separator, the
// same up to those.
::testing::AssertionResult SameHostPath(std::string_view actual,
                                        std::string_view expected) {
  std::string a(actual);
  std::string b(expected);
#ifdef _WIN32
  for (std::string* text : {&a, &b}) {
    for (char& c : *text) {
      if (c == '/') c = '\\';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
#endif
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "host path \"" << actual << "\", expected \"" << expected << "\"";
}

// Drive C: is <scratch>/C, holding a BBS tree stored in upper case the way
// DOS leaves it, plus directories with names that differ only in case.
class MapDosNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"C", "C/BBS", "C/BBS/DATA", "C/CASE", "C/EXACT"}) {
      scratch_.MakeDir(dir);
    }
    // CONFIG.123 and LONGFILE.DAT are there to be found by an 8.3 cut. The pairs in CASE and EXACT
    // differ only in case, to show which entry wins.
    for (const char* file :
         {"C/BBS/CONFIG", "C/BBS/CONFIG.1", "C/BBS/CONFIG.123", "C/BBS/LONGFILE.DAT",
          "C/BBS/DATA/LASTCALL.DAT", "C/BBS/DATA/BBS1.DAT", "C/CASE/Foo", "C/CASE/FOO",
          "C/EXACT/config.x", "C/EXACT/CONFIG.X"}) {
      Touch(file);
    }
    // The drive map holds only a view of this text, so it is kept in a member that lives as long
    // as the map.
    root_ = scratch_.Path("C");
    drives_.roots['C' - 'A'] = root_;
  }

  MappedPath Map(std::string_view name) const {
    MappedPath mapped;
    MapDosName(name, drives_, &mapped);
    return mapped;
  }

  void Touch(const std::string& relative) {
    test::WriteFile(scratch_.Path(relative), "");
  }

  ScratchDir scratch_;
  std::string root_;  // drive C:'s directory
  DriveMap drives_;   // C: only
};

struct MapCase {
  const char* dos_name;
  const char* host_under_scratch;
};

TEST_F(MapDosNameTest, ResolvesCaseAndEightDotThreeNamesOnDriveC) {
  // "Config.1234" matches no entry until it is cut to "Config.123", which finds CONFIG.123
  // ignoring case. "Config.X" and "foo" each match two entries on a host that tells case apart;
  // the first in byte order wins, and capitals sort before small letters. Nothing matches
  // "Missing", so it and the component after it stay as given.
  const MapCase cases[] = {
      {"C:\\BBS\\\\Config.1", "C/BBS/CONFIG.1"},
      {"c:/bbs//config.1", "C/BBS/CONFIG.1"},
      {"C:\\BBS\\DATA\\lastcall.dat", "C/BBS/DATA/LASTCALL.DAT"},
      {"C:\\BBS\\DATA\\bbs1.dat", "C/BBS/DATA/BBS1.DAT"},
      {"C:\\BBS\\Config.1234", "C/BBS/CONFIG.123"},
      {"C:\\bbs\\LongFileName.Data", "C/BBS/LONGFILE.DAT"},
      {"C:\\EXACT\\config.x", "C/EXACT/config.x"},
      {"C:\\EXACT\\CONFIG.X", "C/EXACT/CONFIG.X"},
      {"C:\\EXACT\\Config.X", "C/EXACT/CONFIG.X"},
      {"C:\\CASE\\foo", "C/CASE/FOO"},
      {"C:\\BBS\\Missing\\file.dat", "C/BBS/Missing/file.dat"},
      {"C:\\BBS\\DATA\\..\\config.1", "C/BBS/DATA/../CONFIG.1"},
      {"C:\\", "C"},
  };
  for (const MapCase& c : cases) {
    const MappedPath name = Map(c.dos_name);
    EXPECT_TRUE(SameHostPath(name.host_path.View(), scratch_.Path(c.host_under_scratch)))
        << c.dos_name;
    // Only the host path is resolved; the DOS name keeps the spelling it was asked with.
    EXPECT_EQ(name.dos_name, c.dos_name);
    EXPECT_EQ(name.unmapped_drive, 0) << c.dos_name;
  }
}

TEST_F(MapDosNameTest, CutsALongNameBeforeMapping) {
  // "C:\BBS\DATA\" is 12 characters; a 67-character file name fills the 79.
  const std::string file(67, 'q');
  Touch("C/BBS/DATA/" + file);
  const std::string asked = "c:\\bbs\\data\\" + file + "rest";
  const MappedPath name = Map(asked);
  // The name asked for has 12 + 67 + 4 = 83 characters. Mapped uncut, it would still end in "rest"
  // and miss the file made above.
  EXPECT_EQ(name.dos_name, asked.substr(0, 79));
  EXPECT_TRUE(SameHostPath(name.host_path.View(), scratch_.Path("C/BBS/DATA/" + file)));
}

TEST_F(MapDosNameTest, NameWithoutDriveIsAHostPath) {
  // Names without a leading separator are looked up from the current directory, so the scratch
  // directory has to be that directory for "c" to find C.
  WorkingDirectory cwd(scratch_.path());
  // On Windows "\DIR" is DIR on the current drive, the drive letter being
  // DOS's own.
  std::string root = scratch_.path();
  if (root.size() >= 2 && root[1] == ':') root.erase(0, 2);
  const std::string absolute = root + "\\c\\bbs\\config.1";
  EXPECT_TRUE(SameHostPath(Map(absolute).host_path.View(), root + "/C/BBS/CONFIG.1"));

  EXPECT_TRUE(SameHostPath(Map("c\\bbs\\data\\Bbs1.Dat").host_path.View(),
                           "C/BBS/DATA/BBS1.DAT"));
  EXPECT_TRUE(SameHostPath(Map("no\\such/file").host_path.View(), "no/such/file"));
}

TEST_F(MapDosNameTest, UnmappedDriveHasNoHostPath) {
  // The letter is reported as a capital for either spelling, and mapping stops before it looks at
  // the components.
  for (const char* asked : {"D:\\X", "d:\\bbs\\config.1"}) {
    const MappedPath name = Map(asked);
    EXPECT_EQ(name.unmapped_drive, 'D') << asked;
    EXPECT_EQ(name.host_path, "") << asked;
    EXPECT_EQ(name.dos_name, asked);
  }
}

TEST_F(MapDosNameTest, TrailingDotIsAnEmptyExtension) {
  // The dot is dropped from directories in mid-path too. ".." is left whole because its first dot
  // is not its last character, and "Config.1." is its own 8.3 cut, so no shorter name is tried.
  const MapCase cases[] = {
      {"C:\\BBS\\Config.", "C/BBS/CONFIG"},
      {"C:\\BBS\\DATA.\\bbs1.dat", "C/BBS/DATA/BBS1.DAT"},
      {"C:\\BBS.\\DATA.\\LASTCALL.DAT", "C/BBS/DATA/LASTCALL.DAT"},
      {"c:\\case\\foo.", "C/CASE/FOO"},
      {"C:\\BBS\\DATA\\..\\Config.", "C/BBS/DATA/../CONFIG"},
      {"C:\\BBS\\Config.1.", "C/BBS/Config.1."},  // a second dot: not DOS's form
  };
  for (const MapCase& c : cases) {
    EXPECT_TRUE(SameHostPath(Map(c.dos_name).host_path.View(),
                             scratch_.Path(c.host_under_scratch)))
        << c.dos_name;
  }
}

TEST(ReadDriveMapTest, TakesEachLetterFromItsVariable) {
  SavedVariable saved_c("QUIBTRAK_DRIVE_C");
  SavedVariable saved_d("QUIBTRAK_DRIVE_D");
  // The variables are set before the map is read and not touched again while it is in use, since
  // its roots are views of the environment's own texts.
  setenv("QUIBTRAK_DRIVE_C", "/srv/dos/c", 1);
  // An empty value counts as none, so D: falls back to the host's native drive root.
  setenv("QUIBTRAK_DRIVE_D", "", 1);
  const DriveMap drives = ReadDriveMap();
  EXPECT_EQ(drives.roots['C' - 'A'], "/srv/dos/c");
  EXPECT_EQ(drives.roots['D' - 'A'], HostNativeDriveRoot('D'));
  MappedPath mapped;
  MapDosName("c:\\x", drives, &mapped);
  EXPECT_TRUE(SameHostPath(mapped.host_path.View(), "/srv/dos/c/x"));
}

// DescribeMappedPath of name as a string.
std::string Describe(const MappedPath& name) {
  FixedText<2000> text;
  DescribeMappedPath(name, &text);
  return std::string(text.View());
}

TEST_F(MapDosNameTest, DescribeMappedPath) {
  EXPECT_TRUE(
      SameHostPath(Describe(Map("C:\\BBS\\config.1")),
                   "C:\\BBS\\config.1 (" + scratch_.Path("C/BBS/CONFIG.1") + ")"));

  const std::string unmapped = Describe(Map("d:\\X"));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The hint names the variable with a capital D although the name was asked with "d:".
  EXPECT_EQ(unmapped.rfind("d:\\X", 0), 0u) << unmapped;
  EXPECT_NE(unmapped.find("QUIBTRAK_DRIVE_D"), std::string::npos) << unmapped;
}

}  // namespace
}  // namespace quibtrak
