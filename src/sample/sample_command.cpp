#include "sample/sample_command.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "bbsfiles/node_stats.h"
#include "host/host.h"
#include "host/host_tools.h"
#include "sample/sample_installation.h"

namespace quibtrak {

namespace {

// What the command line asks for.
struct SampleRequest {
  std::string dir;
  uint64_t callers = kSampleCallerCount;
  uint32_t seed = kSampleDefaultSeed;
  bool help = false;
};

// How reading the command line ended.
enum class ParseOutcome { kOk, kUsage, kBadValue };

// Reads text as a decimal number no greater than limit into *value.
bool ParseNumber(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (number > (limit - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

// Reads the value of option name into *value, no greater than limit; a
// failure is told on err.
bool ParseOptionValue(std::string_view name, std::string_view text, uint64_t limit,
                      uint64_t* value, std::ostream& err) {
  if (ParseNumber(text, limit, value)) return true;
  err << "quibtrak-sample: " << name << " wants a whole number from 0 to " << limit
      << ", not \"" << text << "\"\n";
  return false;
}

// Reads args into *request; what is wrong is told on err.
ParseOutcome ParseArguments(const std::vector<std::string>& args, SampleRequest* request,
                            std::ostream& err) {
  bool options_ended = false;
  int dirs = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      request->dir = arg;
      ++dirs;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      request->help = true;
      return ParseOutcome::kOk;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--callers" && name != "--seed") {
      err << "quibtrak-sample: unknown option " << name << "\n";
      return ParseOutcome::kUsage;
    }
    std::string text;
    if (equals != std::string::npos) {
      text = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      text = args[++i];
    } else {
      err << "quibtrak-sample: " << name << " wants a value\n";
      return ParseOutcome::kUsage;
    }
    uint64_t value = 0;
    const uint64_t limit =
        name == "--callers" ? kSampleMaxCallers : std::numeric_limits<uint32_t>::max();
    if (!ParseOptionValue(name, text, limit, &value, err)) {
      return ParseOutcome::kBadValue;
    }
    if (name == "--callers") {
      request->callers = value;
    } else {
      request->seed = static_cast<uint32_t>(value);
    }
  }
  if (dirs != 1) {
    err << "quibtrak-sample: "
        << (dirs == 0 ? "no directory given" : "more than one directory given") << "\n";
    return ParseOutcome::kUsage;
  }
  return ParseOutcome::kOk;
}

// Creates dir and the directories on the way to it that are missing, and
// returns its absolute name with links resolved.
std::string CreateDirectories(const std::string& dir) {
  if (dir.empty()) throw std::runtime_error("the directory name is empty");
  HostFailure failure;
  for (size_t cut = dir.find_first_of("/\\", 1); cut != std::string::npos;
       cut = dir.find_first_of("/\\", cut + 1)) {
    HostMakeDirectory(dir.substr(0, cut), &failure);
  }
  if (!HostMakeDirectory(dir, &failure)) {
    throw std::runtime_error("cannot create " + dir + ": " +
                             std::string(failure.what.View()));
  }
  std::string full;
  if (!HostFullPath(dir, &full, &failure)) {
    throw std::runtime_error("cannot resolve " + dir + ": " +
                             std::string(failure.what.View()));
  }
  return full;
}

// True for a byte a shell word may hold without quotes.
bool IsPlainShellByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_-+=./,:@%", c) != nullptr;
}

#ifdef _WIN32
// True when text, as part of a cmd.exe command line, must stand in double
// quotes: it holds a blank or another byte cmd.exe splits words at, or one
// it acts on (a file name cannot hold a double quote).
bool CmdNeedsQuotes(std::string_view text) {
  return text.find_first_of(" \t,;=()&|<>^") != std::string_view::npos;
}

// text as one word of a cmd.exe command line: unchanged unless it must stand
// in double quotes.
std::string CmdWord(std::string_view text) {
  if (!CmdNeedsQuotes(text)) return std::string(text);
  return "\"" + std::string(text) + "\"";
}
#endif

// The quibtrak program the printed lines run, by its absolute name: the one
// beside this program (both installed in one directory, or unpacked from
// the Windows zip into one folder), else the build tree's (this program's
// directory and QUIBTRAK_BUILT_DIR, relative to it), else the one in the
// directory the build installs programs to; its bare name, for PATH to
// find, when none of them is there.
std::string QuibtrakProgram() {
  const std::string name = QUIBTRAK_PROGRAM_NAME;
  std::vector<std::string> candidates;
  HostFailure failure;
  std::string self;
  if (HostProgramFile(&self, &failure)) {
    const std::string dir = self.substr(0, self.find_last_of("/\\") + 1);
    candidates.push_back(dir + name);
    candidates.push_back(dir + QUIBTRAK_BUILT_DIR + "/" + name);
  }
#ifndef _WIN32
  candidates.push_back(std::string(QUIBTRAK_INSTALLED_DIR) + "/" + name);
#endif
  for (const std::string& candidate : candidates) {
    std::string full;
    if (HostFullPath(candidate, &full, &failure)) return full;
  }
  return "quibtrak";
}

// The command's usage text, its lines ending in "\n".
std::string SampleUsage() {
  return "Usage: quibtrak-sample DIR [--callers N] [--seed S]\n"
         "Writes a sample System/X installation of three nodes into DIR (created\n"
         "when missing) for trying QuibTrak on: the node configurations, a\n"
         "caller log, the node statistics (node 3 a day behind) and an operator\n"
         "header.\n"
         "  --callers N  caller records in the log (default " +
         std::to_string(kSampleCallerCount) + ", at most " +
         std::to_string(kSampleMaxCallers) +
         ")\n"
         "  --seed S     picks the callers, 0 to 4294967295 (default " +
         std::to_string(kSampleDefaultSeed) +
         ")\n"
         "  --help       shows this text\n";
}

}  // namespace

std::string ShellWord(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) plain = plain && IsPlainShellByte(c);
  if (plain) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word.push_back(c);
    }
  }
  word += "'";
  return word;
}

int RunSampleCommand(const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
  SampleRequest request;
  switch (ParseArguments(args, &request, err)) {
    case ParseOutcome::kOk:
      break;
    case ParseOutcome::kUsage:
      err << SampleUsage();
      return kSampleExitUsage;
    case ParseOutcome::kBadValue:
      return kSampleExitFailure;
  }
  if (request.help) {
    out << SampleUsage();
    return kSampleExitOk;
  }
  try {
    const std::string dir = CreateDirectories(request.dir);
    WriteSampleInstallation(dir, HostLocalDate(), request.seed, request.callers);
    out << "Wrote " << kSampleBoardName << ", a sample installation of "
        << static_cast<int>(kSampleNodeCount) << " nodes with " << request.callers
        << " callers (seed " << request.seed << "), to " << dir << ".\n"
        << "Run QuibTrak on it with:\n";
    const std::string program = QuibtrakProgram();
#ifdef _WIN32
    // The lines to type at the cmd.exe prompt.
    const std::string system = "SYSTEM=" + dir + "\\";
    out << "  cd /d " << CmdWord(dir) << "\n"
        << "  set " << (CmdNeedsQuotes(dir) ? "\"" + system + "\"" : system) << "\n"
        << "  " << CmdWord(program) << " 1 10\n";
#else
    out << "  cd " << ShellWord(dir) << " && SYSTEM=" << ShellWord(dir + "/") << " "
        << ShellWord(program) << " 1 10\n";
#endif
    out << "The report is written to " << dir << HostSeparator() << "quibtrak.pcb.\n";
  } catch (const std::exception& failure) {
    err << "quibtrak-sample: " << failure.what() << "\n";
    return kSampleExitFailure;
  }
  return kSampleExitOk;
}

}  // namespace quibtrak
