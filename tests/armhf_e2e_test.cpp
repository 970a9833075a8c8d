// The armhf build's programs, as a Raspberry Pi of each ARM generation that
// runs the 32-bit Raspberry Pi OS meets them: quibtrak-sample, quibtrak and
// quibtrak-view of the armhf build directory (`make check-armhf` fills it),
// statically linked, run under qemu-user with no sysroot on an emulated
// ARMv6 (the Pi 1, Zero and Zero W), ARMv7 (the Pi 2) and the newest ARM
// qemu knows in 32-bit state (the later boards), against this build's own
// programs on the sample installation: the same files written, the same
// console, standard error, exit status and report bytes, the same view of
// the report in every form.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

// One emulated processor.
struct ArmCpu {
  const char* name;      // test name suffix
  const char* qemu_cpu;  // qemu-arm's -cpu
};

// Prints the processor's name in test output.
void PrintTo(const ArmCpu& cpu, std::ostream* os) { *os << cpu.name; }

// The armhf build's program at relative path below its build directory.
std::string ArmhfProgram(const std::string& relative) {
  return std::string(QUIBTRAK_ARMHF_DIR) + "/" + relative;
}

// Why the armhf programs cannot run here, or "" when they can.
std::string ArmhfMissing() {
  if (std::string(QUIBTRAK_QEMU_ARM).empty()) {
    return "qemu-arm is not installed (Debian: qemu-user)";
  }
  for (const char* program :
       {"src/run/quibtrak", "src/view/quibtrak-view", "src/sample/quibtrak-sample"}) {
    if (access(ArmhfProgram(program).c_str(), X_OK) != 0) {
      return ArmhfProgram(program) + " is not built (make check-armhf)";
    }
  }
  return "";
}

// Every regular file below dir, by its path below dir, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& dir,
                                              const std::string& prefix = "") {
  std::map<std::string, std::string> files;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return files;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      files.merge(FilesBelow(path, prefix + name + "/"));
    } else if (S_ISREG(info.st_mode)) {
      files[prefix + name] = ReadFile(path);
    }
  }
  closedir(stream);
  return files;
}

// What a machine's programs made of the sample installation.
struct Outcome {
  int sample_status = -1;                    // quibtrak-sample's exit status
  std::map<std::string, std::string> files;  // the installation it wrote
  std::vector<RunResult> runs;               // each of kRuns, in order
  std::vector<std::string> reports;          // the report after each run
  std::vector<RunResult> views;              // each of kViews of the last report
};

// The runs of quibtrak on the sample installation.
const std::vector<std::vector<std::string>> kRuns = {{"1", "10"}, {"3", "300"}};
// The viewer's forms, before the report's name.
const std::vector<std::vector<std::string>> kViews = {{}, {"--no-color"}, {"--html"}};

// The programs' command words.
struct Programs {
  std::vector<std::string> prefix;  // the emulator and its options, or none
  std::string sample;
  std::string quibtrak;
  std::string view;
};

// Runs program (after the words of `prefix`) with args in cwd.
RunResult RunWith(const Programs& programs, const std::string& program,
                  const std::vector<std::string>& args, const std::string& cwd,
                  const std::map<std::string, std::string>& env) {
  std::vector<std::string> words = programs.prefix;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = cwd;
  options.args.assign(words.begin() + 1, words.end());
  options.env = env;
  return RunProgram(words.front(), options);
}

// Writes the sample installation at dir with the programs, runs quibtrak
// there as kRuns says and the viewer on its report as kViews says; removes
// dir after.
Outcome RunSample(const Programs& programs, const std::string& dir) {
  Outcome outcome;
  std::map<std::string, std::string> env;
  if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;
  const std::string parent = dir.substr(0, dir.rfind('/'));
  outcome.sample_status =
      RunWith(programs, programs.sample, {dir}, parent, env).exit_status;
  outcome.files = FilesBelow(dir);
  env["SYSTEM"] = dir + "/";
  for (const std::vector<std::string>& args : kRuns) {
    outcome.runs.push_back(RunWith(programs, programs.quibtrak, args, dir, env));
    outcome.reports.push_back(ReadFile(dir + "/quibtrak.pcb"));
  }
  for (std::vector<std::string> args : kViews) {
    args.push_back(dir + "/quibtrak.pcb");
    outcome.views.push_back(RunWith(programs, programs.view, args, dir, env));
  }
  RemoveTree(dir);
  return outcome;
}

class ArmhfEndToEnd : public ::testing::TestWithParam<ArmCpu> {
 protected:
  void SetUp() override {
    const std::string missing = ArmhfMissing();
    if (missing.empty()) return;
    // `make check-armhf` asks for them: there a missing program fails.
    if (std::getenv("QUIBTRAK_ARMHF_REQUIRED") != nullptr) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
};

TEST_P(ArmhfEndToEnd, SampleInstallationAsThisBuild) {
  const Programs native{{}, QUIBTRAK_SAMPLE_BIN, QUIBTRAK_BIN, QUIBTRAK_VIEW_BIN};
  const Programs armhf{{QUIBTRAK_QEMU_ARM, "-cpu", GetParam().qemu_cpu},
                       ArmhfProgram("src/sample/quibtrak-sample"),
                       ArmhfProgram("src/run/quibtrak"),
                       ArmhfProgram("src/view/quibtrak-view")};
  OnOneDate([&](const std::string&) {
    TempDir dir;
    // Both at the same path: the configuration files name it.
    const std::string sample = dir.Path("sample");
    const Outcome expected = RunSample(native, sample);
    const Outcome got = RunSample(armhf, sample);

    ASSERT_EQ(expected.sample_status, 0);
    ASSERT_FALSE(expected.files.empty());
    EXPECT_EQ(got.sample_status, 0);
    EXPECT_EQ(got.files, expected.files);
    ASSERT_EQ(got.runs.size(), kRuns.size());
    for (size_t i = 0; i < kRuns.size(); ++i) {
      const std::string run = "quibtrak " + kRuns[i][0] + " " + kRuns[i][1];
      EXPECT_EQ(expected.runs[i].exit_status, 0) << run << ": " << expected.runs[i].err;
      EXPECT_EQ(got.runs[i].signal, 0) << run;
      EXPECT_EQ(got.runs[i].exit_status, expected.runs[i].exit_status) << run;
      EXPECT_EQ(got.runs[i].out, expected.runs[i].out) << run;
      EXPECT_EQ(got.runs[i].err, expected.runs[i].err) << run;
      EXPECT_FALSE(expected.reports[i].empty()) << run;
      EXPECT_EQ(got.reports[i], expected.reports[i]) << run;
    }
    ASSERT_EQ(got.views.size(), kViews.size());
    for (size_t i = 0; i < kViews.size(); ++i) {
      const std::string form = kViews[i].empty() ? "colour" : kViews[i][0];
      EXPECT_EQ(expected.views[i].exit_status, 0)
          << form << ": " << expected.views[i].err;
      EXPECT_FALSE(expected.views[i].out.empty()) << form;
      EXPECT_EQ(got.views[i].signal, 0) << form;
      EXPECT_EQ(got.views[i].exit_status, 0) << form << ": " << got.views[i].err;
      EXPECT_EQ(got.views[i].out, expected.views[i].out) << form;
      EXPECT_EQ(got.views[i].err, expected.views[i].err) << form;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Cpus, ArmhfEndToEnd,
                         ::testing::Values(ArmCpu{"Armv6", "arm1176"},
                                           ArmCpu{"Armv7", "cortex-a7"},
                                           ArmCpu{"Newest", "max"}),
                         [](const ::testing::TestParamInfo<ArmCpu>& info) {
                           return std::string(info.param.name);
                         });

// True when objdump's mnemonic `mnemonic` names an instruction an ARMv6 (the
// ARM1176 of the Pi 1 and the Zero) lacks: one of ARMv6T2 or ARMv7, with or
// without a condition; Thumb-2's IT and wide forms; NEON's. VFP's are
// there on every Pi.
bool NewerThanArmv6(const std::string& mnemonic) {
  static const std::regex newer(
      "((movw|movt|ubfx|sbfx|bfi|bfc|rbit|mls|sdiv|udiv|dmb|dsb|isb|pldw)"
      "(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"
      "|it[te]{0,3}|[a-z]+\\.w|v(ld|st)[1-4].*|v[a-z0-9]+\\.[isup](8|16|32|64))");
  return std::regex_match(mnemonic, newer);
}

// The mnemonic of each instruction line ("   10074:\tmov\tfp, #0") of
// objdump's disassembly `listing`, counted.
std::map<std::string, int> Mnemonics(const std::string& listing) {
  std::map<std::string, int> counts;
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string_view line(listing.data() + at, end - at);
    at = end + 1;
    const size_t colon = line.find(":\t");
    if (colon == std::string_view::npos || line.substr(0, 1) != " ") continue;
    std::string_view rest = line.substr(colon + 2);
    rest = rest.substr(0, rest.find('\t'));
    ++counts[std::string(rest)];
  }
  return counts;
}

// Every instruction of the three programs is one an ARMv6 has, those on
// paths no run takes too (the C and C++ libraries' among them): read from
// objdump's disassembly of the programs as built, whose mapping symbols
// tell code from the data among it.
TEST(ArmhfPrograms, HoldNoInstructionNewerThanArmv6) {
  std::string missing = ArmhfMissing();
  if (missing.empty() && std::string(QUIBTRAK_ARM_OBJDUMP).empty()) {
    missing =
        "arm-linux-gnueabi-objdump is not installed (Debian: binutils-arm-linux-gnueabi)";
  }
  if (!missing.empty()) {
    if (std::getenv("QUIBTRAK_ARMHF_REQUIRED") != nullptr) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  for (const char* program :
       {"src/run/quibtrak", "src/view/quibtrak-view", "src/sample/quibtrak-sample"}) {
    RunOptions options;
    options.cwd = "/";
    options.args = {"-d", "--no-show-raw-insn", ArmhfProgram(program)};
    const RunResult listing = RunProgram(QUIBTRAK_ARM_OBJDUMP, options);
    ASSERT_EQ(listing.exit_status, 0) << program << ": " << listing.err;
    const std::map<std::string, int> mnemonics = Mnemonics(listing.out);
    // A sign that the listing was read: instructions every program has.
    EXPECT_GT(mnemonics.count("ldr") + mnemonics.count("bl"), 1u) << program;
    std::map<std::string, int> newer;
    for (const auto& [mnemonic, count] : mnemonics) {
      if (NewerThanArmv6(mnemonic)) newer[mnemonic] = count;
    }
    EXPECT_TRUE(newer.empty()) << program << " holds instructions an ARMv6 lacks: "
                               << ::testing::PrintToString(newer);
  }
}

}  // namespace
}  // namespace quibtrak::test
