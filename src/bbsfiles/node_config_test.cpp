#include "bbsfiles/node_config.h"

#include <gtest/gtest.h>

#include <string>

#include "bbsfiles/install_writer.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ExitLikeChild;
using test::ScratchDir;
using test::WriteFile;

TEST(NodeConfigTest, NameJoinsSystemAndNodeAsTheyStand) {
  EXPECT_EQ(NodeConfigName(CountedString("C:\\BBS\\"), CountedString("3")).View(),
            "C:\\BBS\\\\Config.3");
  EXPECT_EQ(NodeConfigName(CountedString("C:\\BBS"), CountedString("01")).View(),
            "C:\\BBS\\Config.01");
}

TEST(NodeConfigTest, FieldsSitAtTheirOffsets) {
  NodeConfigFields fields;
  fields.DataPath = CountedString("C:\\BBS\\DATA\\");
  fields.NodeCount = 200;
  const std::string bytes = NodeConfigBytes(fields);
  ASSERT_EQ(bytes.size(), kNodeConfigRecordSize);
  EXPECT_EQ(bytes[174], 12);
  EXPECT_EQ(bytes.substr(175, 12), "C:\\BBS\\DATA\\");
  EXPECT_EQ(static_cast<uint8_t>(bytes[1539]), 200);
}

class ReadNodeConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = test::ConfigBytes("C:\\BBS\\DATA\\", 4);
  }

  // Reads Config.<node> from the scratch directory as SYSTEM.
  void Read(const char* node, CountedString* data_path, uint8_t* node_count) {
    ReadNodeConfig(CountedString(scratch_.path()), CountedString(node), test::HostDrives(),
                   data_path, node_count);
  }

  ScratchDir scratch_;
  std::string config_;
};

using ReadNodeConfigDeathTest = ReadNodeConfigTest;

TEST_F(ReadNodeConfigTest, ReadsTheFirstRecord) {
  for (const std::string& bytes : {config_, config_ + std::string(500, '\x7F')}) {
    WriteFile(scratch_.Path("Config.3"), bytes);
    CountedString data_path;
    uint8_t node_count = 0;
    Read("3", &data_path, &node_count);
    EXPECT_EQ(data_path.View(), "C:\\BBS\\DATA\\");
    EXPECT_EQ(node_count, 4);
  }
}

TEST_F(ReadNodeConfigDeathTest, ShortOrMissingFileEndsTheRun) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  WriteFile(scratch_.Path("Config.3"), config_.substr(0, 9999));
  EXPECT_EXIT(ExitLikeChild(
                  [&] {
                    CountedString data_path;
                    uint8_t node_count;
                    Read("3", &data_path, &node_count);
                  },
                  scratch_.path()),
              ::testing::ExitedWithCode(100),
              "Config\\.3.*stdout: Runtime error 100 at 1000:0040\\.");
  EXPECT_EXIT(ExitLikeChild(
                  [&] {
                    CountedString data_path;
                    uint8_t node_count;
                    Read("4", &data_path, &node_count);
                  },
                  scratch_.path()),
              ::testing::ExitedWithCode(2),
              "Config\\.4.*stdout: Runtime error 002 at 1000:0010\\.");
}

}  // namespace
}  // namespace quibtrak
