// The main function of every test program. Death tests run "threadsafe": the
// child starts the test program afresh instead of forking a process that
// may hold threads or open files of the test. A test program built for
// another machine starts that child through the emulator too, since the
// host cannot execute it directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/target_command.h"

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32  // there the child is started by the running program's own name
  if (quibtrak::test::UnderEmulation()) {
    std::vector<std::string> command = quibtrak::test::TargetEmulator();
    for (const std::string& word : ::testing::internal::GetArgvs()) {
      command.push_back(word);
    }
    ::testing::internal::SetInjectableArgvs(command);
  }
#endif
  return RUN_ALL_TESTS();
}
