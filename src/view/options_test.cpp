/*
 * Checks ParseOptions against a table of command lines, and the usage error message against its
 * full text. Each row of the table becomes one test, which parses the row's arguments and compares
 * action and error, then the remaining fields if a view is expected. To cover another command
 * line, add a row; its name becomes part of the test's name.
 */
#include "view/options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quibtrak::view {
namespace {

// Rows are filled by position, so the order of the fields matters: a new field goes at the end
// with a default, as the last three do, and the existing rows stay valid. The views in args point
// at string literals, which live as long as the program.
struct OptionsCase {
  const char* name;
  std::vector<std::string_view> args;
  Action action;
  bool html;
  bool no_color;
  std::string file;
  std::string error;
  // Empty both without --output and for '--output -', which ParseOptions turns into the same
  // value.
  std::string output = "";  // the page of --output
  bool has_title = false;   // --title was given
  std::string title = "";   // its text
};

// Names the case in test output.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the OptionsCase rows to the TEST_P body.
class ViewOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(ViewOptions, Parses) {
  const OptionsCase& c = GetParam();
  const Options options = ParseOptions(c.args);
  EXPECT_EQ(options.action, c.action);
  // Compared for every row, so the view, help and version rows also prove that no error text was
  // set.
  EXPECT_EQ(options.error, c.error);
  // Help and version return with whatever was parsed before them. The row with 'a.pcb' and
  // '--version' yields the file 'a.pcb' although the row lists an empty one, so it would fail if
  // the fields below were compared for it too.
  if (c.action == Action::kView) {
    EXPECT_EQ(options.html, c.html);
    EXPECT_EQ(options.no_color, c.no_color);
    EXPECT_EQ(options.file, c.file);
    EXPECT_EQ(options.output, c.output);
    // An empty title alone proves little: '--title=' and no --title at all both give one, and only
    // has_title tells them apart.
    EXPECT_EQ(options.has_title, c.has_title);
    EXPECT_EQ(options.title, c.title);
  }
}

// The cases as a table, one a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewOptions,
    testing::Values(
        OptionsCase{"FileOnly", {"quibtrak.pcb"}, Action::kView, false, false,
                    "quibtrak.pcb", ""},
        OptionsCase{"Html", {"--html", "a.pcb"}, Action::kView, true, false,
                    "a.pcb", ""},
        OptionsCase{"NoColorAfterFile", {"a.pcb", "--no-color"},
                    Action::kView, false, true, "a.pcb", ""},
        OptionsCase{"StandardInput", {"-"}, Action::kView, false, false, "-",
                    ""},
        OptionsCase{"DashDashEndsOptions", {"--", "--html"}, Action::kView,
                    false, false, "--html", ""},
        OptionsCase{"Help", {"--help"}, Action::kHelp, false, false, "", ""},
        OptionsCase{"HelpWinsOverLaterMistakes", {"--help", "--bogus"},
                    Action::kHelp, false, false, "", ""},
        OptionsCase{"Version", {"a.pcb", "--version"}, Action::kVersion,
                    false, false, "", ""},
        OptionsCase{"MissingFile", {"--html"}, Action::kUsageError, false,
                    false, "", "missing file operand"},
        OptionsCase{"NoArguments", {}, Action::kUsageError, false, false, "",
                    "missing file operand"},
        OptionsCase{"ExtraFile", {"a.pcb", "b.pcb"}, Action::kUsageError,
                    false, false, "", "extra operand 'b.pcb'"},
        OptionsCase{"UnknownLongOption", {"--colour", "a.pcb"},
                    Action::kUsageError, false, false, "",
                    "unrecognized option '--colour'"},
        OptionsCase{"UnknownShortOption", {"-h"}, Action::kUsageError, false,
                    false, "", "unrecognized option '-h'"},
        OptionsCase{"OptionWithValue", {"--html=yes", "a.pcb"},
                    Action::kUsageError, false, false, "",
                    "unrecognized option '--html=yes'"},
        OptionsCase{"Output", {"--html", "--output", "p.html", "a.pcb"},
                    Action::kView, true, false, "a.pcb", "", "p.html"},
        OptionsCase{"OutputWithEquals", {"a.pcb", "--output=p.txt"},
                    Action::kView, false, false, "a.pcb", "", "p.txt"},
        OptionsCase{"OutputTakesADashedName", {"--output", "--html", "a.pcb"},
                    Action::kView, false, false, "a.pcb", "", "--html"},
        OptionsCase{"LastOutputCounts", {"--output=p", "--output", "q", "a.pcb"},
                    Action::kView, false, false, "a.pcb", "", "q"},
        OptionsCase{"OutputDashIsStandardOutput", {"--output", "-", "a.pcb"},
                    Action::kView, false, false, "a.pcb", "", ""},
        OptionsCase{"OutputWithoutFile", {"a.pcb", "--output"},
                    Action::kUsageError, false, false, "",
                    "option '--output' requires a file"},
        OptionsCase{"OutputEmpty", {"--output=", "a.pcb"}, Action::kUsageError,
                    false, false, "", "option '--output' requires a file"},
        OptionsCase{"OutputIsNoFileOperand", {"--output", "p.html"},
                    Action::kUsageError, false, false, "",
                    "missing file operand"},
        OptionsCase{"Title", {"--html", "--title", "Last <callers>", "a.pcb"},
                    Action::kView, true, false, "a.pcb", "", "", true,
                    "Last <callers>"},
        OptionsCase{"TitleWithEqualsMayBeEmpty", {"--title=", "a.pcb"},
                    Action::kView, false, false, "a.pcb", "", "", true, ""},
        OptionsCase{"TitleTakesADashedText", {"--title", "--html", "a.pcb"},
                    Action::kView, false, false, "a.pcb", "", "", true, "--html"},
        OptionsCase{"LastTitleCounts", {"--title=a", "--title", "b", "a.pcb"},
                    Action::kView, false, false, "a.pcb", "", "", true, "b"},
        OptionsCase{"TitleWithoutText", {"a.pcb", "--title"},
                    Action::kUsageError, false, false, "",
                    "option '--title' requires a text"}),
    [](const testing::TestParamInfo<OptionsCase>& info) {
      // GoogleTest appends this to the test's name, as in Cases/ViewOptions.Parses/FileOnly. It
      // accepts only letters, digits and underscores, and no two rows may share a name.
      return std::string(info.param.name);
      // clang-format on
    });

TEST(ViewOptionsText, UsageErrorNamesTheProblemAndTheUsage) {
  // The usage line is spelled out because kUsageLine is local to options.cpp, so a change to it
  // has to be made here too. The argument has no program name or newline; UsageErrorText adds
  // both.
  EXPECT_EQ(UsageErrorText("missing file operand"),
            "quibtrak-view: missing file operand\n"
            "Usage: quibtrak-view [--html] [--no-color] [--output PAGE] [--title TEXT] "
            "FILE\n"
            "Try 'quibtrak-view --help' for more information.\n");
}

}  // namespace
}  // namespace quibtrak::view
