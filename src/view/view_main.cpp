// quibtrak-view: shows a BBS display file as the BBS shows it to a caller,
// on a terminal, as plain text or as an HTML page.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/host_tools.h"
#include "run/access_words.h"
#include "view/cp437.h"
#include "view/display_codes.h"
#include "view/options.h"
#include "view/page_file.h"
#include "view/render.h"

namespace {

using quibtrak::view::Action;
using quibtrak::view::Form;
using quibtrak::view::Options;
using quibtrak::view::PageFile;
using quibtrak::view::RenderState;
using quibtrak::view::ScreenClear;
using quibtrak::view::Segment;

// Exit status for a command-line mistake.
constexpr int kExitUsage = 2;

// Writes `text` to standard error, ignoring failure: there is nowhere left
// to report it.
void WriteError(std::string_view text) { quibtrak::HostWriteStandardError(text); }

// Converts the text of every segment from code page 437 to UTF-8.
void DecodeText(std::vector<Segment>* segments) {
  for (Segment& segment : *segments) {
    if (segment.kind != Segment::Kind::kText) continue;
    segment.text = quibtrak::view::Cp437ToUtf8(segment.text);
  }
}

// Returns true if the NO_COLOR convention asks for output without colour.
bool NoColorRequested() {
  std::string_view value;
  return quibtrak::HostEnvironment("NO_COLOR", &value) && !value.empty();
}

// Returns how the output is rendered, as `options` and the environment ask.
RenderState ChooseForm(const Options& options) {
  RenderState state;
  if (options.html) {
    state.form = Form::kHtml;
  } else if (options.no_color || NoColorRequested()) {
    state.form = Form::kPlain;
  } else if (!options.output.empty()) {
    // A file gets what a pipe gets.
    state.form = Form::kAnsi;
    state.screen_clear = ScreenClear::kSeparator;
  } else {
    const quibtrak::HostFile out = quibtrak::HostStandardOutput();
    if (!quibtrak::HostIsTerminal(out)) {
      state.form = Form::kAnsi;
      state.screen_clear = ScreenClear::kSeparator;
    } else if (quibtrak::HostEnableEscapeSequences(out)) {
      state.form = Form::kAnsi;
      state.screen_clear = ScreenClear::kEscape;
    } else {
      // A terminal that cannot act on escape sequences gets plain text.
      state.form = Form::kPlain;
    }
  }
  return state;
}

// Where the output goes: standard output, or the page of --output.
struct Sink {
  PageFile* page = nullptr;  // the page written; standard output when null
  std::string name;          // the page's name, for messages
};

// Writes `output` to standard output. Returns false with the exit status in
// *status when it cannot; a reader that went away (EPIPE) ends the program
// quietly.
bool WriteOutput(std::string_view output, int* status) {
  quibtrak::HostFile out = quibtrak::HostStandardOutput();
  quibtrak::HostFailure failure;
  if (quibtrak::HostWrite(out, output, &failure)) return true;
  if (failure.kind != quibtrak::HostErrorKind::kReaderGone) {
    WriteError("quibtrak-view: write error: " + std::string(failure.what.View()) + "\n");
  }
  *status = EXIT_FAILURE;
  return false;
}

// Writes `output` where `sink` says. Returns false with the exit status in
// *status when it cannot; a page that cannot be written is abandoned.
bool WriteOutput(Sink& sink, std::string_view output, int* status) {
  if (sink.page == nullptr) return WriteOutput(output, status);
  if (std::string error; !sink.page->Write(output, &error)) {
    WriteError("quibtrak-view: " + sink.name + ": " + error + "\n");
    *status = EXIT_FAILURE;
    return false;
  }
  return true;
}

// Writes `output` to standard output and returns the exit status.
int WriteWhole(std::string_view output) {
  int status = EXIT_SUCCESS;
  WriteOutput(output, &status);
  return status;
}

// The display file is read, rendered and written in blocks of this many
// bytes, so that the viewer's memory does not grow with the file.
constexpr size_t kBlockBytes = 65536;

// Shows the display file open as `input` in the form `state` gives (after
// `start`, the output's beginning, and before `end`) where `sink` says;
// returns the exit status. `name` names the file in messages. A page is
// left to be committed by the caller.
int ShowDisplayFile(quibtrak::HostFile& input, const std::string& name, Sink& sink,
                    RenderState& state, std::string_view start, std::string_view end) {
  int status = EXIT_SUCCESS;
  if (!start.empty() && !WriteOutput(sink, start, &status)) return status;
  // What was read and not yet parsed: a code may go on into the next block.
  std::string pending;
  std::vector<Segment> segments;
  std::string output;
  std::vector<uint8_t> block(kBlockBytes);
  for (bool at_end = false; !at_end;) {
    size_t got = 0;
    if (quibtrak::HostFailure failure;
        !quibtrak::HostRead(input, block.data(), block.size(), &got, &failure)) {
      WriteError("quibtrak-view: " + name + ": " + std::string(failure.what.View()) +
                 "\n");
      return EXIT_FAILURE;
    }
    at_end = got == 0;
    pending.append(reinterpret_cast<const char*>(block.data()), got);
    segments.clear();
    const size_t parsed = quibtrak::view::ParseDisplayBlock(pending, at_end, &segments);
    pending.erase(0, parsed);
    DecodeText(&segments);
    output.clear();
    quibtrak::view::RenderBlock(segments, state, &output);
    if (at_end) {
      quibtrak::view::FinishRender(state, &output);
      output += end;
    }
    if (!output.empty() && !WriteOutput(sink, output, &status)) return status;
  }
  return status;
}

// When the directory of the page `page` refuses the user running a new
// file there (its owner and mode say so), says so on standard error, naming
// the directory, its owner and mode and the user running as far as the host
// can tell.
void ExplainDirectoryRefused(const std::string& page) {
  const size_t cut = page.rfind('/');
  const std::string dir = cut == std::string::npos ? "."
                          : cut == 0               ? "/"
                                                   : page.substr(0, cut);
  quibtrak::HostFileInfo facts;
  if (!quibtrak::HostStat(dir, quibtrak::StatOf::kNameForWriting, &facts) ||
      !facts.read_only) {
    return;
  }
  std::string line =
      "quibtrak-view: the directory " + dir + " " +
      std::string(
          quibtrak::FileAccessWords(facts, quibtrak::OwnerName(facts).View()).View()) +
      ": the user running";
  if (quibtrak::HostUserFacts user; quibtrak::HostDescribeUser(&user)) {
    line += " (" + std::string(quibtrak::UserWords(user).View()) + ")";
  }
  WriteError(line + " may not create files there\n");
}

// Shows the display file open as `input` as ShowDisplayFile does, into the
// page `page` names when it is not empty, and returns the exit status. The
// page is put in its place only when the whole file was shown; otherwise it
// stays as it was.
int ShowInto(const std::string& page, quibtrak::HostFile& input, const std::string& name,
             RenderState& state, std::string_view start, std::string_view end) {
  Sink sink;
  if (page.empty()) return ShowDisplayFile(input, name, sink, state, start, end);
  PageFile file;
  sink.page = &file;
  sink.name = page;
  if (std::string error; !file.Open(page, &error)) {
    WriteError("quibtrak-view: " + page + ": " + error + "\n");
    ExplainDirectoryRefused(page);
    return EXIT_FAILURE;
  }
  const int status = ShowDisplayFile(input, name, sink, state, start, end);
  if (status != EXIT_SUCCESS) return status;  // the page is abandoned
  if (std::string error; !file.Commit(&error)) {
    WriteError("quibtrak-view: " + page + ": " + error + "\n");
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe makes the write fail instead of ending the viewer.
  quibtrak::HostStartProcess();

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Options options = quibtrak::view::ParseOptions(args);
  switch (options.action) {
    case Action::kHelp:
      return WriteWhole(quibtrak::view::HelpText());
    case Action::kVersion:
      return WriteWhole(quibtrak::view::VersionText());
    case Action::kUsageError:
      WriteError(quibtrak::view::UsageErrorText(options.error));
      return kExitUsage;
    case Action::kView:
      break;
  }

  // The output is UTF-8: a terminal is made to show it as such.
  RenderState state = ChooseForm(options);
  const quibtrak::HostFile out = quibtrak::HostStandardOutput();
  if (options.output.empty() && quibtrak::HostIsTerminal(out)) {
    quibtrak::HostShowUtf8OnTerminal(out);
  }
  const bool from_input = options.file == "-";
  // The page is titled as --title says, else by the file's name.
  std::string title;
  if (options.has_title) {
    title = quibtrak::view::FileNameAsUtf8(options.title);
  } else if (from_input) {
    title = "standard input";
  } else {
    title = quibtrak::view::FileNameAsUtf8(options.file);
  }
  const std::string start =
      state.form == Form::kHtml ? quibtrak::view::HtmlPageStart(title) : std::string();
  const std::string end = state.form == Form::kHtml ? quibtrak::view::HtmlPageEnd() : "";
  if (from_input) {
    quibtrak::HostFile input = quibtrak::HostStandardInput();
    return ShowInto(options.output, input, options.file, state, start, end);
  }
  quibtrak::HostFile file;
  if (quibtrak::HostFailure failure;
      !quibtrak::HostOpen(options.file, quibtrak::OpenMode::kReadOnly, &file, &failure)) {
    WriteError("quibtrak-view: " + options.file + ": " +
               std::string(failure.what.View()) + "\n");
    return EXIT_FAILURE;
  }
  quibtrak::HostFailure ignored;
  if (!file.regular) {
    // A FIFO, a socket or a device could hold the viewer for as long as
    // another process pleases, or never end: a display file is a file.
    quibtrak::HostClose(file, &ignored);
    WriteError("quibtrak-view: " + options.file + ": not a regular file\n");
    return EXIT_FAILURE;
  }
  const int status = ShowInto(options.output, file, options.file, state, start, end);
  quibtrak::HostClose(file, &ignored);
  return status;
}
