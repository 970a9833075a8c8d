// bench_make_log DIR NODES RECORDS [SEED]: writes a bench installation into
// the directory DIR (created when missing): DIR/Config.1 naming the data
// directory DIR/DATA/ and NODES nodes, DIR/DATA/bbs1.dat to bbs<NODES>.dat
// dated today (node 3 left a day behind, as in the sample),
// DIR/DATA/lastcall.dat of RECORDS sample callers and DIR/quibtrak.hdr. The
// log is streamed by WriteSampleCallerLog, then its last min(RECORDS, 32767)
// records are overwritten with the same closing callers in every log (the
// last of the first 32767 sample callers), so that logs of every size list
// the same callers and differ only in length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/install_writer.h"
#include "bbsfiles/node_config.h"
#include "bbsfiles/node_stats.h"
#include "common/dos_name.h"
#include "host/host.h"
#include "sample/sample_installation.h"

namespace {

// The usage line.
constexpr const char* kUsage =
    "usage: bench_make_log DIR NODES RECORDS [SEED]\n"
    "  NODES 1..255, RECORDS 0.., DIR absolute and short enough that\n"
    "  DIR/DATA/lastcall.dat has at most 79 characters\n";

// text as an unsigned number in [low, high]; throws when it is not one.
uint64_t ParseNumber(std::string_view text, uint64_t low, uint64_t high,
                     const char* what) {
  uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    throw std::invalid_argument(std::string("bad ") + what + ": " + std::string(text));
  }
  return value;
}

// Callers every log ends with: the most COUNT the benchmark lists.
constexpr uint64_t kClosingCallers = 32767;

// Overwrites the last min(records, kClosingCallers) records of the log at
// path (records long) with the last of the first kClosingCallers sample
// callers picked by seed.
void WriteClosingCallers(const std::string& path, uint64_t records, uint32_t seed) {
  const uint64_t count = records < kClosingCallers ? records : kClosingCallers;
  std::vector<uint8_t> bytes(count * quibtrak::kCallerRecordSize);
  quibtrak::CallerRecord record;
  for (uint64_t i = 0; i < count; ++i) {
    record = quibtrak::CallerRecord{};
    quibtrak::EncodeCallerRecord(
        quibtrak::SampleCaller(kClosingCallers - count + i, seed), record);
    std::memcpy(bytes.data() + i * quibtrak::kCallerRecordSize, record.data(),
                record.size());
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
  const auto offset = static_cast<off_t>((records - count) * quibtrak::kCallerRecordSize);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                             offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
}

// Creates the directory path unless it already is one.
void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return;
  throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
}

// Writes the installation as the file comment says.
void WriteBenchInstallation(const std::string& dir, uint8_t nodes, uint64_t records,
                            uint32_t seed) {
  const std::string data_dir = dir + "/DATA/";
  if (dir.empty() || dir[0] != '/' ||
      (data_dir + "lastcall.dat").size() > quibtrak::kMaxDosNameLength) {
    throw std::invalid_argument(dir +
                                ": not absolute, or too long for the "
                                "BBS's 79-character file names");
  }
  MakeDirectory(dir);
  MakeDirectory(data_dir);

  quibtrak::NodeConfigFields config;
  config.DataPath = quibtrak::CountedString(data_dir);
  config.NodeCount = nodes;
  quibtrak::WriteHostFile(dir + "/Config.1", quibtrak::NodeConfigBytes(config));

  const quibtrak::CalendarDate today = quibtrak::HostLocalDate();
  for (unsigned n = 1; n <= nodes; ++n) {
    quibtrak::WriteHostFile(
        data_dir + "bbs" + std::to_string(n) + ".dat",
        quibtrak::NodeStatsBytes(quibtrak::SampleNodeStats(n, today, seed)));
  }
  quibtrak::WriteSampleCallerLog(data_dir + "lastcall.dat", records, seed);
  WriteClosingCallers(data_dir + "lastcall.dat", records, seed);
  quibtrak::WriteHostFile(dir + "/quibtrak.hdr", quibtrak::SampleHeaderBytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const auto nodes = static_cast<uint8_t>(ParseNumber(argv[2], 1, 255, "NODES"));
    const uint64_t records = ParseNumber(argv[3], 0, UINT64_MAX / 1024, "RECORDS");
    const auto seed = static_cast<uint32_t>(
        argc == 5 ? ParseNumber(argv[4], 0, UINT32_MAX, "SEED") : 1);
    WriteBenchInstallation(argv[1], nodes, records, seed);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "bench_make_log: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_make_log: %s\n", e.what());
    return 1;
  }
  return 0;
}
