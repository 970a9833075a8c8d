/*
 * Turns the host's facts into short phrases: for a file its owner and mode, or its read-only
 * attribute when no owner is known, and for a user its id and name.
 */
#include "run/access_words.h"

namespace quibtrak {

AccessWords FileAccessWords(const HostAccessFacts& facts) {
  if (!facts.has_owner) {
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
  // Takes three bits at a time from the top: 0644 gives 0, 6, 4, 4.
  for (int shift = 9; shift >= 0; shift -= 3) {
    words.Push(static_cast<char>('0' + ((facts.mode >> shift) & 7)));
  }
  words.Push(')');
  return words;
}

AccessWords UserWords(const HostUserFacts& user) {
  AccessWords words("uid ");
  words.AppendNumber(static_cast<long long>(user.uid));
  if (!user.name.Empty()) {
    words.Append(", ");
    words.Append(user.name.View());
  }
  return words;
}

}  // namespace quibtrak
