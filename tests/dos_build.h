// The DOS build's programs as the DOSBox tests find them: in the build
// directory that `make dos` fills (QUIBTRAK_DOS_DIR, set by CMake).
#ifndef QUIBTRAK_TESTS_DOS_BUILD_H_
#define QUIBTRAK_TESTS_DOS_BUILD_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/dosbox.h"

namespace quibtrak::test {

// The file name in the DOS build directory.
inline std::string DosBuildFile(const std::string& name) {
  return std::string(QUIBTRAK_DOS_DIR) + "/" + name;
}

// Why the DOS tests of program (QUIBTRAK.EXE, DOSHOST.EXE) cannot run
// here, or "" when they can.
inline std::string DosTestsMissing(const std::string& program) {
  if (FindDosbox().empty()) return DosboxMissing();
  if (access(DosBuildFile(program).c_str(), R_OK) != 0) {
    return DosBuildFile(program) + " is not built (make dos)";
  }
  return "";
}

// True when dosbox and program are there. When they are not, the tests
// skip, unless QUIBTRAK_DOS_REQUIRED is set (make check-dos): then they
// fail.
inline bool DosTestsCanRun(const std::string& program) {
  const std::string reason = DosTestsMissing(program);
  if (reason.empty()) return true;
  if (std::getenv("QUIBTRAK_DOS_REQUIRED") != nullptr) ADD_FAILURE() << reason;
  return false;
}

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_DOS_BUILD_H_
