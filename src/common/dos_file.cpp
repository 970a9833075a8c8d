/*
 * Opens a file by its DOS name and turns a failure into a filled RunFailure. Open maps the name
 * first and calls the host second; the failure helpers return false so that their result can be
 * returned directly.
 */
#include "common/dos_file.h"

#include "common/error_mapping.h"
#include "common/report_replace.h"

namespace quibtrak {

bool FailOnFile(FileSite site, FileOp op, const MappedPath& name, int number,
                std::string_view what, RunFailure* failure) {
  failure->number = number;
  failure->site = ErrorSite{site, op};
  // The description and the reason are appended, so text from an earlier failure has to go first.
  failure->reason.Clear();
  DescribeMappedPath(name, &failure->reason);
  if (!what.empty()) {
    failure->reason.Append(": ");
    failure->reason.Append(what);
  }
  return false;
}

bool FailHostCall(FileSite site, FileOp op, const MappedPath& name,
                  const HostFailure& host, RunFailure* failure) {
  return FailOnFile(site, op, name, RunErrorNumber(host), host.what.View(), failure);
}

bool FileContext::Open(std::string_view name, OpenMode mode, FileSite site,
                       HostFile* file, MappedPath* mapped, RunFailure* failure) const {
  const FileOp op = mode == OpenMode::kCreate ? FileOp::kCreate : FileOp::kOpen;
  MapDosName(name, drives_, mapped);
  // Tested before the host is called, as the host path is empty then; the description itself names
  // the drive.
  if (mapped->unmapped_drive != 0) {
    return FailOnFile(site, op, *mapped, kErrorPathNotFound, "", failure);
  }
  HostFailure host;
  const std::string_view path = mapped->host_path.View();
  if (mode == OpenMode::kCreate ? !OpenReport(path, file, &host)
                                : !HostOpen(path, mode, file, &host)) {
    return FailHostCall(site, op, *mapped, host, failure);
  }
  return true;
}

}  // namespace quibtrak
