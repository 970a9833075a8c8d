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
using quibtrak::view::Form;
using quibtrak::view::Options;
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

// Writes `output` to standard output. Returns false with the exit status in
// *status when it cannot; a reader that went away (EPIPE) ends the program
// quietly.
bool WriteOutput(std::string_view output, int* status) {
  quibtrak::HostFile out = quibtrak::HostStandardOutput();
  quibtrak::HostFailure failure;
  if (quibtrak::HostWrite(out, output, &failure)) return true;
  if (!failure.reader_gone) {
    WriteError("quibtrak-view: write error: " + std::string(failure.what.View()) + "\n");
  }
  *status = EXIT_FAILURE;
  return false;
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
// `start`, the output's beginning, and before `end`); returns the exit
// status. `name` names the file in messages.
int ShowDisplayFile(quibtrak::HostFile& input, const std::string& name,
                    RenderState& state, std::string_view start, std::string_view end) {
  int status = EXIT_SUCCESS;
  if (!start.empty() && !WriteOutput(start, &status)) return status;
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
    if (!output.empty() && !WriteOutput(output, &status)) return status;
  }
  return status;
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
  if (quibtrak::HostIsTerminal(out)) quibtrak::HostShowUtf8OnTerminal(out);
  const bool from_input = options.file == "-";
  const std::string start =
      state.form == Form::kHtml
          ? quibtrak::view::HtmlPageStart(
                from_input ? "standard input"
                           : quibtrak::view::FileNameAsUtf8(options.file))
          : std::string();
  const std::string end = state.form == Form::kHtml ? quibtrak::view::HtmlPageEnd() : "";
  if (from_input) {
    quibtrak::HostFile input = quibtrak::HostStandardInput();
    return ShowDisplayFile(input, options.file, state, start, end);
  }
  quibtrak::HostFile file;
  if (quibtrak::HostFailure failure;
      !quibtrak::HostOpen(options.file, quibtrak::OpenMode::kReadOnly, &file, &failure)) {
    WriteError("quibtrak-view: " + options.file + ": " +
               std::string(failure.what.View()) + "\n");
    return EXIT_FAILURE;
  }
  const int status = ShowDisplayFile(file, options.file, state, start, end);
  quibtrak::HostFailure ignored;
  quibtrak::HostClose(file, &ignored);
  return status;
}
