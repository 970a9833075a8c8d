// The words of the line on standard error that says why the report may not
// be written: whose the report (or its directory) is and with what mode, or
// its read-only attribute, and who the user running is, from the host's
// facts (host.h). Defined here, so that a program whose host tells no
// owners (HostTellsOwners) holds no more of them than it uses.
#ifndef QUIBTRAK_RUN_ACCESS_WORDS_H_
#define QUIBTRAK_RUN_ACCESS_WORDS_H_

#include "common/fixed_text.h"
#include "host/host.h"

namespace quibtrak {

// Words for a file or a user, cut at 96 bytes.
using AccessWords = FixedText<96>;

// A file or directory in words: its owner, by name or else by user id, and
// its mode in four octal digits ("belongs to root (mode 0644)", "belongs to
// uid 64010 (mode 0444)") where the host tells owners; else its read-only
// attribute ("is read-only", "is not read-only").
inline AccessWords FileAccessWords(const HostAccessFacts& facts) {
  if (!HostTellsOwners() || !facts.has_owner) {
    return AccessWords(facts.read_only ? "is read-only" : "is not read-only");
  }
  AccessWords words("belongs to ");
  if (facts.owner_name.Empty()) {
    words.Append("uid ");
    words.AppendNumber(static_cast<long long>(facts.owner));
  } else {
    words.Append(facts.owner_name.View());
  }
  words.Append(" (mode ");
  for (int shift = 9; shift >= 0; shift -= 3) {
    words.Push(static_cast<char>('0' + ((facts.mode >> shift) & 7)));
  }
  words.Push(')');
  return words;
}

// The user running in words: its user id, and its name when it has one
// ("uid 1000, bbs", "uid 64010").
inline AccessWords UserWords(const HostUserFacts& user) {
  AccessWords words("uid ");
  words.AppendNumber(static_cast<long long>(user.uid));
  if (!user.name.Empty()) {
    words.Append(", ");
    words.Append(user.name.View());
  }
  return words;
}

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_ACCESS_WORDS_H_
