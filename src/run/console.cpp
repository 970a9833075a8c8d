/*
 * Hands console text straight to the host's standard output and keeps nothing back between calls.
 */
#include "run/console.h"

#include <cstring>

#include "common/counted_string.h"
#include "host/host.h"

namespace quibtrak {

namespace {

// The line end.
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void ConsoleChannel::WriteText(std::string_view text) { HostWriteStandardOutput(text); }

void ConsoleChannel::WriteLine(std::string_view text) {
  // One hand-over for the line and its end.
  char line[CountedString::kCapacity + 2];
  // A text of 255 characters and its CR LF just fill the 257-byte array; a longer one goes out
  // whole in two writes.
  if (text.size() <= CountedString::kCapacity) {
    std::memcpy(line, text.data(), text.size());
    std::memcpy(line + text.size(), kLineEnd.data(), kLineEnd.size());
    HostWriteStandardOutput(std::string_view(line, text.size() + kLineEnd.size()));
    return;
  }
  HostWriteStandardOutput(text);
  HostWriteStandardOutput(kLineEnd);
}

}  // namespace quibtrak
