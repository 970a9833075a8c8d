/*
 * Turns a DOS name into an open host file, or into a RunFailure telling the file, the operation
 * and the reason. Open maps the name, lets CheckMappedName turn away names DOS would not find, and
 * only then asks the host. Failures of the host and of the program's own both end in FailOnFile,
 * so their reasons share one form.
 */
#include "common/dos_file.h"

#include "common/counted_string.h"
#include "errors/error_mapping.h"
#include "replace/report_replace.h"

namespace quibtrak {

using std::string_view_literals::operator""sv;

bool FailOnFile(FileSite site, FileOp op, const MappedPath& name, int number,
                std::string_view what, RunFailure* failure) {
  failure->number = number;
  failure->site = ErrorSite{site, op};
  // Cleared first, since the name and the words are appended: a used `*failure` would keep its old
  // reason in front.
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

bool CheckMappedName(FileSite site, FileOp op, const MappedPath& mapped,
                     RunFailure* failure) {
  if (mapped.unmapped_drive != 0) {
    // No words of its own: DescribeMappedPath already says that the drive is not mapped and which
    // variable to set.
    return FailOnFile(site, op, mapped, kErrorPathNotFound, "", failure);
  }
  if (kHostNamesAreDos || !(mapped.unmakeable_directory || mapped.unmakeable_file)) {
    return true;
  }
  // Not found, as on DOS: the file (002) when its directory is there, else
  // the path (003). The directory is asked for with its last separator, so
  // that Windows does not drop blanks or dots at its end ("BBS\ \").
  const std::string_view host_path = mapped.host_path.View();
  // "data/A.B.C" stops at cut 5 and asks for "data/"; a bare "A.B.C" reaches 0, the current
  // directory, which is taken as there without a look-up.
  size_t cut = host_path.size();
  while (cut > 0 && host_path[cut - 1] != '/' && host_path[cut - 1] != kHostSeparator) {
    --cut;
  }
  HostFileInfo dir;
  const bool directory_there =
      cut == 0 || (HostStat(Prefix(host_path, cut), StatOf::kKind, &dir) &&
                   dir.kind == FileKind::kDirectory);
  if (mapped.unmakeable_directory || !directory_there) {
    return FailOnFile(
        site, op, mapped, kErrorPathNotFound,
        mapped.unmakeable_directory
            ? "a directory name DOS cannot make (a dot after the extension)"sv
            : "the directory is not there"sv,
        failure);
  }
  return FailOnFile(site, op, mapped, kErrorFileNotFound,
                    "a name DOS cannot make (a dot after the extension)", failure);
}

bool FileContext::Open(std::string_view name, OpenMode mode, FileSite site,
                       HostFile* file, MappedPath* mapped, RunFailure* failure) const {
  const FileOp op = mode == OpenMode::kCreate ? FileOp::kCreate : FileOp::kOpen;
  MapDosName(name, drives_, mapped);
  if (!CheckMappedName(site, op, *mapped, failure)) return false;
  HostFailure host;
  const std::string_view path = mapped->host_path.View();
  // Both arms are negated, so the branch is entered on failure; only a create needs `bbs_user_`.
  if (mode == OpenMode::kCreate ? !OpenReport(path, bbs_user_, file, &host)
                                : !HostOpen(path, mode, file, &host)) {
    return FailHostCall(site, op, *mapped, host, failure);
  }
  return true;
}

}  // namespace quibtrak
