// Debian's dosbox as a test peer on POSIX hosts: runs a DOS batch file
// headless (no display, no sound, no keyboard) over host directories
// mounted as DOS drives.
#ifndef QUIBTRAK_TESTS_DOSBOX_H_
#define QUIBTRAK_TESTS_DOSBOX_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace quibtrak::test {

// The dosbox program found on PATH, or "" when it is not installed.
std::string FindDosbox();

// Why the DOSBox tests are skipped where dosbox is absent, for GTEST_SKIP().
std::string DosboxMissing();

// One DOSBox session.
struct DosboxSession {
  std::string work_dir;  // scratch directory for its config file and log
  std::vector<std::pair<char, std::string>> drives;  // DOS letter, host dir
  std::string batch_dir;           // host directory of a mounted drive for the batch
  char batch_drive = 'D';          // the DOS letter of batch_dir
  std::vector<std::string> batch;  // the batch file's lines, "exit" added
  std::string dos_config;          // lines for the config's [dos] section
                                   // ("xms=false"), CR LF ended
  bool unprivileged = false;       // run dosbox as nobody when the tests run as
                                   // root, so that a host file without write
                                   // permission is refused to DOS as it is to a
                                   // user; as the tests' user otherwise
};

// A started DOSBox.
struct DosboxProcess {
  pid_t pid = -1;        // the timeout process around dosbox
  std::string log_path;  // the file that holds what dosbox printed (its own
                         // messages; DOS prints to the emulated screen)
};

// Writes the config file and the batch file (RUN.BAT, CR LF line ends) and
// starts dosbox on it in the background, bounded by a timeout.
DosboxProcess StartDosbox(const DosboxSession& session);

// Waits for a started DOSBox to end; its exit status (124 after the
// timeout ended it, -1 when killed).
int WaitDosbox(DosboxProcess& process);

// Runs session to the end; the exit status as WaitDosbox gives it.
int RunDosbox(const DosboxSession& session);

// Waits until path exists or the DOSBox ended; true when path exists.
bool WaitForFileFromDos(const std::string& path, const DosboxProcess& process);

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_DOSBOX_H_
