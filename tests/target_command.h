// Starting the programs built here from a test: directly on a native build,
// through the emulator (qemu-user) when the build is for another machine.
#ifndef QUIBTRAK_TESTS_TARGET_COMMAND_H_
#define QUIBTRAK_TESTS_TARGET_COMMAND_H_

#include <string>
#include <vector>

#include "tests/target_emulator.h"

namespace quibtrak::test {

// The emulator's command words (its absolute path first), or none.
inline std::vector<std::string> TargetEmulator() {
  return std::vector<std::string>{QUIBTRAK_TARGET_EMULATOR_WORDS};
}

// True when the programs under test run in an emulator.
inline bool UnderEmulation() { return !TargetEmulator().empty(); }

// The argument vector that runs binary with args: the emulator's words, then
// binary and args. Its first word is the file to execute.
inline std::vector<std::string> TargetCommand(const std::string& binary,
                                              const std::vector<std::string>& args) {
  std::vector<std::string> command = TargetEmulator();
  command.push_back(binary);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Why a test is skipped under emulation, for GTEST_SKIP().
inline std::string NotUnderEmulation(const std::string& why) {
  return "not run under user-mode emulation (" + TargetEmulator()[0] + "): " + why;
}

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_TARGET_COMMAND_H_
