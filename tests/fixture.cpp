/*
 * Sets up a small BBS installation on disk, runs the built program in it and gives tests the means
 * to judge the outcome. The write methods lay files down below the directories the constructor
 * makes; Options() then describes a run, which a test may alter before RunQuibtrak() starts it.
 * Snapshots taken before and after show whether files changed, and the expect builders spell out
 * console and report bytes.
 */
#include "tests/fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace quibtrak::test {

// Root passes file permission checks, so a test run as root needs another user id to be refused
// access.
uid_t UnprivilegedUid() { return geteuid() == 0 ? 65534 : geteuid(); }

RunResult RunQuibtrak(const RunOptions& options) {
  return RunProgram(QUIBTRAK_BIN, options);
}

// Maps each regular file's path to its modification time and bytes, so rewriting the same bytes
// still shows. A directory that cannot be opened adds nothing.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return files;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat info;
    // lstat keeps links from being followed; links, pipes and devices get no entry, so a pipe
    // without a writer cannot block the read.
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      for (auto& [below, state] : Snapshot(path)) files[below] = state;
    } else if (S_ISREG(info.st_mode)) {
      files[path] = std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec) + ":" + ReadFile(path);
    }
  }
  closedir(stream);
  return files;
}

// Eight lines of 79 characters plus CR LF make 648 bytes to skip. A missing line fails the test
// and yields an empty string.
std::string AfterBanner(const std::string& out) {
  size_t at = 0;
  for (int line = 0; line < 8; ++line) {
    const size_t end = out.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "banner line " << line + 1 << " is missing";
      return std::string();
    }
    EXPECT_EQ(end - at, 79u) << "banner line " << line + 1;
    for (size_t i = at; i < end; ++i) {
      // Bytes from 0x80 up fail whether char is signed or not.
      EXPECT_TRUE(out[i] >= 0x20 && out[i] < 0x7F) << "banner line " << line + 1;
    }
    at = end + 2;
  }
  return out.substr(at);
}

Installation::Installation() {
  MakeParents(DataDir());
  // RunDir() has no trailing slash, unlike DataDir().
  MakeParents(RunDir() + "/");
}

void Installation::WriteConfig(uint8_t node_count, const std::string& node,
                               const std::string& data_path) {
  WriteFile(SystemValue() + "Config." + node,
            ConfigBytes(data_path.empty() ? DataDir() : data_path, node_count));
}

void Installation::WriteLog(const std::vector<CallerFields>& callers) {
  WriteFile(DataDir() + "lastcall.dat", LogBytes(callers));
}

void Installation::WriteStats(unsigned n, const NodeStatsFields& stats) {
  WriteFile(DataDir() + "bbs" + std::to_string(n) + ".dat", StatsBytes(stats));
}

void Installation::WriteHeader(const std::string& bytes) {
  WriteFile(RunDir() + "/quibtrak.hdr", bytes);
}

std::map<std::string, std::string> Installation::Environment() const {
  std::map<std::string, std::string> env = {{"SYSTEM", SystemValue()}};
  // Keeps the run in the test's own time zone.
  if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;
  return env;
}

RunOptions Installation::Options(const std::vector<std::string>& args) const {
  RunOptions options;
  options.cwd = RunDir();
  options.args = args;
  options.env = Environment();
  return options;
}

RunResult Installation::Run(const std::vector<std::string>& args) const {
  return RunQuibtrak(Options(args));
}

std::string Status(const std::string& text) { return "\xFE " + text + "\r\n"; }

namespace expect {

std::string RunErrorLine(int number, const std::string& location) {
  char digits[8];
  // Pads to three digits: 5 becomes 005.
  std::snprintf(digits, sizeof digits, "%03d", number);
  return "Runtime error " + std::string(digits) + " at " + location + ".\r\n";
}

std::string TotalsBox(const std::string& up_today, const std::string& down_today,
                      const std::string& calls_today, const std::string& up_yesterday,
                      const std::string& down_yesterday,
                      const std::string& calls_yesterday) {
  std::string box;
  for (const std::string& line :
       TotalsBoxLines(up_today, down_today, calls_today, up_yesterday, down_yesterday,
                      calls_yesterday)) {
    box += line + "\r\n";
  }
  return box;
}

std::string ZeroBox() { return TotalsBox("0", "0", "0", "0", "0", "0"); }

}  // namespace expect

}  // namespace quibtrak::test
