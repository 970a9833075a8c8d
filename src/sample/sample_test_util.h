// Helpers of the sample's tests: scratch directories and whole-file reads.
#ifndef QUIBTRAK_SAMPLE_SAMPLE_TEST_UTIL_H_
#define QUIBTRAK_SAMPLE_SAMPLE_TEST_UTIL_H_

#include <string>

namespace quibtrak::sample_test {

// A fresh directory under /tmp, removed with everything in it when destroyed.
// Its name is short enough for a sample installation to go inside it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // The absolute name, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// The whole content of path; fails the test when it cannot be read.
std::string ReadBytes(const std::string& path);

// True when path names an existing entry.
bool Exists(const std::string& path);

}  // namespace quibtrak::sample_test

#endif  // QUIBTRAK_SAMPLE_SAMPLE_TEST_UTIL_H_
