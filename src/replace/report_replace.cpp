#include "replace/report_replace.h"

#include "common/counted_string.h"
#include "common/same_file.h"

namespace quibtrak {

namespace {

// A report being written into a file of its own, until it is in its place.
struct Replacement {
  bool active = false;
  intptr_t handle = -1;          // the file written, as the host knows it
  bool kept = false;             // at a kept name; else at a name of random bits
  bool earlier_there = false;    // a regular file stood in the report's place
  bool earlier_trusted = false;  // and it belongs to an owner whose owner and
                                 // mode the new report may carry on
  HostFileInfo earlier;          // what it was when the report was opened
  HostPath staged;               // the file written
  HostPath report;               // the report's name
};

// Few reports are ever written at once; the run writes one, and DOS none
// this way.
#ifdef QUIBTRAK_HOST_DOS
constexpr int kMostReplacements = 1;
#else
constexpr int kMostReplacements = 4;
#endif
Replacement replacements[kMostReplacements];

// Tries for a name of random bits that is not taken.
constexpr int kRandomNameTries = 8;

// The replacement of file, or nullptr when it is written in place.
Replacement* ReplacementOf(const HostFile& file) {
  for (Replacement& r : replacements) {
    if (r.active && file.handle >= 0 && r.handle == file.handle) return &r;
  }
  return nullptr;
}

// The directory part of path, its separator kept ("" for a bare name).
std::string_view DirectoryOf(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/' || c == kHostSeparator || (kHostSeparator == '\\' && c == ':')) {
      return Prefix(path, i);
    }
  }
  return std::string_view();
}

// True when info is of a file this run may write its report into: a
// regular file of the user running with no other name.
bool IsOwnUnsharedFile(const HostFileInfo& info) {
  return info.kind == FileKind::kRegular && info.mine && info.links == 1;
}

// True when an earlier report described by facts, in the directory dir, may
// pass its owner and mode on to the new one: it belongs to the user running,
// to root, to the directory's owner or to the BBS's own user `bbs_user` (when
// known). Anyone else's file (a planted one) passes on nothing: the new
// report is then the user running's, with the mode of a new file.
bool IsTrustedOwner(const HostFileInfo& facts, const HostFileInfo& dir,
                    const FileOwner& bbs_user) {
  return facts.mine || facts.owner == 0 ||
         (bbs_user.known && facts.owner == bbs_user.uid) ||
         (dir.kind == FileKind::kDirectory && facts.owner == dir.owner);
}

// The attributes a file written beside a report or a page takes over from
// the earlier one, earlier: its permissions (never a set-user-id,
// set-group-id or sticky bit: the earlier file may be another user's), its
// owner and its group. With no earlier (none, or one whose owner is not to
// be trusted), the user running keeps the file, with the mode of a new one:
// 0644 less the process's umask.
HostAttributes AttributesAfter(const HostFileInfo* earlier) {
  if (earlier == nullptr) return {.permissions = 0644, .less_creation_mask = true};
  return {.permissions = earlier->mode & 0777,
          .give_owner = true,
          .owner = earlier->owner,
          .group = earlier->group};
}

// Opens the kept file name for writing over, or creates it when nothing is
// at that name; false, touching nothing, when it is anything else, with
// *failure set when the file could not be created. Nothing of a kept file
// is changed before it is known to be the runner's single-link regular file
// at that name, locked by this run.
bool TakeKeptFile(std::string_view name, HostFile* file, HostFailure* failure) {
  HostFileInfo named;
  if (!HostStat(name, StatOf::kName, &named)) {
    return HostOpen(name, OpenMode::kCreateNew, file, failure);
  }
  // A kept file that cannot be taken is passed over, whatever kept it.
  HostFailure passed_over;
  if (!IsOwnUnsharedFile(named) ||
      !HostOpen(name, OpenMode::kReadWriteLocked, file, &passed_over)) {
    return false;
  }
  // Locked: it must still be that file, at that name.
  HostFileInfo held;
  if (HostStatOpen(*file, &held) && IsOwnUnsharedFile(held) &&
      HostStat(name, StatOf::kName, &named) && IsSameFile(named, held)) {
    HostSetAttributes(*file, {.permissions = 0600});
    return true;
  }
  HostFailure ignored;
  [[maybe_unused]] const bool closed = HostClose(*file, &ignored);
  return false;
}

// Appends prefix, two hex digits for each of count bytes of random bits (8
// at most) and ".tmp": the name of every file written beside a report or a
// page under a name nobody can know ahead.
void AppendRandomName(HostPath* name, std::string_view prefix = kRandomNamePrefix,
                      size_t count = 6) {
  uint8_t bits[8];
  if (count > sizeof bits) count = sizeof bits;
  HostRandomBytes(bits, count);
  name->Append(prefix);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = bits[i];
    name->Push("0123456789abcdef"[byte >> 4]);
    name->Push("0123456789abcdef"[byte & 15]);
  }
  name->Append(".tmp");
}

// Opens the file r's report is written into (r.staged set), beside it;
// false with *failure that of the last file that could not be created.
// A directory that refuses a file at a kept name (not one that finds
// something there) is asked for one file of random name, no more.
bool StartReplacement(Replacement& r, HostFile* file, HostFailure* failure) {
  const std::string_view dir = DirectoryOf(r.report.View());
  for (const std::string_view kept : kKeptNames) {
    r.staged = HostPath(dir);
    r.staged.Append(kept);
    *failure = HostFailure();
    if (r.staged.Length() != dir.size() + kept.size()) return false;
    if (TakeKeptFile(r.staged.View(), file, failure)) {
      r.kept = true;
      return true;
    }
    if (failure->kind != HostErrorKind::kNone &&
        failure->kind != HostErrorKind::kNameTaken) {
      break;
    }
  }
  for (int attempt = 0; attempt < kRandomNameTries; ++attempt) {
    r.staged = HostPath(dir);
    AppendRandomName(&r.staged);
    *failure = HostFailure();
    if (HostOpen(r.staged.View(), OpenMode::kCreateNew, file, failure)) {
      r.kept = false;
      return true;
    }
    if (failure->kind != HostErrorKind::kNameTaken) break;
  }
  return false;
}

// Fills *failure with the refusal of a report that would have to be written
// into something that is no regular file; returns false.
bool RefuseCreate(HostFailure* failure) {
  *failure = HostFailure();
  failure->kind = HostErrorKind::kAccessDenied;
  failure->operation = HostOperation::kCreate;
  failure->what = HostFailureText("not a regular file; left as it is");
  return false;
}

// Opens the report path to be written over in place (or created there),
// checked on the handle: what took the place of a regular file meanwhile
// and is none (a FIFO, a device) is closed again, never written.
bool OpenInPlace(std::string_view path, HostFile* file, HostFailure* failure) {
  if (!HostOpen(path, OpenMode::kCreate, file, failure)) return false;
  HostFileInfo opened;
  if (HostStatOpen(*file, &opened) && opened.kind == FileKind::kRegular) return true;
  HostFailure ignored;
  [[maybe_unused]] const bool closed = HostClose(*file, &ignored);
  return RefuseCreate(failure);
}

// Puts r's report, written into file, in its place.
bool Publish(Replacement& r, HostFile& file, HostFailure* failure) {
  const std::string_view staged = r.staged.View();
  uint64_t length = 0;
  if (!HostTruncateAtWritePosition(file, &length, failure)) {
    if (!r.kept) HostRemove(staged);
    return false;
  }
  HostSetAttributes(
      file, AttributesAfter(r.earlier_there && r.earlier_trusted ? &r.earlier : nullptr));
  switch (HostPutInPlace(file, staged, r.report.View(), failure)) {
    case PutOutcome::kExchanged: {
      // The staged name now holds the earlier report. A kept name keeps it
      // for a later run to write over, unless it is no file of this user's
      // alone (a report that had other names: they keep it).
      HostFileInfo earlier;
      if (!r.kept || !HostStat(staged, StatOf::kName, &earlier) ||
          !IsOwnUnsharedFile(earlier)) {
        HostRemove(staged);
      }
      return true;
    }
    case PutOutcome::kRenamed:
      return true;
    case PutOutcome::kRefused: {
      // Only a regular file is written over in place; what else stood at the
      // name (a FIFO, a device) and may not be replaced refuses the report,
      // as creating it there would.
      const bool copied = r.earlier_there
                              ? HostCopyInPlace(file, length, r.report.View(), failure)
                              : RefuseCreate(failure);
      HostRemove(staged);
      return copied;
    }
    case PutOutcome::kFailed:
      break;
  }
  HostRemove(staged);
  return false;
}

}  // namespace

bool OpenReport(std::string_view path, const FileOwner& bbs_user, HostFile* file,
                HostFailure* failure) {
  if (!kHostReplacesByName) return HostOpen(path, OpenMode::kCreate, file, failure);
  HostFileInfo earlier;
  HostStat(path, StatOf::kName, &earlier);
  switch (earlier.kind) {
    case FileKind::kLink:
      // A report is never written through a symbolic link.
      failure->kind = HostErrorKind::kLinkInTheWay;
      failure->operation = HostOperation::kCreate;
      failure->what =
          HostFailureText("a symbolic link stands where the file would be written");
      return false;
    case FileKind::kRegular:
      // A report this process may not write is refused, as opening it for
      // writing would be, and stays as it is.
      if (!HostMayWrite(path, failure)) return false;
      break;
    case FileKind::kNone:
    case FileKind::kOther:
      // A FIFO, a socket or a device is never opened for writing (a reader
      // another user holds could make the run wait for ever): the report
      // takes its place by name, or is refused.
      break;
    case FileKind::kDirectory:
      return OpenInPlace(path, file, failure);
  }
  Replacement* r = nullptr;
  for (Replacement& slot : replacements) {
    if (!slot.active) {
      r = &slot;
      break;
    }
  }
  HostFailure beside;
  if (r != nullptr) {
    r->report = HostPath(path);
    if (r->report.Length() == path.size() && StartReplacement(*r, file, &beside)) {
      r->active = true;
      r->handle = file->handle;
      r->earlier_there = earlier.kind == FileKind::kRegular;
      r->earlier = earlier;
      HostFileInfo dir;
      const std::string_view dir_name = DirectoryOf(path);
      HostStat(dir_name.empty() ? std::string_view(".") : dir_name, StatOf::kName, &dir);
      r->earlier_trusted = IsTrustedOwner(earlier, dir, bbs_user);
      return true;
    }
  }
  // No file can be made beside the report: an earlier regular one is
  // written over in place; anything else at the name is refused, and with
  // nothing there the report cannot be created.
  if (earlier.kind == FileKind::kOther) return RefuseCreate(failure);
  if (earlier.kind != FileKind::kRegular && r != nullptr &&
      beside.kind != HostErrorKind::kNone) {
    *failure = beside;
    return false;
  }
  return OpenInPlace(path, file, failure);
}

bool CloseReport(HostFile& file, HostFailure* failure) {
  Replacement* r = kHostReplacesByName ? ReplacementOf(file) : nullptr;
  if (r == nullptr) return HostClose(file, failure);
  // The file is closed once it is in its place: its lock keeps another run
  // from taking it until then. A close that fails (a write the file system
  // could not complete) fails the run, the report in its place or not.
  HostFailure published;
  const bool in_place = Publish(*r, file, &published);
  r->active = false;
  const bool closed = HostClose(file, failure);
  if (!in_place) *failure = published;
  return in_place && closed;
}

bool IsTheReport(const HostFile& file, std::string_view path) {
  // A host that cannot replace by name (DOS) tells no identities either.
  if (!kHostReplacesByName) return false;
  HostFileInfo open;
  if (!HostStatOpen(file, &open)) return false;
  HostFileInfo named;
  if (HostStat(path, StatOf::kLinkTarget, &named) && IsSameFile(open, named)) return true;
  for (const Replacement& r : replacements) {
    HostFile written;
    written.handle = r.handle;
    HostFileInfo being_written;
    if (r.active && r.report == path && HostStatOpen(written, &being_written) &&
        IsSameFile(open, being_written)) {
      return true;
    }
  }
  return false;
}

bool OpenPage(std::string_view path, HostFile* file, HostPath* staged,
              HostFailure* failure) {
  if (!kHostReplacesByName) return false;
  *failure = HostFailure();
  HostFileInfo earlier;
  HostStat(path, StatOf::kName, &earlier);
  if (earlier.kind == FileKind::kDirectory || earlier.kind == FileKind::kOther) {
    // Never opened: a directory is no page, and a FIFO or a device is left
    // as it is.
    failure->kind = HostErrorKind::kAccessDenied;
    failure->operation = HostOperation::kOpen;
    failure->what = HostFailureText(earlier.kind == FileKind::kDirectory
                                        ? "Is a directory"
                                        : "not a regular file; left as it is");
    return false;
  }
  const std::string_view dir = DirectoryOf(path);
  for (int attempt = 0; attempt < 2 * kRandomNameTries; ++attempt) {
    *staged = HostPath(dir);
    AppendRandomName(staged, kPageNamePrefix, 8);
    *failure = HostFailure();
    if (HostOpen(staged->View(), OpenMode::kCreateNew, file, failure)) return true;
    if (failure->kind != HostErrorKind::kNameTaken) break;
  }
  staged->Clear();
  return false;
}

bool CommitPage(HostFile& file, std::string_view staged, std::string_view path,
                bool* placing, HostFailure* failure) {
  *placing = false;
  if (!kHostReplacesByName) return false;
  HostFailure ignored;
  if (!HostFlushToDisk(file, failure)) {
    HostClose(file, &ignored);
    HostRemove(staged);
    return false;
  }
  // The earlier page's mode carries over only from a trusted owner; the
  // page stays the user running's either way.
  HostFileInfo earlier;
  HostFileInfo dir;
  HostFileInfo own;
  const std::string_view dir_name = DirectoryOf(path);
  HostStat(dir_name.empty() ? std::string_view(".") : dir_name, StatOf::kName, &dir);
  if (HostStat(path, StatOf::kName, &earlier) && earlier.kind == FileKind::kRegular &&
      IsTrustedOwner(earlier, dir, FileOwner()) && HostStatOpen(file, &own)) {
    earlier.owner = own.owner;
    earlier.group = own.group;
    HostSetAttributes(file, AttributesAfter(&earlier));
  } else {
    HostSetAttributes(file, AttributesAfter(nullptr));
  }
  *placing = true;
  const PutOutcome put = HostPutInPlace(file, staged, path, failure);
  const bool closed = HostClose(file, put == PutOutcome::kFailed ? &ignored : failure);
  switch (put) {
    case PutOutcome::kExchanged:
      HostRemove(staged);  // the earlier page (or the link that stood there)
      [[fallthrough]];
    case PutOutcome::kRenamed:
      *placing = !closed;
      return closed;
    case PutOutcome::kRefused:
      failure->kind = HostErrorKind::kAccessDenied;
      failure->operation = HostOperation::kCloseWritten;
      failure->what = HostFailureText("Operation not permitted");
      break;
    case PutOutcome::kFailed:
      break;
  }
  HostRemove(staged);
  return false;
}

void AbandonPage(HostFile& file, std::string_view staged) {
  HostFailure ignored;
  if (file.handle >= 0) HostClose(file, &ignored);
  if (!staged.empty()) HostRemove(staged);
}

void ExitAfterPublishing(int status) {
  for (Replacement& r : replacements) {
    if (!kHostReplacesByName || !r.active) continue;
    HostFile file;
    file.handle = r.handle;
    file.regular = true;
    file.written = true;
    HostFailure ignored;
    [[maybe_unused]] const bool in_place = Publish(r, file, &ignored);
    r.active = false;
  }
  HostExit(status);
}

}  // namespace quibtrak
