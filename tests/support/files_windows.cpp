// The Windows side of the test support: directories, file status and the
// working directory through the C++ library's filesystem calls. Windows has
// no fork(): the death tests that need a child process skip there.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/platform.h"
#include "tests/support/test_support.h"

namespace quibtrak::test {

ScratchDir::ScratchDir() {
  // A name no other test has, in the system's folder for temporary files.
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no scratch directory");
    const std::filesystem::path dir = temp / ("quibtrak-test-" + std::to_string(random()));
    std::error_code failed;
    if (std::filesystem::create_directory(dir, failed)) path_ = dir.generic_string();
  }
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void ScratchDir::MakeDir(std::string_view relative) const {
  std::error_code failed;
  if (!std::filesystem::create_directory(Path(relative), failed)) {
    throw std::runtime_error("mkdir failed: " + Path(relative));
  }
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // A test may have marked files read-only.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

void MakeParents(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}

void MakeWritableByAll(const std::string& path) {
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ignored);
}

void LocalTime(std::time_t t, std::tm* local) { localtime_s(local, &t); }

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() !=
         std::filesystem::file_type::not_found;
}

WorkingDirectory::WorkingDirectory(const std::string& dir)
    : old_(std::filesystem::current_path().string()) {
  std::error_code failed;
  std::filesystem::current_path(dir, failed);
  if (failed) throw std::runtime_error("chdir failed: " + dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code failed;
  std::filesystem::current_path(old_, failed);
  if (failed) std::perror("chdir back");
}

int RunInChildProcess(const std::function<void()>&) {
  throw std::runtime_error("RunInChildProcess needs fork(), which Windows lacks");
}

}  // namespace quibtrak::test
