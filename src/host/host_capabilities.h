// What the host the program is built for can do, known when it is compiled,
// so that code a host has no use for (DOS's drive mapping and case search,
// the report's replacement, the words for owners) folds away from its
// program. Included by host.h.
#ifndef QUIBTRAK_HOST_HOST_CAPABILITIES_H_
#define QUIBTRAK_HOST_HOST_CAPABILITIES_H_

namespace quibtrak {

// The hosts there are.
enum class HostFamily {
  kPosix,    // Linux and its kin (host_posix*.cpp)
  kWindows,  // host_windows*.cpp
  kDos,      // host_dos*.cpp
};

// The host this program is built for. The in-memory host of the in-process
// tests (QUIBTRAK_HOST_MEMORY, host/memory_host.h) is a POSIX host
// whatever system the tests run on.
#if defined(QUIBTRAK_HOST_DOS)
inline constexpr HostFamily kHostFamily = HostFamily::kDos;
#elif defined(_WIN32) && !defined(QUIBTRAK_HOST_MEMORY)
inline constexpr HostFamily kHostFamily = HostFamily::kWindows;
#else
inline constexpr HostFamily kHostFamily = HostFamily::kPosix;
#endif

// True on a host whose file names are DOS names already (DOS itself): names
// go to it as they are, with no drive mapping and no case search.
inline constexpr bool kHostNamesAreDos = kHostFamily == HostFamily::kDos;

// True on a host that can put a file written beside the report in the
// report's place in one step; false on DOS, whose report is created over the
// earlier one (HostOpen, OpenMode::kCreate), and which then needs none of
// the replacement's calls.
inline constexpr bool kHostReplacesByName = kHostFamily != HostFamily::kDos;

// False on DOS, whose files have only a read-only attribute and whose users
// are not told apart (its program holds none of the words for owners and
// users). True elsewhere, where a file's description (HostFileInfo's
// has_owner) says whether a file has an owner (on Windows, never).
inline constexpr bool kHostTellsOwners = kHostFamily != HostFamily::kDos;

// True on a host where a name in a directory may hold a FIFO, a socket or a
// device, whose reader holding it for writing as well would never see its
// end (POSIX); false on DOS and Windows, whose directories hold none (their
// devices are DOS's own names) and whose BBS files are opened once, in open
// mode 2, as DOS's own tools open them.
inline constexpr bool kHostHasPipesAtNames = kHostFamily == HostFamily::kPosix;

// The separator the host puts between directory and name.
inline constexpr char kHostSeparator = kHostFamily == HostFamily::kPosix ? '/' : '\\';

}  // namespace quibtrak

#endif  // QUIBTRAK_HOST_HOST_CAPABILITIES_H_
