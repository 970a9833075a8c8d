/*
 * Builds the console messages in a CountedString, so that prefix and text leave in one write and
 * an overlong text is cut at the line's capacity.
 */
#include "run/messages.h"

namespace quibtrak {

void WriteStatus(ConsoleChannel& console, std::string_view text) {
  CountedString line(kStatusPrefix);
  line.Append(text);
  console.WriteLine(line.View());
}

void WriteStatusText(ConsoleChannel& console, std::string_view text) {
  CountedString line(kStatusPrefix);
  line.Append(text);
  console.WriteText(line.View());
}

CountedString StaleNodeNotice(unsigned n) {
  CountedString notice("Node#");
  notice.Append(NumberToText(n).View());
  notice.Append(" not up-to-date...");
  return notice;
}

}  // namespace quibtrak
