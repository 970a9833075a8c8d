// Starting a program under test and collecting what it shows. Each platform
// has its own implementation (process_posix.cpp on POSIX hosts); a program
// built for another machine starts through the emulator's command words
// (tests/target_command.h).
#ifndef QUIBTRAK_TESTS_SUPPORT_PROCESS_H_
#define QUIBTRAK_TESTS_SUPPORT_PROCESS_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quibtrak::test {

// What one run of a program showed.
struct RunResult {
  int exit_status = -1;  // the exit status, or -1 when killed by a signal
  int signal = 0;        // the signal that ended it, if any
  std::string out;       // standard output bytes (unless sent to a file)
  std::string err;       // standard error bytes
};

// How to run a program.
struct RunOptions {
  std::string cwd;                         // where it runs
  std::vector<std::string> args;           // its arguments
  std::map<std::string, std::string> env;  // its whole environment
  std::string stdin_path = "/dev/null";    // the file standard input reads
  std::string stdout_path;                 // a file standard output writes to, instead of
                                           // being collected, when not empty
  bool stdout_terminal = false;            // standard output a terminal, collected
  bool unprivileged = false;               // drop root to nobody (for permission tests)
  unsigned run_as_uid = 0;                 // drop root to this user and group id
                                           // (no supplementary groups) when not 0
  int max_open_files = 0;                  // a lower open-file limit when not 0
  size_t max_address_space = 0;            // a memory limit in bytes when not 0
  size_t max_file_size = 0;                // a file-size limit in bytes when not 0
  bool close_stdout = false;               // start it with standard output closed
  bool interrupt_after_banner = false;     // send SIGINT once the banner shows
  size_t interrupt_after_bytes = 0;        // send SIGINT once standard output holds
                                           // this many bytes, when not 0
  bool stdout_reader_gone = false;         // standard output a pipe nobody reads:
                                           // its read end closed before the start
  int interrupt_signal = 0;                // the signal the two interrupt options
                                           // send, when not SIGINT
  bool interrupt_ignored = false;          // start it with SIGINT ignored, as a
                                           // background job of a script starts
  unsigned run_as = 0;                     // run as this user id, with the group id
                                           // of the same number and no other
                                           // groups, when not 0 (root only)
  unsigned alarm_seconds = 0;              // end it with SIGALRM after this many
                                           // seconds, when not 0: a guard for a
                                           // run that might never end
};

// Runs binary with options and waits for it.
RunResult RunProgram(const std::string& binary, const RunOptions& options);

// The environment of the test process itself, name to value.
std::map<std::string, std::string> InheritedEnvironment();

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_SUPPORT_PROCESS_H_
