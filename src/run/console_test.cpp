#include "run/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

// What `body` writes on the console, run in a child whose standard output is
// a file.
std::string ConsoleBytes(const std::function<void(ConsoleChannel&)>& body) {
  return test::StandardOutputOfChild([&] {
    ConsoleChannel console;
    body(console);
  });
}

// The lengths 255 and 256 lie on either side of the limit up to which WriteLine joins text and
// line end in one write, and 700 is well beyond it; the bytes must come out alike on both paths.
TEST(ConsoleChannelTest, WritesTheTextsAndCrLfLineEndsAsGiven) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  const std::string line_255(255, 'a');
  const std::string line_256(256, 'b');
  const std::string line_700(700, 'c');
  const std::string bytes = ConsoleBytes([&](ConsoleChannel& console) {
    console.WriteText("\xFE Collecting Stats...");
    console.WriteText("");
    console.WriteText("Node#2 not up-to-date...");
    console.WriteLine("Ok");
    console.WriteLine("");
    console.WriteLine(line_255);
    console.WriteLine(line_256);
    console.WriteLine(line_700);
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    console.WriteText(std::string_view("\x00\x1A\n", 3));
  });
  EXPECT_EQ(bytes, "\xFE Collecting Stats...Node#2 not up-to-date...Ok\r\n\r\n" +
                       line_255 + "\r\n" + line_256 + "\r\n" + line_700 + "\r\n" +
                       std::string("\x00\x1A\n", 3));
}

}  // namespace
}  // namespace quibtrak
