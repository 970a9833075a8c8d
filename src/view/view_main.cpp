// quibtrak-view: shows a BBS display file as the BBS shows it to a caller,
// on a terminal, as plain text or as an HTML page.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/host.h"
#include "common/host_tools.h"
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
void WriteError(std::string_view text) { quibtrak::HostWriteStandardError(text); }

// Reads all of `file` into *bytes. Returns false with *failure set when the
// host refuses.
bool ReadAll(quibtrak::HostFile& file, std::string* bytes,
             quibtrak::HostFailure* failure) {
  uint8_t buffer[65536];
  for (;;) {
    size_t got = 0;
    if (!quibtrak::HostRead(file, buffer, sizeof buffer, &got, failure)) {
      return false;
    }
    if (got == 0) return true;
    bytes->append(reinterpret_cast<const char*>(buffer), got);
  }
}

// Reads display file `path` ("-" for standard input) into *bytes. Returns
// false with *failure set when it cannot.
bool ReadDisplayFile(const std::string& path, std::string* bytes,
                     quibtrak::HostFailure* failure) {
  if (path == "-") {
    quibtrak::HostFile input = quibtrak::HostStandardInput();
    return ReadAll(input, bytes, failure);
  }
  quibtrak::HostFile file;
  if (!quibtrak::HostOpen(path, quibtrak::OpenMode::kReadOnly, &file, failure)) {
    return false;
  }
  const bool read = ReadAll(file, bytes, failure);
  quibtrak::HostFailure ignored;
  quibtrak::HostClose(file, &ignored);
  return read;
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
  std::string_view value;
  return quibtrak::HostEnvironment("NO_COLOR", &value) && !value.empty();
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
  const quibtrak::HostFile out = quibtrak::HostStandardOutput();
  if (!quibtrak::HostIsTerminal(out)) {
    return quibtrak::view::RenderAnsi(segments, ScreenClear::kSeparator);
  }
  // A terminal that cannot act on escape sequences gets plain text.
  if (!quibtrak::HostEnableEscapeSequences(out)) {
    return quibtrak::view::RenderPlain(segments);
  }
  return quibtrak::view::RenderAnsi(segments, ScreenClear::kEscape);
}

// Writes `output` to standard output and returns the exit status. A reader
// that went away (EPIPE) ends the program quietly.
int WriteOutput(std::string_view output) {
  quibtrak::HostFile out = quibtrak::HostStandardOutput();
  quibtrak::HostFailure failure;
  if (quibtrak::HostWrite(out, output, &failure)) return EXIT_SUCCESS;
  if (!failure.reader_gone) {
    WriteError("quibtrak-view: write error: " + std::string(failure.what.View()) + "\n");
  }
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe makes the write fail instead of ending the viewer.
  quibtrak::HostStartProcess();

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
  if (quibtrak::HostFailure failure;
      !ReadDisplayFile(options.file, &bytes, &failure)) {
    WriteError("quibtrak-view: " + options.file + ": " + std::string(failure.what.View()) + "\n");
    return EXIT_FAILURE;
  }

  std::vector<Segment> segments = quibtrak::view::ParseDisplayFile(bytes);
  std::string error;
  if (!DecodeText(&segments, &error)) {
    WriteError("quibtrak-view: " + error + "\n");
    return EXIT_FAILURE;
  }

  // The output is UTF-8: a terminal is made to show it as such.
  const quibtrak::HostFile out = quibtrak::HostStandardOutput();
  if (quibtrak::HostIsTerminal(out)) quibtrak::HostShowUtf8OnTerminal(out);
  return WriteOutput(Render(segments, options));
}
