/*
 * Checks the configuration file's name, its byte layout and its reading from disk. The layout test
 * encodes fields and looks at raw bytes, while the reading tests write real files into a scratch
 * directory that also serves as the system value. The fixture prepares one good record, which the
 * tests lengthen or cut short to reach the edge cases.
 */
#include "bbsfiles/node_config.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bbsfiles/install_writer.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ScratchDir;
using test::WriteFile;

TEST(NodeConfigTest, NameJoinsSystemAndNodeAsTheyStand) {
  // The system value already ends in a backslash and the join adds its own, so two stand in the
  // name.
  EXPECT_EQ(NodeConfigName(CountedString("C:\\BBS\\"), CountedString("3")).View(),
            "C:\\BBS\\\\Config.3");
  // The node is text, not a number: "01" keeps its leading zero.
  EXPECT_EQ(NodeConfigName(CountedString("C:\\BBS"), CountedString("01")).View(),
            "C:\\BBS\\Config.01");
}

TEST(NodeConfigTest, FieldsSitAtTheirOffsets) {
  NodeConfigFields fields;
  fields.DataPath = CountedString("C:\\BBS\\DATA\\");
  fields.NodeCount = 200;
  const std::string bytes = NodeConfigBytes(fields);
  ASSERT_EQ(bytes.size(), kNodeConfigRecordSize);
  // The length byte comes first: the path has 12 characters, which fill bytes 175 to 186.
  EXPECT_EQ(bytes[174], 12);
  EXPECT_EQ(bytes.substr(175, 12), "C:\\BBS\\DATA\\");
  // Plain `char` may be signed, where 200 would read as -56, hence the cast.
  EXPECT_EQ(static_cast<uint8_t>(bytes[1539]), 200);
}

class ReadNodeConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { config_ = test::ConfigBytes("C:\\BBS\\DATA\\", 4); }

  // Reads Config.<node> from the scratch directory as SYSTEM.
  bool Read(const char* node, CountedString* data_path, uint8_t* node_count,
            RunFailure* failure) {
    return ReadNodeConfig(test::HostFiles(), CountedString(scratch_.path()),
                          CountedString(node), data_path, node_count, failure);
  }

  ScratchDir scratch_;
  std::string config_;
};

TEST_F(ReadNodeConfigTest, ReadsTheFirstRecord) {
  // The second round adds 500 bytes after the record; they must not change the result or make the
  // read fail.
  for (const std::string& bytes : {config_, config_ + std::string(500, '\x7F')}) {
    WriteFile(scratch_.Path("Config.3"), bytes);
    CountedString data_path;
    uint8_t node_count = 0;
    RunFailure failure;
    ASSERT_TRUE(Read("3", &data_path, &node_count, &failure)) << failure;
    EXPECT_EQ(data_path.View(), "C:\\BBS\\DATA\\");
    EXPECT_EQ(node_count, 4);
  }
}

struct ReadFailureCase {
  const char* node;
  int number;
  const char* site;
  const char* name;  // what the reason names
};

TEST_F(ReadNodeConfigTest, ShortOrMissingFileFails) {
  // One byte less than a record: the file exists but must be refused, with a different number and
  // site than the missing Config.4.
  WriteFile(scratch_.Path("Config.3"), config_.substr(0, 9999));
  const ReadFailureCase cases[] = {
      {"3", 100, "1000:0040", "Config.3"},
      {"4", 2, "1000:0010", "Config.4"},
  };
  for (const ReadFailureCase& c : cases) {
    SCOPED_TRACE(c.node);
    CountedString data_path;
    uint8_t node_count = 0;
    RunFailure failure;
    EXPECT_FALSE(Read(c.node, &data_path, &node_count, &failure));
    EXPECT_EQ(failure.number, c.number);
    EXPECT_EQ(FormatErrorSite(failure.site).View(), c.site);
    EXPECT_NE(failure.reason.View().find(c.name), std::string_view::npos) << failure;
  }
}

}  // namespace
}  // namespace quibtrak
