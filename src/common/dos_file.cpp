#include "common/dos_file.h"

namespace quibtrak {

std::string FailureReason(const MappedPath& name, std::string_view what) {
  std::string text = DescribeMappedPath(name);
  text += ": ";
  text.append(what);
  return text;
}

void FailHostCall(ErrorSite site, const MappedPath& name,
                  const HostFailure& failure) {
  RunError(failure.number, site, FailureReason(name, failure.what));
}

bool TryOpenDosFile(std::string_view name, OpenMode mode, const DriveMap& drives,
                    HostFile* file, MappedPath* mapped, int* number,
                    std::string* reason) {
  *mapped = MapDosName(name, drives);
  if (mapped->unmapped_drive != 0) {
    *number = kErrorPathNotFound;
    *reason = DescribeMappedPath(*mapped);
    return false;
  }
  HostFailure failure;
  if (!HostOpen(mapped->host_path, mode, file, &failure)) {
    *number = failure.number;
    *reason = FailureReason(*mapped, failure.what);
    return false;
  }
  return true;
}

void OpenDosFile(std::string_view name, OpenMode mode, const DriveMap& drives,
                 FileSite site, HostFile* file, MappedPath* mapped) {
  int number = 0;
  std::string reason;
  if (!TryOpenDosFile(name, mode, drives, file, mapped, &number, &reason)) {
    RunError(number,
             ErrorSite{site, mode == OpenMode::kCreate ? FileOp::kCreate
                                                       : FileOp::kOpen},
             reason);
  }
}

}  // namespace quibtrak
