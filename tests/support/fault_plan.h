// The plan of the test host (the program quibtrak-faulty): which host call on
// which file fails, how, and at which of its calls. The plan is read from the
// environment variable QUIBTRAK_FAULT, a comma-separated list of faults
//
//     CALL:FILE:OUTCOME[@N]
//
// CALL names a kind of system call (open, read, write, seek, close, fstat,
// stat, lstat, truncate, sync, rename, link, unlink, readlink, mmap, lease
// (taking a lease with fcntl), lock (flock), chown, chmod, random on POSIX
// hosts;
// open, read, write, seek, close, size, attributes, truncate, sync, rename,
// unlink, lock on Windows), FILE the last part of the path the call names or
// opened (letter case ignored; "-" for a call that names no file; a name
// ending in "*" stands for every name that begins with the rest), OUTCOME
// the host's error code by name (EIO, ERROR_READ_FAULT) or number, or for
// reads and writes "short" (half of what was asked is moved) or "end"
// (nothing is: the end of the file, a write of no bytes), or for Windows
// attributes "directory", "readonly" or "reparse" (that attribute is added).
// N counts the matching calls from 1 (the first, if it is left out); "*"
// fails every one. Each fault that fires says so on standard error:
//
//     quibtrak-faulty: read lastcall.dat #2: end
//
// The plan is the test host's alone: the production programs have none.
#ifndef QUIBTRAK_TESTS_SUPPORT_FAULT_PLAN_H_
#define QUIBTRAK_TESTS_SUPPORT_FAULT_PLAN_H_

#include <cstddef>
#include <string_view>

namespace quibtrak::fault {

// How a call that a fault hits comes back.
enum class Outcome {
  kError,      // fails with the host's error code `code`
  kShort,      // moves half of the bytes asked for
  kEnd,        // moves no bytes
  kAttribute,  // succeeds with the attribute bits `code` added
};

// One fault of the plan.
struct Fault {
  char call[16] = {};
  char file[64] = {};
  char outcome_text[40] = {};  // as the plan names it
  Outcome outcome = Outcome::kError;
  long code = 0;
  unsigned nth = 1;   // the matching call that fails; 0 for every one
  unsigned seen = 0;  // matching calls so far
};

// The faults of a run.
struct Plan {
  static constexpr int kMaxFaults = 8;
  Fault faults[kMaxFaults];
  int count = 0;
};

// Looks up a host error code or attribute by `name`; false when the host
// knows no such name. Sets *outcome too.
using CodeLookup = bool (*)(std::string_view name, Outcome* outcome, long* code);

// Reads the plan `text` into *plan; false with *why (a short text) when it
// is not a plan.
bool ParsePlan(std::string_view text, CodeLookup lookup, Plan* plan, const char** why);

// The fault that hits this call `call` of the file `file` (a path, or the
// name kept for an open descriptor), counting it; nullptr when none does.
Fault* Hit(Plan& plan, std::string_view call, std::string_view file);

// How many of the `count` bytes a read or write that `fault` hits moves: half
// (but at least one) for kShort, none for kEnd; -1 when the call fails.
long long BytesMoved(const Fault& fault, size_t count);

// The last part of path (after its last '/' or '\').
std::string_view BaseName(std::string_view path);

// Writes the line that tells that `fault` fired just now into `line` (room
// for `room` bytes, ended by a NUL); returns its length.
size_t Announcement(const Fault& fault, char* line, size_t room);

}  // namespace quibtrak::fault

#endif  // QUIBTRAK_TESTS_SUPPORT_FAULT_PLAN_H_
