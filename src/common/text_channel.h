// TextChannel: a text file written with CR LF line ends (the report),
// collected in a buffer and handed to the host in large blocks.
#ifndef QUIBTRAK_COMMON_TEXT_CHANNEL_H_
#define QUIBTRAK_COMMON_TEXT_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/dos_file.h"
#include "common/dos_name.h"
#include "errors/run_error.h"
#include "host/host.h"
#include "host/record_store.h"

namespace quibtrak {

// Bytes a text file collects before they are handed to the host.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kReportWriteBlock = 2048;
#else
constexpr size_t kReportWriteBlock = 64 * 1024;
#endif

// The longest line ReserveLine gives room for, line end not counted.
constexpr size_t kLineRoom = 512;

// A text file being written, collected in a buffer and handed to the host in
// large blocks.
class TextChannel {
 public:
  TextChannel() = default;
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  // Creates the file `name` (found through `files`) and binds the channel to
  // it; a failure, now or later, is `site`'s.
  [[nodiscard]] bool Create(const FileContext& files, std::string_view name,
                            FileSite site, RunFailure* failure);

  // Appends `text`.
  [[nodiscard]] bool WriteText(std::string_view text, RunFailure* failure);

  // Appends `text` and a line end (CR LF).
  [[nodiscard]] bool WriteLine(std::string_view text, RunFailure* failure);

  // Hands the pending text over to the host.
  [[nodiscard]] bool Flush(RunFailure* failure);

  // `*room`: where a line of at most `most` characters (`most` at most
  // kLineRoom) goes after the pending text. The caller writes the line there
  // and hands its length to CommitLine before any other write.
  [[nodiscard]] bool ReserveLine(size_t most, char** room, RunFailure* failure) {
    if (pending_ + most > kReportWriteBlock && !Flush(failure)) return false;
    *room = buffer_ + pending_;
    return true;
  }

  // Appends the `length` characters written at ReserveLine's room and a line
  // end.
  [[nodiscard]] bool CommitLine(size_t length, RunFailure* failure) {
    char* const end = buffer_ + pending_ + length;
    end[0] = '\r';
    end[1] = '\n';
    pending_ += length + 2;
    return pending_ < kReportWriteBlock || Flush(failure);
  }

  // Bytes pending, not yet handed over.
  size_t Pending() const { return pending_; }

  // Appends the `count` bytes of `store` from byte `offset` on: with
  // `collect`, to the pending text, which they fit (Pending() + count at most
  // kReportWriteBlock); else the pending text is handed over, then they,
  // straight from the store. A move the store's memory refused is error 203.
  [[nodiscard]] bool WriteFromStore(const HostRecordStore& store, uint64_t offset,
                                    uint64_t count, bool collect, RunFailure* failure);

  // Flushes and closes the file.
  [[nodiscard]] bool Close(RunFailure* failure);

  // The file, as the host opened it.
  const HostFile& File() const { return file_; }

  // Its DOS name and the host path it was mapped to.
  const MappedPath& Name() const { return name_; }

 private:
  // Appends `bytes` to the pending text, handing text over whenever the
  // buffer is full.
  bool Append(std::string_view bytes, RunFailure* failure);
  // After a write: a full block is handed over.
  bool AfterWrite(RunFailure* failure);

  HostFile file_;
  FileSite site_{};     // which file, for run-error locations
  MappedPath name_;     // for failure reasons
  size_t pending_ = 0;  // bytes in buffer_ not yet handed over
  // A full block and room for one more line and its end.
  char buffer_[kReportWriteBlock + kLineRoom + 2];
};

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_TEXT_CHANNEL_H_
