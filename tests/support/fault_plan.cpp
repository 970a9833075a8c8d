/*
 * Works in two steps: ParsePlan splits the text into a fixed table of faults, and Hit then matches
 * a host call against that table. The table carries state between calls, because Hit raises the
 * counters that decide when a fault fires. A fault that Hit returns points into the plan and can
 * go on to BytesMoved, for the size of the transfer, and to Announcement, for the message.
 */
#include "tests/support/fault_plan.h"

#include <cstdio>

namespace quibtrak::fault {

namespace {

// text copied as it is into `into` of `room` bytes with a NUL.
bool Copy(std::string_view text, char* into, size_t room) {
  if (text.size() + 1 > room) return false;
  for (size_t i = 0; i < text.size(); ++i) into[i] = text[i];
  into[text.size()] = '\0';
  return true;
}

// The decimal number text in *value; false when it is not one.
bool ParseNumber(std::string_view text, long* value) {
  // Nine digits at most keep the number, up to 999999999, inside a 32-bit long.
  if (text.empty() || text.size() > 9) return false;
  long number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = number;
  return true;
}

// True when a and b are equal but for the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// True when name is what pattern names: the same name, or for a pattern
// ending in '*' any name that begins with the rest (letter case ignored).
bool NameMatches(std::string_view name, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    // The length check makes a name shorter than the pattern fail; a lone '*' leaves an empty
    // pattern, which matches any name.
    return name.size() >= pattern.size() &&
           SameIgnoringCase(name.substr(0, pattern.size()), pattern);
  }
  return SameIgnoringCase(name, pattern);
}

// Reads one fault, CALL:FILE:OUTCOME[@N].
bool ParseFault(std::string_view text, CodeLookup lookup, Fault* fault,
                const char** why) {
  const size_t first = text.find(':');
  const size_t second =
      first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) {
    *why = "a fault is CALL:FILE:OUTCOME[@N]";
    return false;
  }
  std::string_view outcome = text.substr(second + 1);
  fault->nth = 1;
  const size_t at = outcome.find('@');
  if (at != std::string_view::npos) {
    const std::string_view nth = outcome.substr(at + 1);
    long n = 0;
    // In the table 0 marks every call, which is why a written @0 is refused below.
    if (nth == "*") {
      fault->nth = 0;
    } else if (ParseNumber(nth, &n) && n > 0) {
      fault->nth = static_cast<unsigned>(n);
    } else {
      *why = "N in @N counts from 1, or is *";
      return false;
    }
    outcome = outcome.substr(0, at);
  }
  // For read:a.dat:EIO the colons are at 4 and 10, so the file is the 5 characters from 5.
  if (!Copy(text.substr(0, first), fault->call, sizeof fault->call) ||
      !Copy(text.substr(first + 1, second - first - 1), fault->file,
            sizeof fault->file) ||
      !Copy(outcome, fault->outcome_text, sizeof fault->outcome_text)) {
    *why = "a call, file or outcome is too long";
    return false;
  }
  fault->seen = 0;
  fault->code = 0;
  // The lookup comes last, so it never sees the two words or a number of up to nine digits.
  if (outcome == "short") {
    fault->outcome = Outcome::kShort;
  } else if (outcome == "end") {
    fault->outcome = Outcome::kEnd;
  } else if (ParseNumber(outcome, &fault->code)) {
    fault->outcome = Outcome::kError;
  } else if (!lookup(outcome, &fault->outcome, &fault->code)) {
    *why = "an outcome names no error code this host knows";
    return false;
  }
  return true;
}

}  // namespace

bool ParsePlan(std::string_view text, CodeLookup lookup, Plan* plan, const char** why) {
  plan->count = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view one = text.substr(0, comma);
    if (plan->count == Plan::kMaxFaults) {
      *why = "too many faults";
      return false;
    }
    if (!ParseFault(one, lookup, &plan->faults[plan->count], why)) return false;
    ++plan->count;
    // A comma at the very end is accepted, since the text left after it is empty and ends the
    // loop.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return true;
}

Fault* Hit(Plan& plan, std::string_view call, std::string_view file) {
  const std::string_view base = BaseName(file);
  Fault* hit = nullptr;
  for (int i = 0; i < plan.count; ++i) {
    Fault& fault = plan.faults[i];
    if (call != fault.call || !NameMatches(base, fault.file)) continue;
    // Every matching fault counts the call, even after a hit is found: with read:a:EIO and
    // read:a:end@2, the second read must find the second fault at 2.
    ++fault.seen;
    if (hit == nullptr && (fault.nth == 0 || fault.nth == fault.seen)) hit = &fault;
  }
  return hit;
}

long long BytesMoved(const Fault& fault, size_t count) {
  switch (fault.outcome) {
    case Outcome::kShort:
      // 5 bytes become 2, but 1 stays 1, so that a short transfer does not look like the end.
      return static_cast<long long>(count / 2 > 0 ? count / 2 : count);
    case Outcome::kEnd:
      return 0;
    case Outcome::kError:
    case Outcome::kAttribute:
      break;
  }
  return -1;
}

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

size_t Announcement(const Fault& fault, char* line, size_t room) {
  const int length =
      std::snprintf(line, room, "quibtrak-faulty: %s %s #%u: %s\n", fault.call,
                    fault.file, fault.seen, fault.outcome_text);
  if (length < 0) return 0;
  // snprintf returns the full length even when it cuts the line, so a cut line counts as room - 1
  // characters.
  return static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room - 1;
}

}  // namespace quibtrak::fault
