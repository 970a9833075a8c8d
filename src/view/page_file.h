// The file that --output names, written whole or not at all: the bytes go
// into a new file of the viewer's own beside it, created exclusively under a
// name nobody can predict and readable by its owner alone while written,
// which takes the file's place in one rename once it is complete and on
// disk. A reader of the file opens the earlier one whole or the new one
// whole; a failure removes the new file and leaves the earlier one as it
// was. The steps are the report's writer's (replace/report_replace.h), made
// of the host's primitives, on every host.
#ifndef QUIBTRAK_VIEW_PAGE_FILE_H_
#define QUIBTRAK_VIEW_PAGE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "replace/report_replace.h"

namespace quibtrak::view {

// The start of the name of the file written beside the page; a random part
// and ".tmp" follow.
inline constexpr std::string_view kPageTempPrefix = kPageNamePrefix;

// One page being written. Not copyable; a page neither committed nor
// abandoned is abandoned when destroyed.
class PageFile {
 public:
  PageFile() = default;
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Starts writing the page `path`: looks at what stands there (a regular
  // file, a symbolic link, or nothing; anything else is refused and never
  // opened) and creates the file written beside it. False with *error, a
  // reason for the sysop, when it cannot; nothing is created then.
  bool Open(const std::string& path, std::string* error);

  // Appends `bytes` to the page. False with *error on failure.
  bool Write(std::string_view bytes, std::string* error);

  // Puts the written page in the place of `path`: flushed to disk, given the
  // mode of the regular file it replaces (without set-id and sticky bits)
  // when that belongs to the user running, root or the directory's owner, or
  // that of a new file (0644 less the umask), then renamed over the name in
  // one step; a symbolic link there is itself replaced, never followed.
  // False with *error on failure, the file written removed and `path` as it
  // was.
  bool Commit(std::string* error);

  // Removes the file written, leaving `path` as it was. Safe to call at any
  // time, more than once.
  void Abandon();

  // The name of the file written beside the page, while there is one ("").
  const std::string& TempPath() const { return temp_; }

 private:
  std::string path_;  // the page's name, as given
  std::string temp_;  // the file written, beside it
  HostFile file_;     // it, open while written
};

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_PAGE_FILE_H_
