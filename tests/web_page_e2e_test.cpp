// The service's two command lines as systemd runs them: ExecStart and
// ExecStartPost, taken from the unit this build configures, with the
// environment of a test copy of the example /etc/default/quibtrak, over a
// sample installation; and the web page they write, rendered by a real
// browser (Debian's chromium, headless), measured there by a script put in
// a copy of the page and seen in the browser's screenshots.
//
// The unit's lines and the environment file are read by a plain reference
// of systemd's own rules (systemd.service(5), systemd.exec(5)): specifiers,
// quoting, and the substitution of ${NAME}, $NAME and $$.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/png_image.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

#if !defined(QUIBTRAK_SAMPLE_BIN) || !defined(QUIBTRAK_BIN) ||        \
    !defined(QUIBTRAK_VIEW_BIN) || !defined(QUIBTRAK_SERVICE_UNIT) || \
    !defined(QUIBTRAK_UNIT_BINDIR) || !defined(QUIBTRAK_DEFAULT_FILE)
#error "the build must name the programs, the configured unit and the default file"
#endif

namespace {

using quibtrak::test::NamesIn;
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
  // the lines of QUIBTRAK_HTML and QUIBTRAK_TITLE as `html_line` and
  // `title_line` say: "" leaves the example's line as it is.
  std::string DefaultFile(const std::string& html_line,
                          const std::string& title_line = "") const {
    std::string text;
    bool html_seen = false;
    bool title_seen = false;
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
      } else if (line.starts_with("#QUIBTRAK_TITLE=")) {
        title_seen = true;
        text += (title_line.empty() ? line : title_line) + "\n";
      } else {
        text += line + "\n";
      }
    }
    EXPECT_TRUE(html_seen) << "the example has no #QUIBTRAK_HTML= line";
    EXPECT_TRUE(title_seen) << "the example has no #QUIBTRAK_TITLE= line";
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
// The page is titled QUIBTRAK_TITLE, escaped, or "Last callers" where that
// is unset or empty, never by the report's path on the server.
TEST(ServiceEndToEnd, WritesTheWebPageOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::string html_line;  // "" the example's line; "WWW" the test's www
    std::string page;       // what is left in www, "" nothing
    int status;
    std::string err;                     // "WWW" the test's www
    std::string title_line = "";         // "" the example's line
    std::string title = "Last callers";  // between <title> and </title>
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
      {"titled", "QUIBTRAK_HTML=WWW/lastcallers.html", "lastcallers.html", 0, "",
       "QUIBTRAK_TITLE=\"Last callers of \\\"The Quiet Quibble\\\" <BBS> & "
       "G\xC3\xB6teborg's\"",
       "Last callers of &quot;The Quiet Quibble&quot; &lt;BBS&gt; &amp; "
       "G\xC3\xB6teborg&#39;s"},
      {"empty title", "QUIBTRAK_HTML=WWW/lastcallers.html", "lastcallers.html", 0, "",
       "QUIBTRAK_TITLE="},
  };
  for (const Case& c : cases) {
    ServiceRun service;
    const std::string www = service.dir.Path("www");
    const RunResult post = service.Refresh(
        service.DefaultFile(Replaced(c.html_line, "WWW", www), c.title_line));
    EXPECT_EQ(post.exit_status, c.status) << c.name << ": " << post.err;
    EXPECT_EQ(post.out, "") << c.name;
    EXPECT_EQ(post.err, Replaced(c.err, "WWW", www)) << c.name;
    if (c.page.empty()) {
      EXPECT_EQ(NamesIn(www), std::vector<std::string>{}) << c.name;
      continue;
    }
    EXPECT_EQ(NamesIn(www), std::vector<std::string>{c.page}) << c.name;
    const std::string page = ReadFile(www + "/" + c.page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << c.name;
    EXPECT_NE(page.find("\n<title>" + c.title + "</title>\n"), std::string::npos)
        << c.name << ": " << page.substr(0, 300);
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n")) << c.name;
  }
}

// Why a browser test is skipped where FindChromium finds none.
constexpr const char* kNoChromium =
    "SKIPPED: no chromium on PATH (Debian: apt-get install chromium; make check "
    "installs it from tools/packages.list)";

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

// Runs chromium, headless, on the file `page` with the flags `what` (the
// window's size, --dump-dom or --screenshot=...), in a profile of its own
// under `dir`, with no network to reach (every name unresolved, every
// connection sent to a closed port) and a time limit against a hang.
// Returns what it showed.
RunResult RunChromium(const std::string& chromium, const ScratchDir& dir,
                      const std::string& profile, const std::string& page,
                      const std::vector<std::string>& what) {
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
                  "--host-resolver-rules=MAP * ~NOTFOUND"};
  options.args.insert(options.args.end(), what.begin(), what.end());
  options.args.push_back("file://" + page);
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
  if (chromium.empty()) GTEST_SKIP() << kNoChromium;
  ServiceRun service;
  const std::string page = service.dir.Path("www/lastcallers.html");
  const RunResult post = service.Refresh(service.DefaultFile(
      "QUIBTRAK_HTML=" + page, "QUIBTRAK_TITLE='Quibble <BBS> & callers'"));
  ASSERT_EQ(post.exit_status, 0) << post.err;

  const RunResult dom = RunChromium(chromium, service.dir, "dump", page,
                                    {"--window-size=800,600", "--dump-dom"});
  ASSERT_EQ(dom.exit_status, 0) << dom.err;
  EXPECT_NE(dom.out.find("<title>Quibble &lt;BBS&gt; &amp; callers</title>"),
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
      RunChromium(chromium, service.dir, "shot", page,
                  {"--window-size=800,600", "--screenshot=" + shot});
  ASSERT_EQ(picture.exit_status, 0) << picture.err;
  const std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The IHDR chunk's width and height, big-endian: 800 by 600.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));
  // Text on the page: a black picture of that size takes some 3 KB.
  EXPECT_GT(png.size(), 20000u);
}

// The texts of the sample's report whose place on the page the probe
// measures, in this order: the title over a column and that column in two
// rows (the first caller's and the last one's, "Göteborg"), the rule under
// the titles, and the totals' second row; the first three run down into
// the descent ("p", "g", "y"), each on a line followed by a coloured one.
enum ProbedText { kColumnTitle, kFirstRow, kLastRow, kRule, kYesterday, kProbedTexts };
const char* const kProbedTextNames[kProbedTexts] = {
    "location/group", "Nordic Nights", "G\u00f6teborg", "the rule", "yesterday"};

// A script that measures the page it stands in as the browser laid it out
// and hands the measures to the page that frames it, one a line (lengths in
// CSS pixels, from the frame's top left corner):
//   viewport WIDTH HEIGHT RATIO   the frame; RATIO device pixels to one
//   document WIDTH HEIGHT         what the page scrolls over
//   title TEXT                    the tab's title, URI-encoded
//   font BLOCK SIZE ASCENT DESCENT  a <pre>'s font size, and its font's
//                                 ascent and descent for a size of 1
//   box BLOCK LEFT TOP RIGHT BOTTOM  one piece of a <pre>'s text on a line
//   text N LEFT TOP RIGHT BOTTOM  where text N of ProbedText stands
constexpr char kProbeScript[] = R"(<script>
(function () {
  var out = [];
  var root = document.documentElement;
  out.push('viewport ' + innerWidth + ' ' + innerHeight + ' ' + devicePixelRatio);
  out.push('document ' + root.scrollWidth + ' ' + root.scrollHeight);
  out.push('title ' + encodeURIComponent(document.title));
  var canvas = document.createElement('canvas').getContext('2d');
  var blocks = document.getElementsByTagName('pre');
  for (var p = 0; p < blocks.length; ++p) {
    var style = getComputedStyle(blocks[p]);
    canvas.font = '1000px ' + style.fontFamily;
    var m = canvas.measureText('M');
    out.push('font ' + p + ' ' + parseFloat(style.fontSize) + ' ' +
             m.fontBoundingBoxAscent / 1000 + ' ' + m.fontBoundingBoxDescent / 1000);
    var range = document.createRange();
    range.selectNodeContents(blocks[p]);
    var rects = range.getClientRects();
    for (var i = 0; i < rects.length; ++i) {
      var r = rects[i];
      out.push('box ' + p + ' ' + r.left + ' ' + r.top + ' ' + r.right + ' ' + r.bottom);
    }
  }
  var wanted = ['location/group', 'Nordic Nights', 'G\u00f6teborg',
                '----- -- --------------- ---------------------', 'yesterday'];
  for (var p = 0; p < blocks.length; ++p) {
    var walker = document.createTreeWalker(blocks[p], NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      for (var w = 0; w < wanted.length; ++w) {
        var at = node.data.indexOf(wanted[w]);
        if (at < 0) continue;
        var range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + wanted[w].length);
        var r = range.getBoundingClientRect();
        out.push('text ' + w + ' ' + r.left + ' ' + r.top + ' ' + r.right + ' ' + r.bottom);
      }
    }
  }
  parent.postMessage('\n' + out.join('\n') + '\n', '*');
})();
</script>
)";

// What the probe measured of a page.
struct Layout {
  double width = 0;   // the viewport's
  double height = 0;  // the viewport's
  double ratio = 0;   // device pixels to one CSS pixel
  double document_width = 0;
  std::string title;
  struct Font {
    double size = 0;
    double ascent = 0;   // for a size of 1
    double descent = 0;  // for a size of 1
  };
  struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  std::map<int, Font> fonts;              // by block
  std::map<int, std::vector<Box>> boxes;  // by block, in the page's order
  std::map<int, Box> texts;               // by ProbedText
};

// `text` with every %XX turned into its byte.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The measures of the probe in the document chromium dumped, `dom`.
Layout ParseLayout(const std::string& dom) {
  Layout layout;
  const std::string start = "<pre id=\"measures\">";
  const size_t from = dom.find(start);
  const size_t to = dom.find("</pre>", from);
  if (from == std::string::npos || to == std::string::npos) {
    ADD_FAILURE() << "no measures in\n" << dom;
    return layout;
  }
  for (const std::string& line :
       Lines(dom.substr(from + start.size(), to - from - start.size()))) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "viewport") {
      in >> layout.width >> layout.height >> layout.ratio;
    } else if (key == "document") {
      in >> layout.document_width;
    } else if (key == "title") {
      std::string encoded;
      in >> encoded;
      layout.title = PercentDecoded(encoded);
    } else if (key == "font") {
      int block = 0;
      Layout::Font font;
      in >> block >> font.size >> font.ascent >> font.descent;
      layout.fonts[block] = font;
    } else if (key == "box" || key == "text") {
      int index = 0;
      Layout::Box box;
      in >> index >> box.left >> box.top >> box.right >> box.bottom;
      if (key == "box") {
        layout.boxes[index].push_back(box);
      } else {
        layout.texts[index] = box;
      }
    }
  }
  return layout;
}

// The tops and the bottoms of the lines of one block: its boxes on one
// line (the same top) taken together.
std::vector<Layout::Box> LinesOf(const std::vector<Layout::Box>& boxes) {
  std::vector<Layout::Box> lines;
  for (const Layout::Box& box : boxes) {
    auto line = std::find_if(lines.begin(), lines.end(), [&](const Layout::Box& l) {
      return std::abs(l.top - box.top) < 0.01;
    });
    if (line == lines.end()) {
      lines.push_back(box);
      continue;
    }
    line->left = std::min(line->left, box.left);
    line->right = std::max(line->right, box.right);
    line->bottom = std::max(line->bottom, box.bottom);
  }
  std::sort(lines.begin(), lines.end(),
            [](const Layout::Box& a, const Layout::Box& b) { return a.top < b.top; });
  return lines;
}

// A bright blue of the PC screen (colour 9): the rule's dark blue stays darker.
constexpr quibtrak::test::Rgb kBrightBlue = {0x55, 0x55, 0xff};

// The page a service run wrote, at the width of a desktop browser and of a
// phone (412 CSS pixels, 2.625 device pixels to one, as a Pixel 7 has),
// measured in the browser and seen in its screenshot: the page never
// scrolls sideways, the 80 columns fill a narrow screen and keep their
// columns; each line is as high as the font's ascent and descent, so that
// the descenders of a line above a coloured one show; no rule stands above
// the first line (the default header's clear screen comes first); the dark
// blue rule reads on black (3:1 at least, the contrast asked of a
// line) and stays a blue darker than the bright one; the tab shows the
// sysop's title.
TEST(BrowserEndToEnd, ShowsThePageWholeOnAScreenAndAPhone) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << kNoChromium;
  ServiceRun service;
  const std::string page = service.dir.Path("www/lastcallers.html");
  const RunResult post = service.Refresh(service.DefaultFile(
      "QUIBTRAK_HTML=" + page,
      "QUIBTRAK_TITLE='Last callers: the Quiet Quibble & G\xC3\xB6teborg'"));
  ASSERT_EQ(post.exit_status, 0) << post.err;
  // The page with the probe, framed at each size by a page that keeps its
  // measures, for --dump-dom to show.
  std::string measured = ReadFile(page);
  const size_t body_end = measured.rfind("</body>");
  ASSERT_NE(body_end, std::string::npos);
  measured.insert(body_end, kProbeScript);
  WriteFile(service.dir.Path("www/measured.html"), measured);

  struct Case {
    const char* name;
    int width;             // CSS pixels
    int height;            // CSS pixels
    const char* ratio;     // device pixels to one CSS pixel
    double font_at_least;  // CSS pixels: the browser's own size, unshrunk
    double fill_at_least;  // of the width, by the longest line
  };
  const Case cases[] = {
      {"screen", 1280, 800, "1", 16, 0},
      {"phone", 412, 915, "2.625", 0, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string size = std::to_string(c.width) + "," + std::to_string(c.height);
    const std::string frame =
        service.dir.Path(std::string("www/frame-") + c.name + ".html");
    WriteFile(frame,
              "<!DOCTYPE html>\n<html><body style=\"margin:0\">\n"
              "<script>addEventListener('message', function (e) {\n"
              "  var p = document.createElement('pre');\n"
              "  p.id = 'measures';\n"
              "  p.textContent = e.data;\n"
              "  document.body.appendChild(p);\n"
              "});</script>\n"
              "<iframe src=\"measured.html\" style=\"border:0;width:" +
                  std::to_string(c.width) + "px;height:" + std::to_string(c.height) +
                  "px\"></iframe>\n</body></html>\n");
    const RunResult dom =
        RunChromium(chromium, service.dir, std::string("measure-") + c.name, frame,
                    {"--window-size=" + std::to_string(c.width + 100) + "," +
                         std::to_string(c.height + 100),
                     std::string("--force-device-scale-factor=") + c.ratio,
                     "--virtual-time-budget=10000", "--dump-dom"});
    ASSERT_EQ(dom.exit_status, 0) << dom.err;
    const Layout layout = ParseLayout(dom.out);
    ASSERT_EQ(layout.width, c.width) << dom.out;
    const double ratio = layout.ratio;
    ASSERT_DOUBLE_EQ(ratio, std::stod(c.ratio));
    ASSERT_EQ(layout.texts.size(), static_cast<size_t>(kProbedTexts)) << dom.out;
    ASSERT_FALSE(layout.boxes.empty()) << dom.out;

    EXPECT_EQ(layout.title, "Last callers: the Quiet Quibble & G\u00f6teborg");
    EXPECT_LE(layout.document_width, c.width) << "the page scrolls sideways";
    double widest = 0;
    for (const auto& [block, boxes] : layout.boxes) {
      const Layout::Font font = layout.fonts.at(block);
      EXPECT_GE(font.size, c.font_at_least) << "block " << block;
      // A line's height is rounded to device pixels, the ascent and the
      // descent each: up to a device pixel below the font's own.
      const double font_height = (font.ascent + font.descent) * font.size;
      ASSERT_GT(font_height, font.size);
      const std::vector<Layout::Box> lines = LinesOf(boxes);
      for (const Layout::Box& line : lines)
        widest = std::max(widest, line.right - line.left);
      for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].top - lines[i - 1].top < font_height - 1 / ratio) {
          ADD_FAILURE() << "block " << block << ", line " << i << " of " << lines.size()
                        << ": the line is " << lines[i].top - lines[i - 1].top
                        << " px high, the font " << font_height << " px";
          break;
        }
      }
    }
    EXPECT_GE(widest, c.fill_at_least * c.width);
    // The columns line up: the column title over its column, row by row.
    for (const int text : {kFirstRow, kLastRow}) {
      EXPECT_NEAR(layout.texts.at(text).left, layout.texts.at(kColumnTitle).left,
                  0.5 / ratio)
          << kProbedTextNames[text];
    }

    // The screenshot of the page itself at this size.
    const std::string shot = service.dir.Path(std::string("shot-") + c.name + ".png");
    const RunResult picture = RunChromium(
        chromium, service.dir, std::string("shot-") + c.name, page,
        {"--window-size=" + size, std::string("--force-device-scale-factor=") + c.ratio,
         "--screenshot=" + shot});
    ASSERT_EQ(picture.exit_status, 0) << picture.err;
    quibtrak::test::Image image;
    std::string error;
    ASSERT_TRUE(quibtrak::test::ReadPng(ReadFile(shot), &image, &error)) << error;
    ASSERT_EQ(image.width, static_cast<int>(std::lround(c.width * ratio)));
    ASSERT_EQ(image.height, static_cast<int>(std::lround(c.height * ratio)));
    const quibtrak::test::Rgb black = image.At(1, 1);
    ASSERT_EQ(black.r + black.g + black.b, 0) << "the page is not black";
    const auto pixel_rows = [&](double top, double bottom) {
      return std::pair<int, int>(static_cast<int>(std::ceil(top * ratio)),
                                 static_cast<int>(std::floor(bottom * ratio)));
    };
    const auto lit = [&](const Layout::Box& box, double top, double bottom,
                         double luminance) {
      int count = 0;
      const auto [first, last] = pixel_rows(top, bottom);
      for (int y = first; y < last && y < image.height; ++y) {
        for (int x = static_cast<int>(box.left * ratio);
             x < box.right * ratio && x < image.width; ++x) {
          if (quibtrak::test::Luminance(image.At(x, y)) > luminance) ++count;
        }
      }
      return count;
    };

    // Nothing above the first line.
    double first_top = 1e9;
    for (const auto& [block, boxes] : layout.boxes) {
      for (const Layout::Box& box : boxes) first_top = std::min(first_top, box.top);
    }
    const Layout::Box whole_width{0, 0, static_cast<double>(c.width), 0};
    EXPECT_EQ(lit(whole_width, 0, first_top, 0.001), 0)
        << "something is drawn above the first line, at " << first_top << " px";

    // The lower half of the descent under each of these texts shows their
    // descenders.
    const Layout::Font font = layout.fonts.begin()->second;
    for (const int text : {kColumnTitle, kLastRow, kYesterday}) {
      const Layout::Box& box = layout.texts.at(text);
      const double baseline = box.top + font.ascent * font.size;
      EXPECT_GE(lit(box, baseline + font.descent * font.size / 2,
                    baseline + font.descent * font.size, 0.02),
                2)
          << "the descenders of \"" << kProbedTextNames[text] << "\" are hidden";
    }

    // The rule's dashes, between half the font's size over the baseline and
    // the baseline: their brightest pixel.
    const Layout::Box& rule = layout.texts.at(kRule);
    const double baseline = rule.top + font.ascent * font.size;
    quibtrak::test::Rgb brightest = black;
    const auto [first, last] = pixel_rows(baseline - font.size / 2, baseline);
    for (int y = first; y < last; ++y) {
      for (int x = static_cast<int>(rule.left * ratio); x < rule.right * ratio; ++x) {
        if (quibtrak::test::Luminance(image.At(x, y)) >
            quibtrak::test::Luminance(brightest)) {
          brightest = image.At(x, y);
        }
      }
    }
    const double contrast = quibtrak::test::Contrast(brightest, black);
    EXPECT_GE(contrast, 3.0) << "the rule is dim";
    EXPECT_LT(contrast, quibtrak::test::Contrast(kBrightBlue, black))
        << "the rule is bright";
    EXPECT_GT(brightest.b, 2 * brightest.r) << "the rule is not blue";
    EXPECT_GT(brightest.b, 2 * brightest.g) << "the rule is not blue";
  }
}

}  // namespace
