// quibtrak-view: shows a BBS display file as the BBS shows it to a caller,
// on a terminal, as plain text or as an HTML page.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/host_file.h"
#include "view/cp437.h"
#include "view/display_codes.h"
#include "view/options.h"
#include "view/render.h"

namespace {

using quibtrak::view::Action;
using quibtrak::view::Options;
using quibtrak::view::ScreenClear;
using quibtrak::view::Segment;

// Exit status for a command-line mistake.
constexpr int kExitUsage = 2;

// Writes `text` to standard error, ignoring failure: there is nowhere left
// to report it.
void WriteError(std::string_view text) { quibtrak::WriteAll(STDERR_FILENO, text); }

// Reads all of `fd` into *bytes. Returns 0 on success, else the errno.
int ReadAll(int fd, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

// Reads display file `path` ("-" for standard input) into *bytes. Returns 0
// on success, else the errno.
int ReadDisplayFile(const std::string& path, std::string* bytes) {
  if (path == "-") return ReadAll(STDIN_FILENO, bytes);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ReadAll(fd, bytes);
  close(fd);
  return err;
}

// Converts the text of every segment from code page 437 to UTF-8. Returns
// false and sets *error on failure.
bool DecodeText(std::vector<Segment>* segments, std::string* error) {
  for (Segment& segment : *segments) {
    if (segment.kind != Segment::Kind::kText) continue;
    std::string utf8;
    if (!quibtrak::view::Cp437ToUtf8(segment.text, &utf8, error)) return false;
    segment.text = std::move(utf8);
  }
  return true;
}

// Returns true if the NO_COLOR convention asks for output without colour.
bool NoColorRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

// Returns the output for `segments` in the form `options` and the
// environment ask for.
std::string Render(const std::vector<Segment>& segments,
                   const Options& options) {
  if (options.html) {
    const std::string title =
        options.file == "-" ? "standard input" : options.file;
    return quibtrak::view::RenderHtmlPage(segments, title);
  }
  if (options.no_color || NoColorRequested()) {
    return quibtrak::view::RenderPlain(segments);
  }
  const ScreenClear clear = isatty(STDOUT_FILENO) ? ScreenClear::kEscape
                                                  : ScreenClear::kSeparator;
  return quibtrak::view::RenderAnsi(segments, clear);
}

// Writes `output` to standard output and returns the exit status. A reader
// that went away (EPIPE) ends the program quietly.
int WriteOutput(std::string_view output) {
  if (quibtrak::WriteAll(STDOUT_FILENO, output)) return EXIT_SUCCESS;
  const int err = errno;
  if (err != EPIPE) {
    WriteError(std::string("quibtrak-view: write error: ") +
               std::strerror(err) + "\n");
  }
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows up as EPIPE from write() instead of a signal.
  signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0),
                                           argv + argc);
  const Options options = quibtrak::view::ParseOptions(args);
  switch (options.action) {
    case Action::kHelp:
      return WriteOutput(quibtrak::view::HelpText());
    case Action::kVersion:
      return WriteOutput(quibtrak::view::VersionText());
    case Action::kUsageError:
      WriteError(quibtrak::view::UsageErrorText(options.error));
      return kExitUsage;
    case Action::kView:
      break;
  }

  std::string bytes;
  if (const int err = ReadDisplayFile(options.file, &bytes); err != 0) {
    WriteError("quibtrak-view: " + options.file + ": " + std::strerror(err) +
               "\n");
    return EXIT_FAILURE;
  }

  std::vector<Segment> segments = quibtrak::view::ParseDisplayFile(bytes);
  std::string error;
  if (!DecodeText(&segments, &error)) {
    WriteError("quibtrak-view: " + error + "\n");
    return EXIT_FAILURE;
  }

  return WriteOutput(Render(segments, options));
}
