// quibtrak.service as systemd runs it: its check and its run, read from the
// unit as this build configures it, with the environment file the package
// ships. The run goes into a sandbox made by bubblewrap as the unit's own
// (read-only /usr, /etc and /boot, a private /tmp, a minimal /dev, no
// network, the unit's capabilities and umask, the BBS tree alone writable),
// as the BBS's user and as root; the page's step after it (ExecStartPost)
// there too, its quibtrak-view beside quibtrak.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

// The bubblewrap program (Debian's bubblewrap).
constexpr char kBwrap[] = "/usr/bin/bwrap";
// The program that runs a command as the BBS's user (util-linux).
constexpr char kSetpriv[] = "/usr/bin/setpriv";
// The tracer that lists the system calls a command makes.
constexpr char kStrace[] = "/usr/bin/strace";
// systemd's tool, which lists the calls of each group a filter names.
constexpr char kSystemdAnalyze[] = "/usr/bin/systemd-analyze";

// ---------------------------------------------------------------------------
// The unit and the environment file, read as systemd reads them.

// The values of every assignment of key in the unit file text, in order.
// A line ending in a backslash goes on with the next, the backslash read as
// a space.
std::vector<std::string> UnitSettings(const std::string& text, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(text);
  std::string line;
  std::string joined;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\\') {
      line.back() = ' ';
      joined += line;
      continue;
    }
    joined += line;
    if (joined.compare(0, key.size() + 1, key + "=") == 0) {
      values.push_back(joined.substr(key.size() + 1));
    }
    joined.clear();
  }
  return values;
}

// The one value of key in the unit; fails the test when it has not exactly
// one.
std::string UnitSetting(const std::string& text, const std::string& key) {
  const std::vector<std::string> values = UnitSettings(text, key);
  EXPECT_EQ(values.size(), 1u) << key << "= in the unit";
  return values.empty() ? std::string() : values.front();
}

// The words of a command line as systemd splits them: separated by blanks,
// quoted with '...' or "...", a backslash taking the next character.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      word += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      in_word = true;
    } else if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The value of name in env, "" when unset.
std::string ValueOf(const std::map<std::string, std::string>& env,
                    const std::string& name) {
  const auto found = env.find(name);
  return found == env.end() ? std::string() : found->second;
}

// The command line of an Exec setting as systemd starts it in env: "%%" is
// a "%" (the unit uses no other specifier), "$$" a "$", "${NAME}" the value
// of NAME within its word, and a word "$NAME" the words of NAME's value.
std::vector<std::string> CommandOf(const std::string& line,
                                   const std::map<std::string, std::string>& env) {
  std::vector<std::string> command;
  for (const std::string& word : SplitWords(line)) {
    if (word.size() > 1 && word[0] == '$' && word[1] != '$' && word[1] != '{') {
      for (const std::string& part : SplitWords(ValueOf(env, word.substr(1)))) {
        command.push_back(part);
      }
      continue;
    }
    std::string expanded;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word.compare(i, 2, "$$") == 0 || word.compare(i, 2, "%%") == 0) {
        expanded += word[i];
        ++i;
      } else if (word.compare(i, 2, "${") == 0 &&
                 word.find('}', i) != std::string::npos) {
        const size_t end = word.find('}', i);
        expanded += ValueOf(env, word.substr(i + 2, end - i - 2));
        i = end;
      } else {
        expanded += word[i];
      }
    }
    command.push_back(expanded);
  }
  return command;
}

// The assignments of an environment file as systemd reads them: "#" and
// ";" lines are comments; a value in '...' is taken as it stands, in "..."
// with backslash escapes, and bare with its blanks around cut.
std::map<std::string, std::string> ReadEnvironmentFile(const std::string& text) {
  std::map<std::string, std::string> env;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
    const size_t equals = line.find('=', start);
    if (equals == std::string::npos) continue;
    std::string name = line.substr(start, equals - start);
    name.erase(name.find_last_not_of(" \t") + 1);
    std::string value = line.substr(equals + 1);
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos
                       ? value.size()
                       : value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      std::string unescaped;
      for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        unescaped += value[i];
      }
      value = unescaped;
    }
    env[name] = value;
  }
  return env;
}

// The environment file with the "#" of every commented-out setting taken
// away: the shipped example's values, as a sysop uncomments them.
std::string Uncommented(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string out;
  while (std::getline(lines, line)) {
    size_t name_end = 1;
    while (name_end < line.size() &&
           (std::isupper(static_cast<unsigned char>(line[name_end])) ||
            std::isdigit(static_cast<unsigned char>(line[name_end])) ||
            line[name_end] == '_')) {
      ++name_end;
    }
    const bool setting = line.size() > 1 && line[0] == '#' && name_end > 1 &&
                         name_end < line.size() && line[name_end] == '=';
    out += (setting ? line.substr(1) : line) + "\n";
  }
  return out;
}

// The environment systemd gives a service: its PATH, the file's settings,
// and the tests' TZ when they have one.
std::map<std::string, std::string> ServiceEnvironment(
    const std::map<std::string, std::string>& file) {
  std::map<std::string, std::string> env = file;
  env["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;
  return env;
}

// The configured unit's text.
std::string UnitText() { return ReadFile(QUIBTRAK_SERVICE_UNIT); }

// The environment file the package ships.
std::string ShippedEnvironmentFile() { return ReadFile(QUIBTRAK_ENVIRONMENT_FILE); }

// Runs command (its first word the program) with the environment env.
RunResult RunCommand(const std::vector<std::string>& command,
                     const std::map<std::string, std::string>& env) {
  RunOptions options;
  options.args.assign(command.begin() + 1, command.end());
  options.env = env;
  return RunProgram(command.front(), options);
}

// ---------------------------------------------------------------------------
// The check before the run.

// The unit reads the file only where it is: a missing file is the check's
// to report, not a failure of systemd's own.
TEST(ServiceEndToEnd, EnvironmentFileMayBeMissing) {
  EXPECT_EQ(UnitSetting(UnitText(), "EnvironmentFile"), "-/etc/default/quibtrak");
}

// Until the file sets the four settings a run needs, the check before the
// run fails with one line naming those it lacks; set, it says nothing.
TEST(ServiceEndToEnd, CheckNamesWhatTheFileLacks) {
  const std::string shipped = ShippedEnvironmentFile();
  const std::string configured = Uncommented(shipped);
  const std::string prefix =
      "quibtrak.service: /etc/default/quibtrak is not configured: set ";
  struct Case {
    std::string name;
    std::string file;     // the environment file's text
    int status;           // the check's exit status
    std::string message;  // what follows the prefix on standard error ("" none)
  };
  const std::vector<Case> cases = {
      {"as shipped", shipped, 78,
       "SYSTEM, QUIBTRAK_DISPLAY, QUIBTRAK_NODE and QUIBTRAK_COUNT"},
      {"missing", "", 78, "SYSTEM, QUIBTRAK_DISPLAY, QUIBTRAK_NODE and QUIBTRAK_COUNT"},
      {"uncommented", configured, 0, ""},
      {"count empty", configured + "QUIBTRAK_COUNT=\n", 78, "QUIBTRAK_COUNT"},
      {"display commented out",
       "SYSTEM='C:\\BBS\\'\nQUIBTRAK_NODE=1\nQUIBTRAK_COUNT=15\n# QUIBTRAK_DISPLAY=/x\n",
       78, "QUIBTRAK_DISPLAY"},
      {"display and node", "SYSTEM=/srv/bbs/\nQUIBTRAK_COUNT=15\n", 78,
       "QUIBTRAK_DISPLAY and QUIBTRAK_NODE"},
      {"only the drive", "QUIBTRAK_DRIVE_C=/srv/dosbox/c\n", 78,
       "SYSTEM, QUIBTRAK_DISPLAY, QUIBTRAK_NODE and QUIBTRAK_COUNT"},
      // Not there, but /home is not hidden (ProtectHome=no): the run's to
      // say (the systemd check has the hidden case).
      {"display under /home, not hidden",
       "SYSTEM=/srv/bbs/\nQUIBTRAK_DISPLAY=/home/quibtrak-test-no-such-dir\n"
       "QUIBTRAK_NODE=1\nQUIBTRAK_COUNT=15\n",
       0, ""},
  };
  const std::string check = UnitSetting(UnitText(), "ExecStartPre");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto env = ServiceEnvironment(ReadEnvironmentFile(c.file));
    const RunResult run = RunCommand(CommandOf(check, env), env);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message.empty() ? "" : prefix + c.message + "\n");
  }
}

// ---------------------------------------------------------------------------
// The run in the sandbox.

// A user and group id nobody on this machine has: the BBS's user.
uid_t UnusedId() {
  uid_t id = 4242;
  while (getpwuid(id) != nullptr || getgrgid(static_cast<gid_t>(id)) != nullptr) ++id;
  return id;
}

// Gives every entry below path (and path) to id, directories 0755 and files
// 0644, as the BBS's own files are.
void GiveTree(const std::string& path, uid_t id) {
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
  ASSERT_EQ(lchown(path.c_str(), id, static_cast<gid_t>(id)), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), S_ISDIR(info.st_mode) ? 0755 : 0644), 0) << path;
  if (!S_ISDIR(info.st_mode)) return;
  DIR* stream = opendir(path.c_str());
  ASSERT_NE(stream, nullptr) << path;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") GiveTree(path + "/" + name, id);
  }
  closedir(stream);
}

// Every name in dir with its owner and mode ("quibtrak.pcb 4242 644").
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (lstat((dir + "/" + name).c_str(), &info) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
    names.insert(name + " " + std::to_string(info.st_uid) + " " + mode);
  }
  closedir(stream);
  return names;
}

// Replaces every "from" in text by "to".
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Who a sandboxed command runs as.
enum class As { kBbsUser, kRoot };

// The bubblewrap sandbox of the unit, around a command: the host's /usr
// (holding the built quibtrak where the unit names it), /etc and /boot
// read-only, its /bin, /lib... links, a private /proc, /tmp and minimal
// /dev, no network, IPC or host name of the host's; the host directory
// tree bound read-write at mount_at.
class Sandbox {
 public:
  // program: the path the unit names quibtrak by; stage: a directory for
  // the built program's copy at that path.
  Sandbox(const std::string& program, const std::string& stage) {
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
      struct stat info;
      if (lstat(top, &info) != 0) continue;
      if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(top, target, sizeof target - 1);
        if (n <= 0) continue;
        mounts_.insert(mounts_.end(), {"--symlink", std::string(target, n), top});
      } else {
        mounts_.insert(mounts_.end(), {"--ro-bind", top, top});
      }
    }
    // The built programs take the installed ones' place, quibtrak-view
    // beside quibtrak: over /usr, a read-only overlay holding them.
    const std::string view = program.substr(0, program.rfind('/') + 1) + "quibtrak-view";
    if (program.compare(0, 5, "/usr/") == 0) {
      for (const auto& [path, built] :
           {std::pair{program, QUIBTRAK_BIN}, std::pair{view, QUIBTRAK_VIEW_BIN}}) {
        const std::string copy = stage + path.substr(4);
        MakeParents(copy);
        WriteFile(copy, ReadFile(built));
        chmod(copy.c_str(), 0755);
      }
      mounts_.insert(mounts_.end(), {"--overlay-src", "/usr", "--overlay-src", stage,
                                     "--ro-overlay", "/usr"});
    } else {
      mounts_.insert(mounts_.end(),
                     {"--ro-bind", "/usr", "/usr", "--ro-bind", QUIBTRAK_BIN, program,
                      "--ro-bind", QUIBTRAK_VIEW_BIN, view});
    }
    mounts_.insert(mounts_.end(), {"--ro-bind",
                                   "/etc",
                                   "/etc",
                                   "--ro-bind-try",
                                   "/boot",
                                   "/boot",
                                   "--proc",
                                   "/proc",
                                   "--dev",
                                   "/dev",
                                   "--perms",
                                   "1777",
                                   "--tmpfs",
                                   "/tmp",
                                   "--unshare-net",
                                   "--unshare-ipc",
                                   "--unshare-pid",
                                   "--unshare-uts",
                                   "--unshare-cgroup-try",
                                   "--die-with-parent"});
  }

  // Runs command in the sandbox with tree at mount_at, as who says (root
  // with only the capabilities given), with the environment env and the
  // umask mask.
  RunResult Run(const std::vector<std::string>& command, const std::string& tree,
                const std::string& mount_at, As who, uid_t bbs_user,
                const std::vector<std::string>& capabilities, mode_t mask,
                const std::map<std::string, std::string>& env) const {
    RunOptions options;
    options.args = mounts_;
    // The directories on the way, open to every user as on the host.
    for (size_t slash = mount_at.find('/', 1); slash != std::string::npos;
         slash = mount_at.find('/', slash + 1)) {
      options.args.insert(options.args.end(),
                          {"--perms", "0755", "--dir", mount_at.substr(0, slash)});
    }
    options.args.insert(options.args.end(), {"--bind", tree, mount_at, "--chdir", "/"});
    if (!trace_dir_.empty()) {
      options.args.insert(options.args.end(), {"--perms", "0755", "--dir", "/run",
                                               "--bind", trace_dir_, kTraceMount});
    }
    if (who == As::kRoot) {
      options.args.insert(options.args.end(), {"--cap-drop", "ALL"});
      for (const std::string& capability : capabilities) {
        options.args.insert(options.args.end(), {"--cap-add", capability});
      }
      options.args.push_back("--");
    } else {
      const std::string id = std::to_string(bbs_user);
      options.args.insert(options.args.end(), {"--", kSetpriv, "--reuid=" + id,
                                               "--regid=" + id, "--clear-groups", "--"});
    }
    if (!trace_dir_.empty()) {
      options.args.insert(options.args.end(),
                          {kStrace, "-f", "-qq", "-o",
                           std::string(kTraceMount) + "/" + std::to_string(++traces_)});
    }
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.env = env;
    const mode_t old_mask = umask(mask);
    RunResult run = RunProgram(kBwrap, options);
    umask(old_mask);
    return run;
  }

  // Runs every command from now on under strace, its trace written into
  // dir (open to every user).
  void TraceInto(const std::string& dir) { trace_dir_ = dir; }

  // The names of the system calls the traced commands made.
  std::set<std::string> TracedCalls() const {
    std::set<std::string> calls;
    for (int n = 1; n <= traces_; ++n) {
      std::istringstream lines(ReadFile(trace_dir_ + "/" + std::to_string(n)));
      std::string line;
      while (std::getline(lines, line)) {
        // "PID   name(arguments) = result"; signals, exits and the ends of
        // calls that were interrupted ("<... name resumed>") are no calls.
        const size_t start = line.find_first_not_of(' ', line.find(' '));
        const size_t open = line.find('(');
        if (start == std::string::npos || open == std::string::npos || open < start)
          continue;
        const std::string name = line.substr(start, open - start);
        if (name.empty() || !std::islower(static_cast<unsigned char>(name[0]))) continue;
        calls.insert(name);
      }
    }
    return calls;
  }

  // Why the sandbox cannot be made here, or "" when it can.
  std::string Unavailable() const {
    if (access(kBwrap, X_OK) != 0) {
      return std::string(kBwrap) + " not found (Debian: apt-get install bubblewrap)";
    }
    if (access(kSetpriv, X_OK) != 0) return std::string(kSetpriv) + " not found";
    if (geteuid() != 0)
      return "not root: the runs as the BBS's user and as root need root";
    RunOptions options;
    options.args = mounts_;
    options.args.insert(options.args.end(), {"--", "/bin/true"});
    const RunResult probe = RunProgram(kBwrap, options);
    if (probe.exit_status != 0) {
      return "bwrap cannot make the sandbox here (exit " +
             std::to_string(probe.exit_status) + "): " + probe.err;
    }
    return "";
  }

  // Why commands cannot be traced here, or "" when they can.
  static std::string CannotTrace() {
    if (access(kStrace, X_OK) != 0) {
      return std::string(kStrace) + " not found (Debian: apt-get install strace)";
    }
    if (access(kSystemdAnalyze, X_OK) != 0) {
      return std::string(kSystemdAnalyze) +
             " not found (Debian: apt-get install systemd)";
    }
    return "";
  }

 private:
  // Where the trace directory appears in the sandbox.
  static constexpr char kTraceMount[] = "/run/quibtrak-trace";

  std::vector<std::string> mounts_;
  std::string trace_dir_;   // the traces' directory, "" when not tracing
  mutable int traces_ = 0;  // the traces written so far
};

// The shipped example's values name the BBS's drive C: /srv/dosbox/c.
constexpr char kExampleDrive[] = "/srv/dosbox/c";

// What the sandboxed runs take from the configured unit.
struct ServiceUnit {
  ServiceUnit() {
    const std::string unit = UnitText();
    check = UnitSetting(unit, "ExecStartPre");
    start = UnitSetting(unit, "ExecStart");
    post = UnitSetting(unit, "ExecStartPost");
    capabilities = SplitWords(UnitSetting(unit, "CapabilityBoundingSet"));
    mask = static_cast<mode_t>(std::stoul(UnitSetting(unit, "UMask"), nullptr, 8));
    filter = UnitSettings(unit, "SystemCallFilter");
    const std::vector<std::string> words = CommandOf(start, {});
    EXPECT_EQ(words.size(), 5u) << start;  // env --chdir= PROGRAM NODE COUNT
    if (words.size() > 2) program = words[2];
  }
  std::string check;                      // the ExecStartPre= line
  std::string start;                      // the ExecStart= line
  std::string post;                       // the ExecStartPost= line
  std::vector<std::string> capabilities;  // CapabilityBoundingSet=
  mode_t mask = 0;                        // UMask=
  std::vector<std::string> filter;        // every SystemCallFilter= line, in order
  std::string program;                    // where ExecStart names quibtrak
};

// The service's check and run, in the sandbox, as the BBS's user, as root,
// and as the BBS's user again, for the BBS's drive C: at drive (the shipped
// example's values moved there): each run writes the report; a run as root
// keeps the report's owner and mode and leaves nothing in the display
// directory that the BBS's user cannot replace; the BBS's files are read,
// never written.
void RunsAsTheBbsUserAndAsRoot(const ServiceUnit& unit, const Sandbox& sandbox,
                               uid_t bbs_user, const std::string& drive) {
  const std::string shipped = Uncommented(ShippedEnvironmentFile());
  ASSERT_NE(shipped.find(std::string("QUIBTRAK_DRIVE_C=") + kExampleDrive),
            std::string::npos)
      << shipped;
  OnOneDate([&](const std::string& today) {
    // The drive's tree: the BBS in C:\BBS\, its data in C:\BBS\DATA\, the
    // display directory C:\BBS\DISPLAY\, all the BBS user's.
    Installation bbs;
    bbs.WriteConfig(1, "1", "C:\\BBS\\DATA\\");
    bbs.WriteLog(
        {Caller(1, "Alice", "Here", "10:00", "10:05", "28800", "", 0, 0),
         Caller(2, "Bob", "There", "11:00", "11:30", "14400", "d", 2048, 1234567)});
    bbs.WriteStats(1, Stats(today, 3, 2048000, 1024, 2, 200, 100));
    bbs.dir.MakeDir("BBS/DISPLAY");
    GiveTree(bbs.dir.path(), bbs_user);
    const std::string display = bbs.dir.Path("BBS/DISPLAY");
    const auto data_before = Snapshot(bbs.dir.Path("BBS/DATA"));
    const std::string config_before = ReadFile(bbs.dir.Path("BBS/Config.1"));

    const auto env =
        ServiceEnvironment(ReadEnvironmentFile(Replaced(shipped, kExampleDrive, drive)));
    const std::string report =
        expect::kDefaultHeader + expect::kTitles +
        "14400 02 Bob             There                 11:00-11:30 (d-----)   2kb "
        "1.2mb\r\n"
        "28800 01 Alice           Here                  10:00-10:05 (------)   -     -  "
        "\r\n" +
        expect::TotalsBox("1,024", "2,048,000", "3", "100", "200", "2") +
        expect::kClosing;
    const std::string id = std::to_string(bbs_user);

    struct Step {
      const char* name;
      As who;
      std::set<std::string> listing;  // the display directory after it
    };
    const std::vector<Step> steps = {
        {"the BBS's user", As::kBbsUser, {"quibtrak.pcb " + id + " 644"}},
        // Root keeps no file of its own beside the BBS user's report: the
        // earlier report it swapped out is removed, not kept.
        {"root", As::kRoot, {"quibtrak.pcb " + id + " 664"}},
        {"the BBS's user again",
         As::kBbsUser,
         {"quibtrak.pcb " + id + " 664", "qtreport.tmp " + id + " 664"}},
    };
    for (size_t n = 0; n < steps.size(); ++n) {
      const Step& step = steps[n];
      SCOPED_TRACE(step.name);
      const RunResult checked =
          sandbox.Run(CommandOf(unit.check, env), bbs.dir.path(), drive, step.who,
                      bbs_user, unit.capabilities, unit.mask, env);
      EXPECT_EQ(checked.exit_status, 0) << checked.err;
      EXPECT_EQ(checked.out + checked.err, "");
      const RunResult run =
          sandbox.Run(CommandOf(unit.start, env), bbs.dir.path(), drive, step.who,
                      bbs_user, unit.capabilities, unit.mask, env);
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_EQ(AfterBanner(run.out),
                expect::kGetting + expect::kDefaultHeaderNote + expect::kStatsDone);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadFile(display + "/quibtrak.pcb"), report);
      EXPECT_EQ(Listing(display), step.listing);
      // The report made group-writable by the sysop: the runs that replace
      // it keep that mode.
      if (n == 0) {
        ASSERT_EQ(chmod((display + "/quibtrak.pcb").c_str(), 0664), 0);
      }
    }
    EXPECT_EQ(Snapshot(bbs.dir.Path("BBS/DATA")), data_before);
    EXPECT_EQ(ReadFile(bbs.dir.Path("BBS/Config.1")), config_before);
  });
}

// The runs for a BBS tree under /srv (the shipped example's values), /opt
// and /home (where the sysop's drop-in sets ProtectHome=no).
TEST(ServiceEndToEnd, RunsInTheUnitsSandboxAsTheBbsUserAndAsRoot) {
  const ServiceUnit unit;
  ScratchDir stage;
  const Sandbox sandbox(unit.program, stage.path());
  if (const std::string why = sandbox.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const uid_t bbs_user = UnusedId();
  for (const char* drive : {"/srv/dosbox/c", "/opt/dosbox/c", "/home/bbs/dosbox/c"}) {
    SCOPED_TRACE(drive);
    RunsAsTheBbsUserAndAsRoot(unit, sandbox, bbs_user, drive);
  }
}

// The page's step after a run, in the sandbox as the BBS's user: the page
// is made from the report the run wrote, in whichever letter case it lies
// in the display directory (DOS made QUIBTRAK.PCB, and the run replaces it
// under that name).
TEST(ServiceEndToEnd, ThePageIsMadeFromTheReportInAnyLetterCase) {
  const ServiceUnit unit;
  ScratchDir stage;
  const Sandbox sandbox(unit.program, stage.path());
  if (const std::string why = sandbox.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const uid_t bbs_user = UnusedId();
  const std::string shipped = Uncommented(ShippedEnvironmentFile());
  for (const char* name : {"quibtrak.pcb", "QUIBTRAK.PCB", "QuibTrak.Pcb"}) {
    SCOPED_TRACE(name);
    Installation bbs;
    bbs.WriteConfig(1, "1", "C:\\BBS\\DATA\\");
    bbs.WriteLog({Caller(1, "Alice", "Here", "10:00", "10:05", "28800", "", 0, 0),
                  Caller(2, "Bob", "There", "11:00", "11:30", "14400", "", 0, 0)});
    bbs.dir.MakeDir("BBS/DISPLAY");
    bbs.dir.MakeDir("www");
    WriteFile(bbs.dir.Path("BBS/DISPLAY/") + name, "an earlier report\r\n");
    auto env = ServiceEnvironment(ReadEnvironmentFile(shipped));
    env["QUIBTRAK_HTML"] = std::string(kExampleDrive) + "/www/lastcallers.html";
    OnOneDate([&](const std::string& today) {
      bbs.WriteStats(1, Stats(today, 3, 2048000, 1024, 2, 200, 100));
      GiveTree(bbs.dir.path(), bbs_user);
      for (const std::string* line : {&unit.check, &unit.start, &unit.post}) {
        const RunResult run =
            sandbox.Run(CommandOf(*line, env), bbs.dir.path(), kExampleDrive,
                        As::kBbsUser, bbs_user, unit.capabilities, unit.mask, env);
        EXPECT_EQ(run.exit_status, 0) << *line << ": " << run.err;
        EXPECT_EQ(run.err, "") << *line;
      }
    });
    // The run replaced the report under its name; the page shows its callers.
    std::set<std::string> reports;
    for (const std::string& entry : Listing(bbs.dir.Path("BBS/DISPLAY"))) {
      const std::string file = entry.substr(0, entry.find(' '));
      if (strcasecmp(file.c_str(), "quibtrak.pcb") == 0) reports.insert(file);
    }
    EXPECT_EQ(reports, std::set<std::string>{name});
    EXPECT_NE(ReadFile(bbs.dir.Path("BBS/DISPLAY/") + name).find("Alice"),
              std::string::npos);
    const std::string page = ReadFile(bbs.dir.Path("www/lastcallers.html"));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
    EXPECT_NE(page.find("Alice"), std::string::npos) << page;
    EXPECT_NE(page.find("Bob"), std::string::npos) << page;
    EXPECT_EQ(page.find("an earlier report"), std::string::npos) << page;
  }
}

// The system calls of the filter group or call name, its groups expanded,
// as systemd-analyze lists them.
std::set<std::string> FilterCalls(const std::string& name) {
  if (name.empty() || name[0] != '@') return {name};
  RunOptions options;
  options.args = {"syscall-filter", "--no-pager", name};
  options.env = {{"PATH", "/usr/bin:/bin"}};
  const RunResult listed = RunProgram(kSystemdAnalyze, options);
  EXPECT_EQ(listed.exit_status, 0) << name << ": " << listed.err;
  std::set<std::string> calls;
  std::istringstream lines(listed.out);
  std::string line;
  std::getline(lines, line);  // the group's own name
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#') continue;
    const std::set<std::string> more = FilterCalls(line.substr(start));
    calls.insert(more.begin(), more.end());
  }
  return calls;
}

// The calls a run may make under the unit's SystemCallFilter= lines: the
// first, an allow list, says what may be called; later ones add to it, or
// with "~" take away from it.
std::set<std::string> AllowedCalls(const std::vector<std::string>& filter) {
  std::set<std::string> allowed;
  for (const std::string& line : filter) {
    const bool deny = !line.empty() && line[0] == '~';
    for (const std::string& word : SplitWords(deny ? line.substr(1) : line)) {
      for (const std::string& call : FilterCalls(word)) {
        if (deny) {
          allowed.erase(call);
        } else {
          allowed.insert(call);
        }
      }
    }
  }
  return allowed;
}

// The same runs, traced: every system call the check and the runs make, as
// the BBS's user and as root, is one the unit's filter allows (a call it
// does not allow would fail with EPERM under systemd).
TEST(ServiceEndToEnd, RunsMakeOnlyCallsTheFilterAllows) {
#ifdef QUIBTRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers' run-time makes calls of its own";
#endif
  const ServiceUnit unit;
  ASSERT_FALSE(unit.filter.empty());
  ASSERT_NE(unit.filter.front()[0], '~') << "the filter starts with an allow list";
  ScratchDir stage;
  Sandbox sandbox(unit.program, stage.path());
  if (const std::string why = sandbox.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  if (const std::string why = Sandbox::CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir traces;
  sandbox.TraceInto(traces.path());
  RunsAsTheBbsUserAndAsRoot(unit, sandbox, UnusedId(), kExampleDrive);

  const std::set<std::string> calls = sandbox.TracedCalls();
  const std::set<std::string> allowed = AllowedCalls(unit.filter);
  // The calls the run's own replacement of the report makes are there.
  for (const char* call : {"flock", "fcntl", "fchown", "fchmod", "renameat2", "openat"}) {
    EXPECT_EQ(calls.count(call), 1u) << call << " not traced";
  }
  std::set<std::string> refused;
  for (const std::string& call : calls) {
    if (allowed.count(call) == 0) refused.insert(call);
  }
  EXPECT_EQ(refused, std::set<std::string>()) << "calls the filter refuses";
}

}  // namespace
}  // namespace quibtrak::test
