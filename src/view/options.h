// Command-line options of quibtrak-view.
#ifndef QUIBTRAK_VIEW_OPTIONS_H_
#define QUIBTRAK_VIEW_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace quibtrak::view {

// What the command line asks for.
enum class Action {
  kView,        // show Options::file
  kHelp,        // print the help text
  kVersion,     // print the version
  kUsageError,  // the command line is wrong; see Options::error
};

// The parsed command line.
struct Options {
  Action action = Action::kView;
  bool html = false;       // --html: write an HTML page
  bool no_color = false;   // --no-color: write plain text
  std::string file;        // the display file; "-" is standard input
  std::string output;      // --output: the file written whole instead of
                           // standard output; "" (or "-") standard output
  bool has_title = false;  // --title was given
  std::string title;       // --title: the HTML page's title, as given
  std::string error;       // kUsageError only: what is wrong
};

// Returns the options in `args` (the arguments after the program name).
// Options and the file may come in any order; "--" ends the options.
// --output takes the next argument (or the text after "--output=") as its
// file, the last one given counting; --title its text alike (which may be
// empty).
// --help and --version act as soon as they are met.
Options ParseOptions(const std::vector<std::string_view>& args);

// Returns the text printed by --help.
std::string HelpText();

// Returns the text printed by --version.
std::string VersionText();

// Returns the message printed to standard error for a usage error.
std::string UsageErrorText(std::string_view error);

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_OPTIONS_H_
