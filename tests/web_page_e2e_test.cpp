// The service's two command lines as systemd runs them: ExecStart and
// ExecStartPost, taken from the unit this build configures, with the
// environment of a test copy of the example /etc/default/quibtrak, over a
// sample installation; and the web page they write, rendered by a real
// browser (Debian's chromium, headless).
//
// The unit's lines and the environment file are read by a plain reference
// of systemd's own rules (systemd.service(5), systemd.exec(5)): specifiers,
// quoting, and the substitution of ${NAME}, $NAME and $$.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

#if !defined(QUIBTRAK_SAMPLE_BIN) || !defined(QUIBTRAK_BIN) ||        \
    !defined(QUIBTRAK_VIEW_BIN) || !defined(QUIBTRAK_SERVICE_UNIT) || \
    !defined(QUIBTRAK_UNIT_BINDIR) || !defined(QUIBTRAK_DEFAULT_FILE)
#error "the build must name the programs, the configured unit and the default file"
#endif

namespace {

using quibtrak::test::ReadFile;
using quibtrak::test::RunOptions;
using quibtrak::test::RunResult;
using quibtrak::test::ScratchDir;
using quibtrak::test::WriteFile;

// The search path systemd gives a service.
constexpr char kServicePath[] =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `text` without the blanks at its ends.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The variables of an environment file, as systemd reads one: NAME=VALUE a
// line, "#" and ";" lines comments; a value in single quotes as it stands,
// in double quotes with \" \\ \$ \` escaped, unquoted with a backslash
// escaping the next character and the blanks at its end dropped.
std::map<std::string, std::string> ReadEnvironmentFile(const std::string& text) {
  std::map<std::string, std::string> vars;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      ADD_FAILURE() << "not an assignment: " << line;
      continue;
    }
    const std::string name = Trimmed(line.substr(0, equals));
    const std::string rest = Trimmed(line.substr(equals + 1));
    std::string value;
    if (!rest.empty() && rest[0] == '\'') {
      const size_t end = rest.find('\'', 1);
      EXPECT_EQ(end, rest.size() - 1) << line;
      value = rest.substr(1, end - 1);
    } else if (!rest.empty() && rest[0] == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size() &&
            std::string("\"\\$`").find(rest[i + 1]) != std::string::npos) {
          ++i;
        }
        value += rest[i];
      }
      EXPECT_EQ(i, rest.size() - 1) << line;
    } else {
      for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
      }
    }
    vars[name] = value;
  }
  return vars;
}

// The value of the line "Key=..." in the [Service] section of `unit`; fails
// the test when there is not exactly one.
std::string ServiceSetting(const std::string& unit, const std::string& key) {
  std::vector<std::string> found;
  std::string section;
  for (const std::string& line : Lines(unit)) {
    if (line.starts_with("[")) section = line;
    if (section == "[Service]" && line.starts_with(key + "=")) {
      found.push_back(line.substr(key.size() + 1));
    }
  }
  EXPECT_EQ(found.size(), 1u) << key;
  return found.empty() ? "" : found[0];
}

// The words of a command line, as systemd splits an Exec line: "%%" is a
// "%" (no other specifier is expected here), words part at blanks, single
// and double quotes group, a backslash takes the next character.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%') {
      EXPECT_TRUE(i + 1 < line.size() && line[i + 1] == '%')
          << "a specifier this test does not know: " << line.substr(i);
      ++i;
    }
    text += line[i];
  }
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0 && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (c == quote) {
      quote = 0;
    } else {
      word += c;
    }
  }
  EXPECT_EQ(quote, 0) << "an unclosed quote: " << line;
  if (in_word) words.push_back(word);
  return words;
}

// The argument vector systemd runs for the words of an Exec line in the
// environment `env`: a word that is "$NAME" alone becomes the value's words;
// in any other word "${NAME}" becomes the value and "$$" a "$".
std::vector<std::string> Substitute(const std::vector<std::string>& words,
                                    const std::map<std::string, std::string>& env) {
  const auto value_of = [&](const std::string& name) {
    const auto found = env.find(name);
    return found == env.end() ? std::string() : found->second;
  };
  std::vector<std::string> argv;
  for (const std::string& word : words) {
    if (word.size() > 1 && word[0] == '$' &&
        word.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", 1) ==
            std::string::npos) {
      std::istringstream in(value_of(word.substr(1)));
      for (std::string part; in >> part;) argv.push_back(part);
      continue;
    }
    std::string arg;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word.compare(i, 2, "$$") == 0) {
        arg += '$';
        ++i;
      } else if (word.compare(i, 2, "${") == 0 &&
                 word.find('}', i) != std::string::npos) {
        const size_t end = word.find('}', i);
        arg += value_of(word.substr(i + 2, end - i - 2));
        i = end;
      } else {
        arg += word[i];
      }
    }
    argv.push_back(arg);
  }
  return argv;
}

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The names in `dir`, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A sample installation in a scratch directory, refreshed by the service's
// command lines as the configured unit has them, with the programs of this
// build in the place of the installed ones.
class ServiceRun {
 public:
  ServiceRun() {
    dir.MakeDir("bin");
    dir.MakeDir("www");
    EXPECT_EQ(symlink(QUIBTRAK_BIN, dir.Path("bin/quibtrak").c_str()), 0);
    EXPECT_EQ(symlink(QUIBTRAK_VIEW_BIN, dir.Path("bin/quibtrak-view").c_str()), 0);
    RunOptions options;
    options.args = {Bbs()};
    options.env = {{"PATH", kServicePath}};
    const RunResult sample = quibtrak::test::RunProgram(QUIBTRAK_SAMPLE_BIN, options);
    EXPECT_EQ(sample.exit_status, 0) << sample.err;
  }

  // The sample installation, which is the display directory too.
  std::string Bbs() const { return dir.Path("bbs"); }

  // The example environment file with this installation's paths, and with
  // the line of QUIBTRAK_HTML as `html_line` says: "" leaves the example's
  // line as it is.
  std::string DefaultFile(const std::string& html_line) const {
    std::string text;
    bool html_seen = false;
    for (const std::string& line : Lines(ReadFile(QUIBTRAK_DEFAULT_FILE))) {
      // The example's settings are commented out: the test's copy sets them.
      if (line.starts_with("#SYSTEM=")) {
        text += "SYSTEM='" + Bbs() + "/'\n";
      } else if (line.starts_with("#QUIBTRAK_DISPLAY=")) {
        text += "QUIBTRAK_DISPLAY=" + Bbs() + "\n";
      } else if (line.starts_with("#QUIBTRAK_NODE=") ||
                 line.starts_with("#QUIBTRAK_COUNT=")) {
        text += line.substr(1) + "\n";
      } else if (line.starts_with("#QUIBTRAK_HTML=")) {
        html_seen = true;
        text += (html_line.empty() ? line : html_line) + "\n";
      } else {
        text += line + "\n";
      }
    }
    EXPECT_TRUE(html_seen) << "the example has no #QUIBTRAK_HTML= line";
    return text;
  }

  // Runs the command of the unit's `key` (ExecStart, ExecStartPost) with
  // the environment file `default_file`, as systemd would.
  RunResult Exec(const std::string& key, const std::string& default_file) const {
    const std::string unit = Replaced(ReadFile(QUIBTRAK_SERVICE_UNIT),
                                      std::string(QUIBTRAK_UNIT_BINDIR) + "/quibtrak",
                                      dir.Path("bin/quibtrak"));
    EXPECT_EQ(ServiceSetting(unit, "EnvironmentFile"), "-/etc/default/quibtrak");
    std::map<std::string, std::string> env = ReadEnvironmentFile(default_file);
    env["PATH"] = kServicePath;
    std::vector<std::string> argv =
        Substitute(SplitCommandLine(ServiceSetting(unit, key)), env);
    if (argv.empty()) {
      ADD_FAILURE() << key << " is empty";
      return RunResult();
    }
    RunOptions options;
    options.cwd = "/";
    options.env = env;
    options.args.assign(argv.begin() + 1, argv.end());
    return quibtrak::test::RunProgram(argv[0], options);
  }

  // Runs ExecStart, then ExecStartPost, as a run of the service does, and
  // returns what ExecStartPost showed.
  RunResult Refresh(const std::string& default_file) const {
    const RunResult start = Exec("ExecStart", default_file);
    // Its standard output goes nowhere (StandardOutput=null).
    EXPECT_EQ(start.exit_status, 0) << start.err;
    EXPECT_TRUE(quibtrak::test::PathExists(Bbs() + "/quibtrak.pcb"));
    return Exec("ExecStartPost", default_file);
  }

  ScratchDir dir;
};

// The page after a run with QUIBTRAK_HTML set, as the shell received the
// name: blanks, a "$" and quotes in it stay as they are; unset or empty,
// nothing more is written; a page that cannot be written fails the run.
TEST(ServiceEndToEnd, WritesTheWebPageOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::string html_line;  // "" the example's line; "WWW" the test's www
    std::string page;       // what is left in www, "" nothing
    int status;
    std::string err;  // "WWW" the test's www
  };
  const std::vector<Case> cases = {
      {"set", "QUIBTRAK_HTML=WWW/lastcallers.html", "lastcallers.html", 0, ""},
      {"quoted", "QUIBTRAK_HTML='WWW/last callers $HOME \"x\".html'",
       "last callers $HOME \"x\".html", 0, ""},
      {"as shipped", "", "", 0, ""},
      {"empty", "QUIBTRAK_HTML=", "", 0, ""},
      {"missing directory", "QUIBTRAK_HTML=WWW/gone/lastcallers.html", "", 1,
       "quibtrak-view: WWW/gone/lastcallers.html: cannot create a file in its "
       "directory: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ServiceRun service;
    const std::string www = service.dir.Path("www");
    const RunResult post =
        service.Refresh(service.DefaultFile(Replaced(c.html_line, "WWW", www)));
    EXPECT_EQ(post.exit_status, c.status) << c.name << ": " << post.err;
    EXPECT_EQ(post.out, "") << c.name;
    EXPECT_EQ(post.err, Replaced(c.err, "WWW", www)) << c.name;
    if (c.page.empty()) {
      EXPECT_EQ(Names(www), std::vector<std::string>{}) << c.name;
      continue;
    }
    EXPECT_EQ(Names(www), std::vector<std::string>{c.page}) << c.name;
    const std::string page = ReadFile(www + "/" + c.page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << c.name;
    EXPECT_NE(page.find("<title>" + service.Bbs() + "/quibtrak.pcb</title>"),
              std::string::npos)
        << c.name;
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n")) << c.name;
  }
}

// The browser on this machine, or "" when there is none.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/chromium";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs chromium, headless, on the file `page` with `what` (--dump-dom, or
// --screenshot=...), in a profile of its own under `dir`, with no network
// to reach (every name unresolved, every connection sent to a closed
// port) and a time limit against a hang. Returns what it showed.
RunResult RunChromium(const std::string& chromium, const ScratchDir& dir,
                      const std::string& profile, const std::string& page,
                      const std::string& what) {
  dir.MakeDir(profile);
  RunOptions options;
  options.cwd = dir.path();
  const std::string home = dir.Path(profile);
  options.env = {{"PATH", "/usr/bin:/bin"},
                 {"HOME", home},
                 {"XDG_CONFIG_HOME", home + "/config"},
                 {"XDG_CACHE_HOME", home + "/cache"},
                 {"XDG_RUNTIME_DIR", home}};
  options.args = {"--kill-after=10",
                  "120",
                  chromium,
                  "--headless",
                  "--no-sandbox",
                  "--disable-gpu",
                  "--disable-dev-shm-usage",
                  "--user-data-dir=" + home + "/profile",
                  "--no-first-run",
                  "--no-default-browser-check",
                  "--disable-extensions",
                  "--disable-background-networking",
                  "--disable-component-update",
                  "--disable-sync",
                  "--disable-breakpad",
                  "--proxy-server=127.0.0.1:9",
                  "--host-resolver-rules=MAP * ~NOTFOUND",
                  "--window-size=800,600",
                  what,
                  "file://" + page};
  return quibtrak::test::RunProgram("/usr/bin/timeout", options);
}

// The text of an HTML serialisation: the tags dropped, the entities a
// serialiser writes turned back into their characters.
std::string TextOf(const std::string& html) {
  std::string text;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<') in_tag = true;
    if (!in_tag) text += c;
    if (c == '>') in_tag = false;
  }
  text = Replaced(text, "&lt;", "<");
  text = Replaced(text, "&gt;", ">");
  text = Replaced(text, "&nbsp;", "\u00A0");
  return Replaced(text, "&amp;", "&");
}

// The page a service run wrote, rendered by chromium: the document it
// parsed holds the fifteen latest callers of the sample, the last one
// first, and the totals box of today and yesterday; its screenshot is a
// picture of the size asked for.
TEST(BrowserEndToEnd, RendersThePageTheServiceWrote) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "SKIPPED: no chromium on PATH (Debian: apt-get install chromium; "
                    "make check installs it from tools/packages.list)";
  }
  ServiceRun service;
  const std::string page = service.dir.Path("www/lastcallers.html");
  const RunResult post = service.Refresh(service.DefaultFile("QUIBTRAK_HTML=" + page));
  ASSERT_EQ(post.exit_status, 0) << post.err;

  const RunResult dom = RunChromium(chromium, service.dir, "dump", page, "--dump-dom");
  ASSERT_EQ(dom.exit_status, 0) << dom.err;
  EXPECT_NE(dom.out.find("<title>" + service.Bbs() + "/quibtrak.pcb</title>"),
            std::string::npos)
      << dom.out.substr(0, 400);
  const std::string text = TextOf(dom.out);
  // The sample's callers as `quibtrak 1 15` lists them (seed 1): handles cut
  // to 15 characters, a display code in one masked.
  const std::vector<std::string> in_order = {"Reaper",
                                             "Ivy",
                                             "?X4FFlashy",
                                             "Sir Modem",
                                             "Bob ",
                                             "Turbo Pascal",
                                             "Old Timer",
                                             "Spinrite",
                                             "TheLongestHandl",
                                             "Hex Dump",
                                             "Ferret",
                                             "Quibbler",
                                             "Quibbler",
                                             "Lazer",
                                             "Sl\u00E4ngkrok",
                                             "today",
                                             "UL:       25,477,608",
                                             "DL:        143,419,598",
                                             "calls:        122",
                                             "yesterday",
                                             "UL:       19,656,665",
                                             "DL:         99,037,136",
                                             "calls:        121"};
  size_t at = text.find("handle");
  ASSERT_NE(at, std::string::npos) << text;
  for (const std::string& expected : in_order) {
    const size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos)
        << "\"" << expected << "\" after " << at << " in\n"
        << text;
    at = found + expected.size();
  }
  EXPECT_EQ(text.find("@X"), std::string::npos) << text;

  const std::string shot = service.dir.Path("shot.png");
  const RunResult picture =
      RunChromium(chromium, service.dir, "shot", page, "--screenshot=" + shot);
  ASSERT_EQ(picture.exit_status, 0) << picture.err;
  const std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The IHDR chunk's width and height, big-endian: 800 by 600.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));
  // Text on the page: a black picture of that size takes some 3 KB.
  EXPECT_GT(png.size(), 20000u);
}

}  // namespace
