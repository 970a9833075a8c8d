#include "common/record_file.h"

#include "common/dos_file.h"
#include "errors/error_numbers.h"

namespace quibtrak {

namespace {

// The largest single read asked of the host.
constexpr uint64_t kLargestRead = uint64_t{1} << 30;

// Opens the existing file `mapped` names (FileContext::Map's answer) as
// FileContext::Open opens it, into `*file`; a failure is `site`'s open.
bool OpenMapped(const MappedPath& mapped, OpenMode mode, FileSite site, HostFile* file,
                RunFailure* failure) {
  if (!CheckMappedName(site, FileOp::kOpen, mapped, failure)) return false;
  HostFailure host;
  if (!HostOpen(mapped.host_path.View(), mode, file, &host)) {
    return FailHostCall(site, FileOp::kOpen, mapped, host, failure);
  }
  return true;
}

}  // namespace

bool RecordFile::FailShortRead(RunFailure* failure) const {
  FixedText<48> what("a read got less than a whole ");
  what.AppendNumber(static_cast<long long>(record_size_));
  what.Append("-byte record");
  return FailOnFile(site_, FileOp::kRead, name_, kErrorShortRead, what.View(), failure);
}

uint64_t RecordFile::Readable(uint64_t from, uint64_t at_most) const {
  if (!file_.regular) return at_most;
  // A position past the length gives 0 instead of wrapping round. With length 200, from 170 and
  // at_most 65536, the result is 30.
  const uint64_t unread = from < file_.length ? file_.length - from : 0;
  return unread < at_most ? unread : at_most;
}

bool RecordFile::ReadBytes(uint8_t* into, uint64_t from, uint64_t at_least,
                           uint64_t at_most, uint64_t* done, RunFailure* failure) {
  // Here from only limits the count: the bytes come from the host's current offset, which must
  // already be there.
  at_most = Readable(from, at_most);
  *done = 0;
  // Stopping at at_least keeps a pipe that has delivered its record from being waited on for a
  // full block.
  while (*done < at_least && *done < at_most) {
    const uint64_t left = at_most - *done;
    const size_t ask = static_cast<size_t>(left < kLargestRead ? left : kLargestRead);
    size_t got = 0;
    HostFailure host;
    if (!HostRead(file_, into + *done, ask, &got, &host)) {
      return FailHostCall(site_, FileOp::kRead, name_, host, failure);
    }
    // No bytes means the end, which is still a success here; callers compare *done with what they
    // need.
    if (got == 0) break;
    *done += got;
  }
  return true;
}

bool RecordFile::Open(const FileContext& files, std::string_view name, size_t record_size,
                      FileSite site, RunFailure* failure) {
  record_size_ = record_size;
  site_ = site;
  position_ = 0;
  if constexpr (kHostHasPipesAtNames) {
    // A FIFO, a socket or a device is read as it is and never opened for
    // writing, so that the run holds no writer of its own and its reads end
    // once the writers close. A regular file is opened read-write, as the
    // BBS's tools open it (a read-only one is refused there); what a link
    // leads to is found by opening it read-only first.
    files.Map(name, &name_);
    // What the mapping found at the name, else what is there now.
    FileKind kind = name_.found;
    if (!name_.looked_up) {
      HostFileInfo named;
      HostStat(name_.host_path.View(), StatOf::kName, &named);
      kind = named.kind;
    }
    if (kind == FileKind::kOther) {
      return OpenMapped(name_, OpenMode::kReadOnly, site, &file_, failure);
    }
    HostFailure ignored;
    if (kind == FileKind::kLink) {
      if (!OpenMapped(name_, OpenMode::kReadOnly, site, &file_, failure)) return false;
      if (!file_.regular) return true;
      [[maybe_unused]] const bool closed = HostClose(file_, &ignored);
    }
    if (!OpenMapped(name_, OpenMode::kReadWrite, site, &file_, failure)) return false;
    if (file_.regular) return true;
    // Something else took the name meanwhile: let go of it at once, and
    // read what is there now.
    [[maybe_unused]] const bool closed = HostClose(file_, &ignored);
    return OpenMapped(name_, OpenMode::kReadOnly, site, &file_, failure);
  }
  return files.Open(name, OpenMode::kReadWrite, site, &file_, &name_, failure);
}

uint64_t RecordFile::RecordCount() const { return file_.length / record_size_; }

bool RecordFile::SeekRecord(uint64_t index, RunFailure* failure) {
  const uint64_t target = index * static_cast<uint64_t>(record_size_);
  if (target == position_) return true;
  HostFailure host;
  if (!HostSeek(file_, target, &host)) {
    return FailHostCall(site_, FileOp::kSeek, name_, host, failure);
  }
  position_ = target;
  return true;
}

bool RecordFile::ReadRecords(uint8_t* records, uint64_t count, RunFailure* failure) {
  const uint64_t total = count * record_size_;
  uint64_t got = 0;
  if (!ReadBytes(records, position_, total, total, &got, failure)) return false;
  if (got < total) return FailShortRead(failure);
  position_ += total;
  return true;
}

bool RecordFile::ReadRecordsIntoStore(HostRecordStore& store, uint64_t offset,
                                      uint64_t count, RunFailure* failure) {
  if (count == 0) return true;
  const uint64_t total = count * record_size_;
  uint64_t done = 0;
  const uint64_t readable = Readable(position_, total);
  while (done < readable) {
    const uint64_t left = readable - done;
    const size_t ask = static_cast<size_t>(left < kLargestRead ? left : kLargestRead);
    size_t got = 0;
    HostFailure host;
    if (!HostReadIntoStore(file_, store, offset + done, ask, &got, &host)) {
      return FailHostCall(site_, FileOp::kRead, name_, host, failure);
    }
    if (got == 0) break;
    done += got;
  }
  if (done < total) return FailShortRead(failure);
  position_ += total;
  return true;
}

bool RecordFile::AtEnd() const {
  // A trailing partial record is not the end: at position 170 of 200 this is false, and the next
  // ReadRecord fails.
  if (file_.regular) return position_ >= file_.length;
  // A pipe or device has no length to compare with: it is never at end, so
  // reading it waits for its bytes and fails with 100 when they stop short.
  return false;
}

bool RecordFile::Close(RunFailure* failure) {
  HostFailure host;
  if (!HostClose(file_, &host)) {
    return FailHostCall(site_, FileOp::kClose, name_, host, failure);
  }
  return true;
}

}  // namespace quibtrak
