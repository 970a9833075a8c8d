// HeaderReader: the operator's header file, a DOS text file, read line by
// line through a block buffer.
#ifndef QUIBTRAK_REPORT_HEADER_READER_H_
#define QUIBTRAK_REPORT_HEADER_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "common/dos_file.h"
#include "common/dos_name.h"
#include "common/file_owner.h"
#include "errors/run_error.h"
#include "host/host.h"

namespace quibtrak {

// Bytes of the header file read at once.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kHeaderReadBlock = 1024;
#else
constexpr size_t kHeaderReadBlock = 64 * 1024;
#endif

// An open header file and its read position.
class HeaderReader {
 public:
  HeaderReader() = default;
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  // Opens the existing text file `name` (found through `files`) read-only.
  // Returns false when it cannot be opened, for any reason, or is no regular
  // file (a FIFO, a device or a directory). `*owner`, when given, tells
  // whose the file opened was, whatever kind it was (unknown when nothing
  // opened).
  bool Open(const FileContext& files, std::string_view name, FileOwner* owner = nullptr);

  // Makes the open file read as empty from now on.
  void ReadAsEmpty() { ended_ = true; }

  // `*at_end`: true at the physical end of the file or at a byte 0x1A.
  [[nodiscard]] bool AtEnd(bool* at_end, RunFailure* failure);

  // Reads one line into `*line`: up to a CR (an LF right after it belongs to
  // the line end) or the end. A lone LF is an ordinary character. Of a longer
  // line the first 255 characters are kept and the rest skipped.
  [[nodiscard]] bool ReadLine(CountedString* line, RunFailure* failure);

  // Closes the file.
  [[nodiscard]] bool Close(RunFailure* failure);

  // The file, as the host opened it.
  const HostFile& File() const { return file_; }

  // The name last opened, and the host path it was found at.
  const MappedPath& Name() const { return name_; }

 private:
  // Makes sure a byte is buffered unless the file has ended: `*more` false
  // at the end.
  bool Fill(bool* more, RunFailure* failure);
  // `*byte`: the next byte without taking it, or -1 at the end (a 0x1A
  // counts as the end).
  bool Peek(int* byte, RunFailure* failure);

  HostFile file_;
  MappedPath name_;
  size_t filled_ = 0;   // bytes in buffer_
  size_t next_ = 0;     // index of the next unread byte
  bool ended_ = false;  // the physical end or a 0x1A has been reached
  uint8_t buffer_[kHeaderReadBlock];
};

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_HEADER_READER_H_
