// The quibtrak-sample command: writes the sample installation into a
// directory and tells how to run QuibTrak on it.
#ifndef QUIBTRAK_SAMPLE_SAMPLE_COMMAND_H_
#define QUIBTRAK_SAMPLE_SAMPLE_COMMAND_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quibtrak {

// Exit status of a written installation.
constexpr int kSampleExitOk = 0;

// Exit status when the installation cannot be written or an option's value
// is not acceptable.
constexpr int kSampleExitFailure = 1;

// Exit status when the command line is not understood.
constexpr int kSampleExitUsage = 2;

// The most caller records the command writes (about 17 GB).
constexpr uint64_t kSampleMaxCallers = 100000000;

// text as one word of a POSIX shell command line: unchanged when it holds
// nothing the shell treats specially, else in single quotes.
std::string ShellWord(std::string_view text);

// Runs the command on its arguments (those after the program name): the
// how-to or the usage on out, failures on err. Returns the exit status.
int RunSampleCommand(const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

}  // namespace quibtrak

#endif  // QUIBTRAK_SAMPLE_SAMPLE_COMMAND_H_
