/*
 * Turns the argument list into one Options value in a single pass from left to right, and builds
 * the help, version and usage error texts. The first mistake, --help or --version ends the pass,
 * so the earlier argument decides: '--bogus --help' is a usage error, '--help --bogus' is help.
 * The missing file can only be known once the whole list is read, so that check follows the loop.
 */
#include "view/options.h"

#include <utility>

#ifndef QUIBTRAK_VERSION
#error "QUIBTRAK_VERSION must be defined by the build"
#endif

namespace quibtrak::view {

namespace {

// The one-line summary of the command line.
constexpr std::string_view kUsageLine =
    "Usage: quibtrak-view [--html] [--no-color] [--output PAGE] [--title TEXT] FILE\n";

// Returns options that report `error` as a usage error.
Options UsageError(std::string error) {
  // Starts from fresh options, so nothing parsed before the mistake reaches the caller.
  Options options;
  options.action = Action::kUsageError;
  options.error = std::move(error);
  return options;
}

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& args) {
  Options options;
  // Kept apart from options.file because an empty argument also counts as the operand and leaves
  // that string empty.
  bool have_file = false;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone '-' fails the size test and so is an operand; after '--' every argument is one, even
    // a second '--'.
    const bool is_option = !options_ended && arg.size() > 1 && arg.front() == '-';
    if (!is_option) {
      if (have_file) {
        return UsageError("extra operand '" + std::string(arg) + "'");
      }
      options.file = std::string(arg);
      have_file = true;
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--html") {
      options.html = true;
    } else if (arg == "--no-color") {
      options.no_color = true;
    } else if (arg == "--output" || arg.starts_with("--output=")) {
      if (arg == "--output" && i + 1 < args.size()) {
        options.output = std::string(args[++i]);
      } else {
        // '--output=p.txt' leaves '=p.txt' here, and the erase drops the '='. A final '--output'
        // with nothing after it also lands here, leaves an empty string and is refused below, as
        // '--output=' is.
        options.output = std::string(arg.substr(std::string_view("--output").size()));
        if (!options.output.empty()) options.output.erase(0, 1);
      }
      if (options.output.empty()) return UsageError("option '--output' requires a file");
    } else if (arg == "--title" || arg.starts_with("--title=")) {
      if (arg == "--title") {
        if (i + 1 == args.size()) return UsageError("option '--title' requires a text");
        options.title = std::string(args[++i]);
      } else {
        options.title = std::string(arg.substr(std::string_view("--title=").size()));
      }
      options.has_title = true;
    } else if (arg == "--help") {
      options.action = Action::kHelp;
      return options;
    } else if (arg == "--version") {
      options.action = Action::kVersion;
      return options;
    } else {
      return UsageError("unrecognized option '" + std::string(arg) + "'");
    }
  }
  if (!have_file) return UsageError("missing file operand");
  // Waits until after the loop because the check there refuses an empty name: '-' has to pass it
  // first, then becomes the empty string that means standard output.
  if (options.output == "-") options.output.clear();
  return options;
}

std::string HelpText() {
  return std::string(kUsageLine) +
         "Show a BBS display file, such as quibtrak.pcb, as the BBS shows it "
         "to a caller.\n"
         "\n"
         "  --html      write a standalone HTML page\n"
         "  --no-color  write plain text without escape sequences\n"
         "  --output PAGE\n"
         "              write PAGE whole, replacing it in one step, instead of\n"
         "              standard output\n"
         "  --title TEXT\n"
         "              title the HTML page TEXT instead of FILE's name\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n"
         "\n"
         "With FILE '-', read standard input. NO_COLOR set to a non-empty "
         "value\n"
         "acts as --no-color, except with --html.\n";
}

std::string VersionText() {
  return std::string("quibtrak-view ") + QUIBTRAK_VERSION + "\n";
}

std::string UsageErrorText(std::string_view error) {
  return "quibtrak-view: " + std::string(error) + "\n" + std::string(kUsageLine) +
         "Try 'quibtrak-view --help' for more information.\n";
}

}  // namespace quibtrak::view
