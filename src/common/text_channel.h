// TextChannel: line-oriented text output with CR LF line ends. The console is
// standard output and hands every write over at once; the report file
// collects its text in a buffer and writes it in large blocks.
// HeaderReader: the operator's header file read line by line.
#ifndef QUIBTRAK_COMMON_TEXT_CHANNEL_H_
#define QUIBTRAK_COMMON_TEXT_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/counted_string.h"
#include "common/dos_name.h"
#include "common/host.h"
#include "common/run_error.h"

namespace quibtrak {

// Bytes the report collects before it is handed to the host.
constexpr size_t kReportWriteBlock = 64 * 1024;

// The longest line ReserveLine gives room for, line end not counted.
constexpr size_t kLineRoom = 512;

// An output channel: standard output or a created file.
class TextChannel {
 public:
  TextChannel() = default;
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  // Binds channel to standard output.
  friend void OpenConsole(TextChannel& channel);

  // Creates or truncates the file name and binds channel to it; a failure
  // ends the run.
  friend void CreateTextFile(TextChannel& channel, std::string_view name,
                             FileSite site, const DriveMap& drives);

  // Appends text.
  friend void WriteText(TextChannel& channel, std::string_view text);

  // Appends text and a line end (CR LF).
  friend void WriteLine(TextChannel& channel, std::string_view text);

  // Room for a line of at most most characters after the pending text
  // (most at most kLineRoom): the caller writes the line there and hands
  // its length to CommitLine before any other write.
  friend char* ReserveLine(TextChannel& channel, size_t most) {
    if (channel.buffer_ && channel.pending_ + most <= kReportWriteBlock) {
      return channel.buffer_.get() + channel.pending_;
    }
    return channel.MakeRoom(most);
  }

  // Appends the length characters written at ReserveLine's room and a line
  // end.
  friend void CommitLine(TextChannel& channel, size_t length) {
    char* const end = channel.buffer_.get() + channel.pending_ + length;
    end[0] = '\r';
    end[1] = '\n';
    channel.pending_ += length + 2;
    if (channel.console_ || channel.pending_ >= kReportWriteBlock) {
      channel.AfterWrite();
    }
  }

  // Hands all pending text to the host.
  friend void FlushChannel(TextChannel& channel);

  // Flushes and closes the channel (the console's standard output stays
  // open).
  friend void CloseChannel(TextChannel& channel);

 private:
  // Hands the pending text over: the console's to standard output (a console
  // nobody reads any more does not stop the run), a file's to the host,
  // ending the run on failure.
  void WritePending();
  // After a write: the console hands its text over at once, a file channel
  // once its buffer is full.
  void AfterWrite();
  // Appends bytes to the pending text, handing text over when it would not
  // fit.
  void Append(std::string_view bytes);
  // Makes sure the buffer exists.
  void EnsureBuffer();
  // ReserveLine when the room is not there yet: hands pending text over.
  char* MakeRoom(size_t most);

  HostFile file_;
  bool console_ = false;       // hand every write over at once
  FileSite site_{};            // which file, for run-error locations
  MappedPath name_;            // for failure reasons
  std::unique_ptr<char[]> buffer_;  // kChannelBuffer bytes once written to
  size_t pending_ = 0;              // bytes in buffer_ not yet handed over
};

// The channel's operations, declared at namespace scope as well so that a
// qualified call finds them.
void OpenConsole(TextChannel& channel);
void CreateTextFile(TextChannel& channel, std::string_view name, FileSite site,
                    const DriveMap& drives);
void WriteText(TextChannel& channel, std::string_view text);
void WriteLine(TextChannel& channel, std::string_view text);
char* ReserveLine(TextChannel& channel, size_t most);
void CommitLine(TextChannel& channel, size_t length);
void FlushChannel(TextChannel& channel);
void CloseChannel(TextChannel& channel);

// An open header file and its read position.
class HeaderReader {
 public:
  HeaderReader() = default;
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  // Opens the existing text file name read-only. Returns false when it
  // cannot be opened, for any reason.
  friend bool OpenHeaderReader(HeaderReader& reader, std::string_view name,
                               const DriveMap& drives);

  // True at the physical end of the file or at a byte 0x1A.
  friend bool HeaderAtEnd(HeaderReader& reader);

  // Reads one line: up to a CR (an LF right after it belongs to the line
  // end) or the end. A lone LF is an ordinary character. Of a longer line
  // the first 255 characters are returned and the rest skipped.
  friend CountedString ReadHeaderLine(HeaderReader& reader);

  // Closes the header file.
  friend void CloseHeaderReader(HeaderReader& reader);

 private:
  // Makes sure a byte is buffered unless the file has ended; returns false
  // at the end.
  bool Fill();
  // The next byte without taking it, or -1 at the end (a 0x1A counts as the
  // end).
  int Peek();

  HostFile file_;
  MappedPath name_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t filled_ = 0;   // bytes in buffer
  size_t next_ = 0;     // index of the next unread byte
  bool ended_ = false;  // the physical end or a 0x1A has been reached
};

// The reader's operations at namespace scope.
bool OpenHeaderReader(HeaderReader& reader, std::string_view name,
                      const DriveMap& drives);
bool HeaderAtEnd(HeaderReader& reader);
CountedString ReadHeaderLine(HeaderReader& reader);
void CloseHeaderReader(HeaderReader& reader);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_TEXT_CHANNEL_H_
