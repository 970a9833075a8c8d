/*
 * Reads and writes whole files for the tests, and builds the records, date stamps and report lines
 * they feed in or compare with. What differs between systems is left to the platform's own part:
 * WriteFile makes the directories and opens up the file through it, and TodayStamp gets the local
 * calendar time from it before DateStamp formats the day. Errors surface in two ways: WriteFile
 * throws, while ReadFile and SetFlags record a test failure and carry on. No state is kept between
 * calls.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/host.h"
#include "tests/support/platform.h"

namespace quibtrak::test {

std::string ScratchDir::Path(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  MakeParents(path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only here, so the stream is closed before the check; a
    // full disk would otherwise go unnoticed.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  MakeWritableByAll(path);
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator gives entries in no fixed order, hence the sort below. Subdirectories are listed
  // too, and a directory that cannot be opened throws.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.good()) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  std::ostringstream content;
  // An empty file sets failbit on content, yet str() still returns "", so it reads as empty
  // without a test failure.
  content << in.rdbuf();
  return content.str();
}

}  // namespace quibtrak::test

namespace quibtrak {

// Stands in quibtrak rather than quibtrak::test so that googletest finds it by the namespace of
// RunFailure.
std::ostream& operator<<(std::ostream& out, const RunFailure& failure) {
  return out << failure.number << " at " << FormatErrorSite(failure.site).View() << ": "
             << failure.reason.View();
}

}  // namespace quibtrak

namespace quibtrak::test {

FileContext HostFiles() {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    drives.roots[static_cast<size_t>(letter - 'A')] = HostNativeDriveRoot(letter);
  }
  return FileContext(drives);
}

std::string DateStamp(int year, int month, int day) {
  // tm counts years from 1900 and months from 0: 1980, 1, 1 is stored as 80, 0, 1 and gives
  // "01-01-80". Nothing normalises the fields, so the day must be a real one.
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &date);
  return text;
}

std::string TodayStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime(now, &local);
  return DateStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

namespace {

// text right-aligned in width + 1 characters, as the box shows its figures.
std::string Figure(const std::string& text, size_t width) {
  // text may have at most width + 1 characters, because the subtraction is unsigned. "122" in
  // width 9 gets 7 blanks, 10 characters in all.
  return std::string(width + 1 - text.size(), ' ') + text;
}

}  // namespace

std::array<std::string, 4> TotalsBoxLines(const std::string& up_today,
                                          const std::string& down_today,
                                          const std::string& calls_today,
                                          const std::string& up_yesterday,
                                          const std::string& down_yesterday,
                                          const std::string& calls_yesterday) {
  // The widths keep the cells as wide as the dashes above them: an UL cell is 5 characters of
  // label, 16 of figure and 1 blank, 22 in all.
  return {
      "@X01.---------v----------------------v------------------------v"
      "-------------------.",
      "@X01|@X06  today  @X01|@X06 UL: " + Figure(up_today, 15) +
          " @X01|@X06 DL: " + Figure(down_today, 17) +
          " @X01|@X06 calls: " + Figure(calls_today, 9) + " @X01|",
      "@X01|@X06yesterday@X01|@X06 UL: " + Figure(up_yesterday, 15) +
          " @X01|@X06 DL: " + Figure(down_yesterday, 17) +
          " @X01|@X06 calls: " + Figure(calls_yesterday, 9) + " @X01|",
      "@X01`---------^----------------------^------------------------^"
      "-------------------'@X07",
  };
}

// Flags not named keep their value, and a value of 0 clears the named ones. Case matters: 'C' is
// FlagC1, 'c' is FlagC2. Letters after an unknown one are still applied.
void SetFlags(CallerFields& caller, std::string_view letters, uint8_t value) {
  for (char letter : letters) {
    switch (letter) {
      case 'd':
        caller.FlagD = value;
        break;
      case 'u':
        caller.FlagU = value;
        break;
      case 'p':
        caller.FlagP = value;
        break;
      case 'x':
        caller.FlagR = value;
        break;
      case 's':
        caller.FlagS = value;
        break;
      case 'w':
        caller.FlagW = value;
        break;
      case 'C':
        caller.FlagC1 = value;
        break;
      case 'c':
        caller.FlagC2 = value;
        break;
      default:
        ADD_FAILURE() << "unknown flag " << letter;
    }
  }
}

// up comes before down, and both are int32_t, so a swap compiles. With flags "d", up 2048 and down
// 1234567, FlagD becomes 1, Up 2048 and Down 1234567.
CallerFields Caller(uint8_t node, std::string_view handle, std::string_view location,
                    std::string_view time_on, std::string_view time_off,
                    std::string_view baud, std::string_view flags, int32_t up,
                    int32_t down) {
  CallerFields caller;
  caller.NodeNumber = node;
  caller.Handle = CountedString(handle);
  caller.Location = CountedString(location);
  caller.TimeOn = CountedString(time_on);
  caller.TimeOff = CountedString(time_off);
  caller.Baud = CountedString(baud);
  SetFlags(caller, flags);
  caller.Up = up;
  caller.Down = down;
  return caller;
}

// The figures run calls, down, up, the reverse of TotalsBoxLines. date is stored as given;
// TodayStamp() supplies one for statistics of today.
NodeStatsFields Stats(std::string_view date, int16_t calls_today, int32_t down_today,
                      int32_t up_today, int16_t calls_yesterday, int32_t down_yesterday,
                      int32_t up_yesterday) {
  NodeStatsFields stats;
  stats.StatsDate = CountedString(date);
  stats.CallsToday = calls_today;
  stats.DownToday = down_today;
  stats.UpToday = up_today;
  stats.CallsYesterday = calls_yesterday;
  stats.DownYesterday = down_yesterday;
  stats.UpYesterday = up_yesterday;
  return stats;
}

}  // namespace quibtrak::test
