/*
 * Writes a page by way of a second file: Open creates it, Write appends to it, and Commit puts it
 * in the page's place. The members file_ and temp_ describe that file and are reset together on
 * commit or abandonment. A failed Write abandons the page, so another Open must come before more
 * writing.
 */
#include "view/page_file.h"

namespace quibtrak::view {

namespace {

// The host's words of failure.
std::string Words(const HostFailure& failure) { return std::string(failure.what.View()); }

}  // namespace

PageFile::~PageFile() { Abandon(); }

bool PageFile::Open(const std::string& path, std::string* error) {
  Abandon();
  HostPath staged;
  HostFailure failure;
  if (path.size() > kMaxHostPath) {
    *error = "File name too long";
    return false;
  }
  if (!OpenPage(path, &file_, &staged, &failure)) {
    *error = failure.operation == HostOperation::kCreate
                 ? "cannot create a file in its directory: " + Words(failure)
                 : Words(failure);
    return false;
  }
  path_ = path;
  temp_ = std::string(staged.View());
  return true;
}

bool PageFile::Write(std::string_view bytes, std::string* error) {
  HostFailure failure;
  if (HostWrite(file_, bytes, &failure)) return true;
  *error = "write error: " + Words(failure);
  Abandon();
  return false;
}

bool PageFile::Commit(std::string* error) {
  HostFailure failure;
  bool placing = false;
  const bool committed = CommitPage(file_, temp_, path_, &placing, &failure);
  // Reset whether or not the commit worked, so that the destructor's Abandon does not act on this
  // handle again.
  file_ = HostFile();
  if (!committed) {
    *error = (placing ? "cannot replace it: " : "write error: ") + Words(failure);
  }
  temp_.clear();
  return committed;
}

void PageFile::Abandon() {
  AbandonPage(file_, temp_);
  file_ = HostFile();
  temp_.clear();
}

}  // namespace quibtrak::view
