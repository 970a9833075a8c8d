#include "run/access_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace quibtrak {
namespace {

// A file's words: by owner name, by user id where the user database names
// none, the mode in four octal digits with its set-id and sticky bits; by
// the read-only attribute alone where the host tells no owners.
TEST(AccessWordsTest, FilesByOwnerAndModeOrByTheirAttribute) {
  const struct {
    bool has_owner;
    uint32_t owner;
    const char* owner_name;
    uint32_t mode;
    bool read_only;
    std::string_view words;
  } cases[] = {
      {true, 0, "root", 0644, false, "belongs to root (mode 0644)"},
      {true, 64010, "", 0444, false, "belongs to uid 64010 (mode 0444)"},
      {true, 1000, "bbs", 01755, false, "belongs to bbs (mode 1755)"},
      {true, 4294967295u, "", 07777, false, "belongs to uid 4294967295 (mode 7777)"},
      {true, 0, "", 0, true, "belongs to uid 0 (mode 0000)"},
      {false, 0, "", 0, true, "is read-only"},
      {false, 1000, "bbs", 0644, false, "is not read-only"},
  };
  for (const auto& c : cases) {
    HostFileInfo facts;
    facts.has_owner = c.has_owner;
    facts.owner = c.owner;
    facts.mode = c.mode;
    facts.read_only = c.read_only;
    EXPECT_EQ(FileAccessWords(facts, c.owner_name).View(), c.words);
  }
}

// A name too long for the line's words is cut with the rest of them, at 96
// bytes.
TEST(AccessWordsTest, ALongOwnerNameIsCutWithTheWords) {
  HostFileInfo facts;
  facts.has_owner = true;
  facts.mode = 0600;
  EXPECT_EQ(
      FileAccessWords(facts,
                      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmn"
                      "opqrstuvwxyz")
          .View(),
      "belongs to "
      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
      " (mode ");
}

// The user running: its user id, and its name when it has one.
TEST(AccessWordsTest, UsersByIdAndName) {
  const struct {
    uint32_t uid;
    const char* name;
    std::string_view words;
  } cases[] = {
      {0, "root", "uid 0, root"},
      {1000, "bbs", "uid 1000, bbs"},
      {64010, "", "uid 64010"},
  };
  for (const auto& c : cases) {
    HostUserFacts user;
    user.uid = c.uid;
    user.name = HostUserName(c.name);
    EXPECT_EQ(UserWords(user).View(), c.words);
  }
}

// The command that mends a refusal: chmod of the user's own, chown to the
// user (by name, else by id) of another's, attrib of a read-only one where
// there are no owners, nothing where nothing is known; the path quoted for
// the shell when it holds more than plain bytes.
TEST(AccessWordsTest, TheMendOfARefusal) {
  const struct {
    bool has_owner;
    uint32_t owner;
    bool read_only;
    bool known;
    uint32_t uid;
    const char* name;
    std::string_view path;
    std::string_view command;
  } cases[] = {
      {true, 2001, false, true, 2001, "bbs", "/srv/bbs/quibtrak.pcb",
       "chmod u+w /srv/bbs/quibtrak.pcb"},
      {true, 0, false, true, 2001, "bbs", "/srv/bbs", "chown bbs /srv/bbs"},
      {true, 0, false, true, 64010, "", "/srv/bbs", "chown 64010 /srv/bbs"},
#ifdef _WIN32
      {true, 0, false, true, 2001, "bbs", "C:\\my bbs", "chown bbs \"C:\\my bbs\""},
#else
      {true, 0, false, true, 2001, "bbs", "/srv/my bbs/it's",
       "chown bbs '/srv/my bbs/it'\\''s'"},
#endif
      {true, 0, false, false, 0, "", "/srv/bbs", ""},
      {false, 0, true, false, 0, "", "/srv/bbs/quibtrak.pcb",
       "attrib -r /srv/bbs/quibtrak.pcb"},
      {false, 0, false, false, 0, "", "/srv/bbs/quibtrak.pcb", ""},
  };
  for (const auto& c : cases) {
    HostFileInfo facts;
    facts.has_owner = c.has_owner;
    facts.owner = c.owner;
    facts.read_only = c.read_only;
    HostUserFacts user;
    user.uid = c.uid;
    user.name = HostUserName(c.name);
    EXPECT_EQ(MendWriting(c.path, facts, c.known, user).View(), c.command) << c.path;
  }
}

}  // namespace
}  // namespace quibtrak
