// The host services the host tools (the sample writer, the viewer) need
// beyond those of the program (host.h): the standard streams as files,
// terminals, making directories and full paths. The tools may use the
// standard library; the program does not call these.
#ifndef QUIBTRAK_HOST_HOST_TOOLS_H_
#define QUIBTRAK_HOST_HOST_TOOLS_H_

#include <string>
#include <string_view>

#include "host/host.h"

namespace quibtrak {

// The standard input and output streams.
HostFile HostStandardInput();
HostFile HostStandardOutput();

// True when file is a terminal (a console window on a host that has them).
bool HostIsTerminal(const HostFile& file);

// Makes terminal file act on ANSI escape sequences (colours, clearing the
// screen); false when it cannot, and the caller then writes plain text. A
// POSIX terminal always can; a Windows console from Windows 10 on.
bool HostEnableEscapeSequences(const HostFile& file);

// Makes terminal file show the UTF-8 text written to it, until the process
// ends. A POSIX terminal is taken to do so already; a Windows console is
// switched to the UTF-8 code page and back at the end.
void HostShowUtf8OnTerminal(const HostFile& file);

// Makes directory path; one that is there already is accepted.
bool HostMakeDirectory(std::string_view path, HostFailure* failure);

// The absolute name of the existing path: with links resolved on POSIX
// hosts, as GetFullPathName gives it on Windows.
bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure);

// The absolute name of the running program's own file (its .exe on
// Windows), as the system started it.
bool HostProgramFile(std::string* path, HostFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_HOST_HOST_TOOLS_H_
