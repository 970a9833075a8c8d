// The sample installation: a small three-node System/X board, "The Quiet
// Quibble BBS", written the way the BBS itself leaves its files, so QuibTrak
// can be tried, shown and measured without a BBS machine at hand. Everything
// but the statistics dates follows from a seed alone.
#ifndef QUIBTRAK_SAMPLE_SAMPLE_INSTALLATION_H_
#define QUIBTRAK_SAMPLE_SAMPLE_INSTALLATION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_stats.h"

namespace quibtrak {

// The board's name, shown in the sample header.
inline constexpr std::string_view kSampleBoardName = "The Quiet Quibble BBS";

// Number of nodes of the sample installation.
constexpr uint8_t kSampleNodeCount = 3;

// The node whose statistics are left a day behind.
constexpr unsigned kSampleStaleNode = 3;

// Caller records the sample log holds unless asked otherwise.
constexpr uint64_t kSampleCallerCount = 300;

// The seed the sample is written with unless asked otherwise.
constexpr uint32_t kSampleDefaultSeed = 1;

// Calls the board takes in one day: the log-on times run through a day in
// this many records, then start over with the next day.
constexpr uint64_t kSampleCallsPerDay = 300;

// Records the log writer collects before handing them to the host at once.
constexpr uint64_t kSampleLogBlockRecords = 6144;

// The longest directory name the sample can be written under: the BBS hands
// DOS at most 79 characters, and the longest name the program opens there
// is the directory and "/DATA/lastcall.dat".
constexpr size_t kSampleMaxDirLength = 61;

// The caller at index (0 the oldest) of the sample log picked by seed. It
// depends on index and seed only, never on how long the log is, so a shorter
// log is the start of a longer one. Each day has a few awkward callers among
// its last ten: a 20-character handle, a 3-character baud text, a location
// with "@" in it and a handle carrying a display code.
CallerFields SampleCaller(uint64_t index, uint32_t seed);

// Writes the caller log of count sample callers picked by seed to path,
// replacing it. Records are generated into a block of
// kSampleLogBlockRecords and written a block at a time, so any count takes
// the same little memory. Throws std::runtime_error when path cannot be
// created or written.
void WriteSampleCallerLog(const std::string& path, uint64_t count, uint32_t seed);

// The calendar day before date, worked out by the host's calendar.
CalendarDate PreviousDay(const CalendarDate& date);

// The statistics of node n: dated today, or the day before for the stale
// node, with figures picked by seed.
NodeStatsFields SampleNodeStats(unsigned n, const CalendarDate& today, uint32_t seed);

// The bytes of the operator's header file "quibtrak.hdr": a framed title in
// display codes and code page 437 box-drawing characters, CR LF line ends.
std::string SampleHeaderBytes();

// How the installation's names are written.
struct SampleNaming {
  // Empty: the host's names ("Config.1", "DATA/lastcall.dat"), the data
  // directory named by its absolute host path. Else the DOS name the
  // directory has for DOS or DOSBox (a drive letter, ":" and 8.3 parts,
  // upper case, no trailing "\", e.g. "C:\BBS"): the files get DOS-cased
  // names (CONFIG.1, DATA\LASTCALL.DAT, DATA\BBS1.DAT, QUIBTRAK.HDR) and
  // the configurations name the data directory as dos_home + "\DATA\".
  std::string dos_home;
};

// The longest DOS name of the directory: the longest name the program opens
// there is it and "\DATA\LASTCALL.DAT", at most the 79 characters DOS
// is handed.
constexpr size_t kSampleMaxDosHomeLength = 61;

// text as the DOS name of the sample's directory, in upper case and without
// a trailing backslash, into *home: a drive letter and ":", then parts of
// 1 to 8 characters with an optional "." and 1 to 3 more, each after a
// backslash, at most kSampleMaxDosHomeLength in all. False when text is no
// such name.
bool ParseDosHome(std::string_view text, std::string* home);

// What in dir shows an installation of the BBS that the sample would write
// over, by the names found there, the host's separator between the parts:
// the node configurations ("Config." and anything, in any letter case) and the caller
// log ("lastcall.dat" in a "DATA" directory, each in any letter case).
// Empty when there is none, or dir cannot be listed.
std::vector<std::string> FindBbsInstallation(const std::string& dir);

// Writes the installation into the existing directory dir (no trailing
// "/", at most kSampleMaxDirLength characters with host names; absolute for
// the program to find its data from anywhere): dir/Config.1 to Config.3
// naming the data directory dir + "/DATA/" (with the host's separator:
// "\DATA\" on Windows) and three nodes, dir/DATA/ (created when missing)
// with "lastcall.dat" of callers sample callers and "bbs1.dat" to
// "bbs3.dat", and dir/quibtrak.hdr; with DOS names as naming says. A name
// that is there already in another letter case is written over under its
// own name, so that no two names differing in case only are left. Throws
// std::runtime_error on failure.
void WriteSampleInstallation(const std::string& dir, const CalendarDate& today,
                             uint32_t seed, uint64_t callers = kSampleCallerCount,
                             const SampleNaming& naming = {});

}  // namespace quibtrak

#endif  // QUIBTRAK_SAMPLE_SAMPLE_INSTALLATION_H_
