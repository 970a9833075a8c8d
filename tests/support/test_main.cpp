// The main function of every test program. Death tests run "threadsafe": the
// child starts the test program afresh instead of forking a process that
// may hold threads or open files of the test.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
