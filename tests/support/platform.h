// What each platform's support files provide to the platform-free parts of
// the test support (files_posix.cpp on POSIX hosts).
#ifndef QUIBTRAK_TESTS_SUPPORT_PLATFORM_H_
#define QUIBTRAK_TESTS_SUPPORT_PLATFORM_H_

#include <ctime>
#include <string>

namespace quibtrak::test {

// Lets every user read and write the file path.
void MakeWritableByAll(const std::string& path);

// The local calendar time of t into *local.
void LocalTime(std::time_t t, std::tm* local);

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_SUPPORT_PLATFORM_H_
