// The words of the line on standard error that says why the report may not
// be written: whose the report (or its directory) is and with what mode, or
// its read-only attribute, and who the user running is, from the host's
// facts (host.h).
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
AccessWords FileAccessWords(const HostAccessFacts& facts);

// The user running in words: its user id, and its name when it has one
// ("uid 1000, bbs", "uid 64010").
AccessWords UserWords(const HostUserFacts& user);

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_ACCESS_WORDS_H_
