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
  bool force = false;    // write over an installation found in dir
  std::string dos_home;  // the DOS name of dir, for DOS names; empty for the host's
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
    if (arg == "--force") {
      request->force = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--callers" && name != "--seed" && name != "--dos") {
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
    if (name == "--dos") {
      if (!ParseDosHome(text, &request->dos_home)) {
        err << "quibtrak-sample: --dos wants the DOS name of the directory, a drive "
               "letter and 8.3 names (e.g. C:\\BBS), at most "
            << kSampleMaxDosHomeLength << " characters, not \"" << text << "\"\n";
        return ParseOutcome::kBadValue;
      }
      continue;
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

// The directory that is drive dos_home[0] when dir is dos_home there: dir
// without as many last parts as dos_home has after its drive, each equal
// to its part ignoring case; empty when they differ.
std::string DriveRootOf(const std::string& dir, const std::string& dos_home) {
  std::string root = dir;
  size_t end = dos_home.size();
  while (end > 2) {
    const size_t start = dos_home.rfind('\\', end - 1);
    const std::string part = dos_home.substr(start + 1, end - start - 1);
    const size_t cut = root.find_last_of("/\\");
    if (cut == std::string::npos || root.size() - cut - 1 != part.size()) return "";
    for (size_t i = 0; i < part.size(); ++i) {
      char c = root[cut + 1 + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != part[i]) return "";
    }
    root.erase(cut == 0 ? 1 : cut);
    end = start;
  }
  return root;
}

// Tells how to run QuibTrak on the installation in dir written with DOS
// names, dir being dos_home: QUIBTRAK.EXE in DOSBox, and program here with
// the drive mapped by its QUIBTRAK_DRIVE_ variable.
void TellDosRun(const std::string& dir, const std::string& dos_home,
                const std::string& program, std::ostream& out) {
  const std::string root = DriveRootOf(dir, dos_home);
  const char drive = dos_home[0];
  const std::string system = dos_home + "\\";
  const std::string home_dir = dos_home.size() > 2 ? dos_home.substr(2) : "\\";
  if (root.empty()) {
    out << "Run QUIBTRAK.EXE on it in DOS or DOSBox, where " << dir << " is " << dos_home
        << ":\n";
  } else {
    out << "Run QUIBTRAK.EXE on it in DOSBox (drive " << drive << ": being " << root
        << "):\n"
        << "  mount " << static_cast<char>(drive - 'A' + 'a') << " \"" << root << "\"\n";
  }
  out << "  " << drive << ":\n"
      << "  cd " << home_dir << "\n"
      << "  set SYSTEM=" << system << "\n"
      << "  QUIBTRAK 1 10\n";
  if (root.empty()) return;
  out << "or here, drive " << drive << ": mapped to " << root << ":\n";
#ifdef _WIN32
  const std::string variable = std::string("QUIBTRAK_DRIVE_") + drive + "=" + root;
  out << "  cd /d " << CmdWord(dir) << "\n"
      << "  set " << (CmdNeedsQuotes(root) ? "\"" + variable + "\"" : variable) << "\n"
      << "  set SYSTEM=" << system << "\n"
      << "  " << CmdWord(program) << " 1 10\n";
#else
  out << "  cd " << ShellWord(dir) << " && QUIBTRAK_DRIVE_" << drive << "="
      << ShellWord(root) << " SYSTEM=" << ShellWord(system) << " " << ShellWord(program)
      << " 1 10\n";
#endif
}

// The command's usage text, its lines ending in "\n".
std::string SampleUsage() {
  return "Usage: quibtrak-sample DIR [--callers N] [--seed S] [--dos C:\\BBS] [--force]\n"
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
         "  --dos NAME   DOS names (CONFIG.1, DATA\\LASTCALL.DAT), the data directory\n"
         "               named NAME\\DATA\\, for DOS or DOSBox seeing DIR as NAME\n"
         "  --force      writes over an installation found in DIR\n"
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
    const std::vector<std::string> found = FindBbsInstallation(dir);
    if (!found.empty() && !request.force) {
      err << "quibtrak-sample: " << dir << " holds a BBS installation (";
      for (size_t i = 0; i < found.size(); ++i) err << (i > 0 ? ", " : "") << found[i];
      err << "): nothing written; choose an empty directory, or give --force to "
             "write the sample over its files\n";
      return kSampleExitFailure;
    }
    WriteSampleInstallation(dir, HostLocalDate(), request.seed, request.callers,
                            SampleNaming{request.dos_home});
    out << "Wrote " << kSampleBoardName << ", a sample installation of "
        << static_cast<int>(kSampleNodeCount) << " nodes with " << request.callers
        << " callers (seed " << request.seed << "), to " << dir;
    if (!request.dos_home.empty()) {
      out << ", with DOS names, as " << request.dos_home
          << (request.dos_home.size() == 2 ? "\\" : "");
    }
    out << ".\n";
    const std::string program = QuibtrakProgram();
    if (!request.dos_home.empty()) {
      TellDosRun(dir, request.dos_home, program, out);
    } else {
      out << "Run QuibTrak on it with:\n";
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
    }
    out << "The report is written to " << dir << kHostSeparator << "quibtrak.pcb.\n";
  } catch (const std::exception& failure) {
    err << "quibtrak-sample: " << failure.what() << "\n";
    return kSampleExitFailure;
  }
  return kSampleExitOk;
}

}  // namespace quibtrak
