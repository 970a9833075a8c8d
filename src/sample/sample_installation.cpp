#include "sample/sample_installation.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "bbsfiles/install_writer.h"
#include "bbsfiles/node_config.h"
#include "common/dos_name.h"
#include "host/host.h"
#include "host/host_tools.h"

namespace quibtrak {

namespace {

// One of the board's regular callers.
// Its texts are stored ready to be copied into a caller's fields.
struct SampleUser {
  CountedString handle;
  CountedString location;
  CountedString modem;  // the baud text of the caller's usual connection
};

// The user with the given texts.
constexpr SampleUser User(std::string_view handle, std::string_view location,
                          std::string_view modem) {
  return SampleUser{CountedString(handle), CountedString(location), CountedString(modem)};
}

// The regulars. Texts are code page 437 bytes: 0x81 is u-umlaut, 0x82
// e-acute, 0x84 a-umlaut, 0x94 o-umlaut.
constexpr std::array<SampleUser, 40> kRegulars = {{
    User("Quibbler", "Somewhere, KS", "33600"),
    User("Night Owl", "Portland, OR", "28800"),
    User("Dark Phosphor", "Phosphor Art Group", "14400"),
    User("Zed", "Nowhere, NV", "2400"),
    User("Marla Quibble", "Sysop's Den", "Local"),
    User("Cyberwitch", "Salem, MA", "28800"),
    User("Baud Rate Bob", "Akron, OH", "9600"),
    User("The Courier", "Dusk Couriers", "33600"),
    User("Gr\x81nspan", "K\x94ln, DE", "14400"),
    User("Malm\x94 Mike", "Malm\x94, SE", "28800"),
    User("Pixel Pusher", "ANSI Underground", "31200"),
    User("Moonchild", "Somewhere Over The Rainbow, KS", "14400"),
    User("Kilobyte Kid", "Tulsa, OK", "19200"),
    User("Shareware Sam", "Quibble Crew", "33600"),
    User("Lazer", "Provo, UT", "16800"),
    User("Static", "Fargo, ND", "2400"),
    User("Sir Modem", "Camelot, WV", "14400"),
    User("DeathStar", "Imperial Shipyards", "115200"),
    User("Turbo Pascal", "Scotts Valley, CA", "28800"),
    User("Ferret", "Ames, IA", "9600"),
    User("ZModem Zelda", "Hyrule, XX", "33600"),
    User("Blue Box", "Phone Phreaks Anon.", "1200"),
    User("Cricket", "Chirpville, TN", "14400"),
    User("Reaper", "Nordic Nights", "28800"),
    User("Sl\x84ngkrok", "G\x94teborg, SE", "33600"),
    User("Hex Dump", "Offset 0000:7C00", "33600"),
    User("Ivy", "Dublin, IE", "14400"),
    User("Mr. Tandy", "Fort Worth, TX", "2400"),
    User("Bitflip", "Delft, NL", "28800"),
    User("Sabre", "Dusk Couriers", "33600"),
    User("Jolt Cola", "Lansing, MI", "14400"),
    User("Ma Bell", "Basking Ridge, NJ", "9600"),
    User("Echomail Ed", "Zone 1, Net 282", "19200"),
    User("Orca", "Vancouver, BC", "28800"),
    User("Caf\x82 Racer", "Paris, FR", "14400"),
    User("Lurker", "Somewhere, XX", "33600"),
    User("Snowcrash", "Metaverse, XX", "57600"),
    User("Wombat", "Perth, AU", "14400"),
    User("Spinrite", "Hard Disk Cafe", "28800"),
    User("Gopher", "Minneapolis, MN", "14400"),
}};

// Baud texts of a caller on another line than usual.
constexpr std::array<CountedString, 10> kOtherBauds = {
    CountedString("2400"),   CountedString("9600"),  CountedString("14400"),
    CountedString("16800"),  CountedString("19200"), CountedString("28800"),
    CountedString("31200"),  CountedString("33600"), CountedString("57600"),
    CountedString("115200"),
};

// The baud text of a caller at the sysop's own keyboard.
constexpr CountedString kLocalBaud("Local");

// The shape of a clock reading, its digits filled in per caller.
constexpr CountedString kClockShape("00:00:00");

// A caller who shows the report's rough edges, and where in each day's calls
// he comes: all of them among the last ten.
struct AwkwardCaller {
  uint64_t slot;  // index within the day
  SampleUser user;
};

// The awkward callers of every day.
constexpr std::array<AwkwardCaller, 4> kAwkward = {{
    // Longer than the 15-character handle column.
    {kSampleCallsPerDay - 9, User("TheLongestHandleEver", "Longview, TX", "33600")},
    // Shorter than the 5-character baud column.
    {kSampleCallsPerDay - 7, User("Old Timer", "Boonies, WY", "300")},
    // An "@" that begins no display code.
    {kSampleCallsPerDay - 5, User("Bob", "bob@home", "28800")},
    // A display code the report must not pass on.
    {kSampleCallsPerDay - 3, User("@X4FFlashy", "Blink City, XX", "14400")},
}};

static_assert(kSampleMaxDirLength + std::string_view("/DATA/lastcall.dat").size() ==
                  kMaxDosNameLength,
              "the longest sample name must fit what DOS is handed");

// Seconds in a day.
constexpr uint32_t kSecondsPerDay = 24 * 60 * 60;

// The stretch of the day, in seconds, each call's log-on falls in.
constexpr uint32_t kSecondsPerSlot =
    static_cast<uint32_t>(kSecondsPerDay / kSampleCallsPerDay);

// Advances state and returns the next value of the splitmix64 sequence.
uint64_t NextRandom(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The random state of one record or node: seed and index mixed so that
// neighbouring indexes start far apart.
uint64_t StartState(uint32_t seed, uint64_t index, uint64_t stream) {
  uint64_t state = (static_cast<uint64_t>(seed) << 32) ^ stream;
  state = NextRandom(state) ^ index;
  NextRandom(state);
  return state;
}

// A value from 0 to bound - 1: the high half of the next value scaled to
// bound, which is as even as a remainder and costs no division.
uint32_t Below(uint64_t& state, uint32_t bound) {
  return static_cast<uint32_t>(((NextRandom(state) >> 32) * bound) >> 32);
}

// A value from low to high inclusive.
int32_t Between(uint64_t& state, int32_t low, int32_t high) {
  return low + static_cast<int32_t>(Below(state, static_cast<uint32_t>(high - low + 1)));
}

// True with the given chance in percent.
bool Chance(uint64_t& state, uint32_t percent) { return Below(state, 100) < percent; }

// Sets text to "HH:MM:SS" of a second of the day.
void SetClockText(CountedString& text, uint32_t seconds) {
  const uint32_t parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  // Only a text of another length is replaced whole; the log writer's
  // reused fields keep theirs.
  if (text.Length() != kClockShape.Length()) text = kClockShape;
  text.SetCodeAt(2, ':');
  text.SetCodeAt(5, ':');
  for (size_t i = 0; i < 3; ++i) {
    text.SetCodeAt(i * 3, static_cast<uint8_t>('0' + parts[i] / 10));
    text.SetCodeAt(i * 3 + 1, static_cast<uint8_t>('0' + parts[i] % 10));
  }
}

// The size of a transfer in bytes: none with the given chance in percent,
// else hundreds of bytes, kilobytes, megabytes or tens of megabytes.
int32_t TransferSize(uint64_t& state, uint32_t none_percent) {
  if (Chance(state, none_percent)) return 0;
  const uint32_t kind = Below(state, 100);
  if (kind < 10) return Between(state, 1, 999);
  if (kind < 55) return Between(state, 1000, 999999);
  if (kind < 90) return Between(state, 1000000, 9999999);
  return Between(state, 10000000, 64000000);
}

// Who calls at slot of the day: the awkward caller of that slot, or one of
// the regulars.
const SampleUser& PickUser(uint64_t slot, uint64_t& state) {
  for (const AwkwardCaller& awkward : kAwkward) {
    if (awkward.slot == slot) return awkward.user;
  }
  return kRegulars[Below(state, kRegulars.size())];
}

// Creates dir unless it is there already.
void MakeDirectory(const std::string& dir) {
  HostFailure failure;
  if (!HostMakeDirectory(dir, &failure)) {
    throw std::runtime_error("cannot create " + dir + ": " +
                             std::string(failure.what.View()));
  }
}

// Hands all of bytes to file; a failure closes it and names path.
void WriteAll(HostFile& file, std::string_view bytes, const std::string& path) {
  HostFailure failure;
  if (!HostWrite(file, bytes, &failure)) {
    HostFailure ignored;
    HostClose(file, &ignored);
    throw std::runtime_error("cannot write " + path + ": " +
                             std::string(failure.what.View()));
  }
}

// A row of the header's frame: text centred between the double side bars,
// shown in colour (a display code); text has no display codes of its own.
std::string FrameRow(std::string_view colour, std::string_view text) {
  constexpr size_t kInside = 76;
  const size_t left = (kInside - text.size()) / 2;
  std::string row = "@X1F\xBA";
  row += colour;
  row.append(left, ' ');
  row += text;
  row.append(kInside - left - text.size(), ' ');
  row += "@X1F\xBA@X07\r\n";
  return row;
}

// A row of the header's frame drawn with left, inner and right characters.
std::string FrameRule(char left, char inner, char right) {
  std::string rule = "@X1F";
  rule.push_back(left);
  rule.append(76, inner);
  rule.push_back(right);
  rule += "@X07\r\n";
  return rule;
}

// Sets every field of caller to those of the sample caller at index picked
// by seed; the log writer fills one caller over and over this way.
void FillSampleCaller(uint64_t index, uint32_t seed, CallerFields& caller) {
  uint64_t state = StartState(seed, index, 0xCA11);
  const uint64_t slot = index % kSampleCallsPerDay;
  const SampleUser& user = PickUser(slot, state);
  caller.Handle = user.handle;
  caller.Location = user.location;
  const bool local = user.modem == kLocalBaud;
  caller.NodeNumber =
      local ? 1 : static_cast<uint8_t>(1 + Below(state, kSampleNodeCount));
  caller.Baud = local || Chance(state, 85)
                    ? user.modem
                    : kOtherBauds[Below(state, kOtherBauds.size())];

  // Log-ons rise through the day; a call may run on past midnight.
  const uint32_t on =
      static_cast<uint32_t>(slot) * kSecondsPerSlot + Below(state, kSecondsPerSlot);
  const uint32_t minutes = Chance(state, 80) ? Below(state, 20) : Below(state, 90);
  const uint32_t length = 20 + minutes * 60 + Below(state, 60);
  SetClockText(caller.TimeOn, on);
  SetClockText(caller.TimeOff, (on + length) % kSecondsPerDay);

  caller.Down = TransferSize(state, 45);
  caller.Up = TransferSize(state, 75);
  caller.FlagD = caller.Down != 0 ? 1 : 0;
  caller.FlagU = caller.Up != 0 ? 1 : 0;
  caller.FlagP = Chance(state, 5) ? 1 : 0;
  caller.FlagR = Chance(state, 60) ? 1 : 0;
  caller.FlagW = Chance(state, 25) ? 1 : 0;
  caller.FlagC1 = Chance(state, 4) ? 1 : 0;
  caller.FlagC2 = Chance(state, 2) ? 1 : 0;
  caller.FlagS = Chance(state, 8) ? 1 : 0;
}

// c in upper case when it is an ASCII small letter, else c.
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// True when every character of part may stand in a DOS file name.
bool IsDosNamePart(std::string_view part) {
  for (char c : part) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit &&
        std::string_view("_-$~!#%&'()@^{}").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The names in directory dir that are `shortest` to `longest` bytes long;
// none when it cannot be listed. The host lists the names of one length at a
// time, so each length is one listing.
std::vector<std::string> EntriesOf(const std::string& dir, size_t shortest,
                                   size_t longest) {
  std::vector<std::string> names;
  for (size_t length = shortest; length <= longest; ++length) {
    HostDirectory listing;
    if (!HostOpenDirectory(dir, &listing)) return names;
    std::string_view name;
    while (HostNextEntry(listing, length, &name)) names.emplace_back(name);
    HostCloseDirectory(listing);
  }
  return names;
}

// The names in directory dir that are as long as `name`.
std::vector<std::string> EntriesOf(const std::string& dir, const std::string& name) {
  return EntriesOf(dir, name.size(), name.size());
}

// The name in dir that is name in any letter case (the first in byte order
// when there are several), else name itself.
std::string NameIn(const std::string& dir, const std::string& name) {
  std::string found;
  for (const std::string& entry : EntriesOf(dir, name)) {
    if (EqualIgnoringCase(entry, name) && (found.empty() || entry < found)) found = entry;
  }
  return found.empty() ? name : found;
}

}  // namespace

CallerFields SampleCaller(uint64_t index, uint32_t seed) {
  CallerFields caller;
  FillSampleCaller(index, seed, caller);
  return caller;
}

void WriteSampleCallerLog(const std::string& path, uint64_t count, uint32_t seed) {
  HostFile file;
  HostFailure failure;
  if (!HostOpen(path, OpenMode::kCreate, &file, &failure)) {
    throw std::runtime_error("cannot create " + path + ": " +
                             std::string(failure.what.View()));
  }
  const size_t block_records = static_cast<size_t>(
      count < kSampleLogBlockRecords ? count : kSampleLogBlockRecords);
  static_assert(sizeof(CallerRecord) == kCallerRecordSize);
  const auto block = std::make_unique<CallerRecord[]>(block_records);
  const auto caller = std::make_unique<CallerFields>();
  uint64_t index = 0;
  while (index < count) {
    size_t filled = 0;
    for (; filled < block_records && index < count; ++filled, ++index) {
      FillSampleCaller(index, seed, *caller);
      block[filled] = CallerRecord{};
      EncodeCallerRecord(*caller, block[filled]);
    }
    WriteAll(file,
             std::string_view(reinterpret_cast<const char*>(block.get()),
                              filled * kCallerRecordSize),
             path);
  }
  if (!HostClose(file, &failure)) {
    throw std::runtime_error("cannot write " + path + ": " +
                             std::string(failure.what.View()));
  }
}

CalendarDate PreviousDay(const CalendarDate& date) {
  std::tm day{};
  day.tm_year = date.year - 1900;
  day.tm_mon = date.month - 1;
  day.tm_mday = date.day - 1;
  day.tm_hour = 12;  // far from any daylight-saving change
  day.tm_isdst = -1;
  std::mktime(&day);
  return CalendarDate{day.tm_year + 1900, day.tm_mon + 1, day.tm_mday};
}

NodeStatsFields SampleNodeStats(unsigned n, const CalendarDate& today, uint32_t seed) {
  uint64_t state = StartState(seed, n, 0xDA7A);
  NodeStatsFields stats;
  stats.StatsDate = MakeTodayStamp(n == kSampleStaleNode ? PreviousDay(today) : today);
  stats.CallsToday = static_cast<int16_t>(Between(state, 20, 140));
  stats.DownToday = Between(state, 2000000, 90000000);
  stats.UpToday = Between(state, 150000, 18000000);
  stats.CallsYesterday = static_cast<int16_t>(Between(state, 20, 140));
  stats.DownYesterday = Between(state, 2000000, 90000000);
  stats.UpYesterday = Between(state, 150000, 18000000);
  return stats;
}

std::string SampleHeaderBytes() {
  std::string header = "@X07@CLS@";
  header += FrameRule('\xC9', '\xCD', '\xBB');
  header += FrameRow("@X1E", kSampleBoardName);
  header += FrameRow("@X1B", "three nodes \xFA 33.6k \xFA open around the clock");
  header += FrameRule('\xC7', '\xC4', '\xB6');
  header += FrameRow("@X1F", "the last callers of the board");
  header += FrameRule('\xC8', '\xCD', '\xBC');
  header += "@X0E  Sysop: Marla Quibble   @X0A\xAE call again soon \xAF@X07\r\n";
  header += "\r\n";
  return header;
}

bool ParseDosHome(std::string_view text, std::string* home) {
  std::string name;
  for (char c : text) name.push_back(AsciiUpper(c));
  while (name.size() > 2 && name.back() == '\\') name.pop_back();
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'Z' || name[1] != ':' ||
      name.size() > kSampleMaxDosHomeLength) {
    return false;
  }
  size_t at = 2;
  while (at < name.size()) {
    if (name[at] != '\\') return false;
    const size_t end = std::min(name.find('\\', at + 1), name.size());
    const std::string_view part = std::string_view(name).substr(at + 1, end - at - 1);
    const size_t dot = part.find('.');
    const std::string_view base = part.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
    if (base.empty() || base.size() > 8 || !IsDosNamePart(base) ||
        (dot != std::string_view::npos &&
         (extension.empty() || extension.size() > 3 || !IsDosNamePart(extension)))) {
      return false;
    }
    at = end;
  }
  *home = name;
  return true;
}

std::vector<std::string> FindBbsInstallation(const std::string& dir) {
  std::vector<std::string> found;
  // "Config." and a node's text: a name of up to 255 bytes in all.
  for (const std::string& name : EntriesOf(dir, 8, 255)) {
    if (EqualIgnoringCase(name.substr(0, 7), "config.")) {
      found.push_back(name);
    }
  }
  for (const std::string& data : EntriesOf(dir, "DATA")) {
    if (!EqualIgnoringCase(data, "DATA")) continue;
    for (const std::string& name :
         EntriesOf(dir + kHostSeparator + data, "lastcall.dat")) {
      if (EqualIgnoringCase(name, "lastcall.dat")) {
        found.push_back(data + kHostSeparator + name);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

void WriteSampleInstallation(const std::string& dir, const CalendarDate& today,
                             uint32_t seed, uint64_t callers,
                             const SampleNaming& naming) {
  const bool dos = !naming.dos_home.empty();
  if (!dos && dir.size() > kSampleMaxDirLength) {
    throw std::runtime_error(dir + " is longer than " +
                             std::to_string(kSampleMaxDirLength) +
                             " characters, too long for the BBS's file names");
  }
  // The name of a file: DOS-cased for DOS, else as the BBS's documentation
  // spells it.
  const auto named = [dos](std::string_view host, std::string_view dos_name) {
    return std::string(dos ? dos_name : host);
  };
  // Names as the host writes them (C:\BBS\DATA\ on Windows): the node
  // configuration hands the data directory's to the program as it is.
  const std::string separator(1, kHostSeparator);
  const std::string data_dir = dir + separator + NameIn(dir, named("DATA", "DATA"));
  MakeDirectory(data_dir);

  NodeConfigFields config;
  config.DataPath =
      CountedString(dos ? naming.dos_home + "\\DATA\\" : data_dir + separator);
  config.NodeCount = kSampleNodeCount;
  const std::string config_bytes = NodeConfigBytes(config);
  for (unsigned n = 1; n <= kSampleNodeCount; ++n) {
    const std::string number = std::to_string(n);
    WriteHostFile(dir + separator + NameIn(dir, named("Config.", "CONFIG.") + number),
                  config_bytes);
    WriteHostFile(
        data_dir + separator +
            NameIn(data_dir, named("bbs", "BBS") + number + named(".dat", ".DAT")),
        NodeStatsBytes(SampleNodeStats(n, today, seed)));
  }
  WriteSampleCallerLog(
      data_dir + separator + NameIn(data_dir, named("lastcall.dat", "LASTCALL.DAT")),
      callers, seed);
  WriteHostFile(dir + separator + NameIn(dir, named("quibtrak.hdr", "QUIBTRAK.HDR")),
                SampleHeaderBytes());
}

}  // namespace quibtrak
