// The words of the line on standard error that says why the report may not
// be written: whose the report (or its directory) is and with what mode, or
// its read-only attribute, and who the user running is, from the host's
// facts (host.h). Defined here, so that a program whose host tells no
// owners (kHostTellsOwners) holds no more of them than it uses.
#ifndef QUIBTRAK_RUN_ACCESS_WORDS_H_
#define QUIBTRAK_RUN_ACCESS_WORDS_H_

#include "common/counted_string.h"
#include "common/fixed_text.h"
#include "host/host.h"

namespace quibtrak {

// Words for a file or a user, cut at 96 bytes.
using AccessWords = FixedText<96>;

// A mode in words: "mode " and its four octal digits ("mode 0644").
inline AccessWords ModeWords(uint32_t mode) {
  AccessWords words("mode ");
  for (int shift = 9; shift >= 0; shift -= 3) {
    words.Push(static_cast<char>('0' + ((mode >> shift) & 7)));
  }
  return words;
}

// A file or directory in words: its owner, by `owner_name` (the user
// database's name for it) or else by user id, and its mode in four octal
// digits ("belongs to root (mode 0644)", "belongs to uid 64010 (mode 0444)")
// where the host tells owners; else its read-only attribute ("is
// read-only", "is not read-only").
inline AccessWords FileAccessWords(const HostFileInfo& facts,
                                   std::string_view owner_name) {
  if (!kHostTellsOwners || !facts.has_owner) {
    return AccessWords(facts.read_only ? "is read-only" : "is not read-only");
  }
  AccessWords words("belongs to ");
  if (owner_name.empty()) {
    words.Append("uid ");
    words.AppendNumber(static_cast<long long>(facts.owner));
  } else {
    words.Append(owner_name);
  }
  words.Append(" (");
  words.Append(ModeWords(facts.mode).View());
  words.Push(')');
  return words;
}

// The name the user database gives the owner of `facts`, where the host
// tells owners; empty where it names none.
inline HostUserName OwnerName(const HostFileInfo& facts) {
  HostUserName name;
  if constexpr (kHostTellsOwners) {
    if (facts.has_owner) HostNameOfUser(facts.owner, &name);
  }
  return name;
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

// A command that mends a refusal, naming a path, cut at kMaxHostPath + 64.
using MendCommand = FixedText<kMaxHostPath + 64>;

// `path` as one word of the sysop's shell: as it is when it holds only
// letters, digits and "/\._-+,:@%", else in single quotes where the host
// separates with "/" (a POSIX shell) and in double quotes elsewhere
// (cmd.exe, COMMAND.COM).
inline MendCommand ShellPath(std::string_view path) {
  bool plain = !path.empty();
  for (const char c : path) {
    plain = plain &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             FindByte("/\\._-+,:@%", c) != std::string_view::npos);
  }
  MendCommand word;
  const char quote = kHostSeparator == '/' ? '\'' : '"';
  if (!plain) word.Push(quote);
  for (const char c : path) {
    // A quote inside single quotes ends them, is itself escaped and starts
    // them again.
    if (c == '\'' && quote == '\'') {
      word.Append("'\\''");
    } else {
      word.Push(c);
    }
  }
  if (!plain) word.Push(quote);
  return word;
}

// The command that lets the user running (`running`, when `known`) write
// the file or directory `path` whose facts are `facts`: "chmod u+w PATH"
// for one of its own, "chown USER PATH" (USER by name, else by user id) for
// another's, "attrib -r PATH" where the host tells only a read-only
// attribute and it is set; empty when none is known.
inline MendCommand MendWriting(std::string_view path, const HostFileInfo& facts,
                               bool known, const HostUserFacts& running) {
  MendCommand command;
  if (!kHostTellsOwners || !facts.has_owner) {
    if (!facts.read_only) return command;
    command.Append("attrib -r ");
  } else if (!known) {
    return command;
  } else if (facts.owner == running.uid) {
    command.Append("chmod u+w ");
  } else {
    command.Append("chown ");
    if (running.name.Empty()) {
      command.AppendNumber(static_cast<long long>(running.uid));
    } else {
      command.Append(running.name.View());
    }
    command.Push(' ');
  }
  command.Append(ShellPath(path).View());
  return command;
}

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_ACCESS_WORDS_H_
