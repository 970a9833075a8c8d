// The Windows side of the test support: directories, file status and the
// working directory through the C++ library's filesystem calls. Windows has
// no fork(): the death tests that need a child process skip there.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/platform.h"
#include "tests/support/test_support.h"

namespace quibtrak::test {

// path_ stays empty until create_directory has made a new directory. A taken name and an error
// both return false and lead to another random name, up to 100 tries.
ScratchDir::ScratchDir() {
  // A name no other test has, in the system's folder for temporary files.
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no scratch directory");
    const std::filesystem::path dir =
        temp / ("quibtrak-test-" + std::to_string(random()));
    std::error_code failed;
    if (std::filesystem::create_directory(dir, failed)) path_ = dir.generic_string();
  }
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void ScratchDir::MakeDir(std::string_view relative) const {
  std::error_code failed;
  // An existing directory makes create_directory return false too, so making the same one twice
  // throws.
  if (!std::filesystem::create_directory(Path(relative), failed)) {
    throw std::runtime_error("mkdir failed: " + Path(relative));
  }
}

// Two passes, since Windows can refuse to delete a read-only file: first every entry found is made
// writable, then all is removed. For a missing path the iterator already equals the end one.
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
  // A bare file name has an empty parent. Errors are left to show when the caller opens the file.
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}

void MakeWritableByAll(const std::string& path) {
  std::error_code ignored;
  // On Windows this clears the read-only attribute and leaves access lists alone.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ignored);
}

// Microsoft's localtime_s takes the result first, unlike the C standard's.
void LocalTime(std::time_t t, std::tm* local) { localtime_s(local, &t); }

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, not its target. A status that cannot be read is not not_found, so
  // it counts as existing.
  return std::filesystem::symlink_status(path, ignored).type() !=
         std::filesystem::file_type::not_found;
}

// old_ is read before the switch. Declare the guard after its ScratchDir, so that it is destroyed
// first: Windows does not remove a process's current directory, and RemoveTree would ignore that.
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

// Throwing makes a test that lacks QUIBTRAK_SKIP_WITHOUT_FORK() fail rather than go on with an
// invented status.
int RunInChildProcess(const std::function<void()>&) {
  throw std::runtime_error("RunInChildProcess needs fork(), which Windows lacks");
}

std::string StandardOutputOfChild(const std::function<void()>&) {
  throw std::runtime_error("StandardOutputOfChild needs fork(), which Windows lacks");
}

std::string WrittenSoFar(const HostFile& file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  LARGE_INTEGER zero{};
  LARGE_INTEGER end{};
  // Moving by zero from the current position only reports it; that offset is the number of bytes
  // to read back.
  if (!SetFilePointerEx(handle, zero, &end, FILE_CURRENT)) {
    throw std::runtime_error("cannot tell where the file is being written");
  }
  std::string bytes(static_cast<size_t>(end.QuadPart), '\0');
  for (size_t done = 0; done < bytes.size();) {
    // A read at an offset moves the file pointer too; it is put back below.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(done) >> 32);
    DWORD got = 0;
    // This is the Win32 ReadFile, found through the type of &at although this namespace has a
    // ReadFile of its own. A short read loops again; zero bytes throws, or the loop would not end.
    if (!ReadFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                  &got, &at) ||
        got == 0) {
      throw std::runtime_error("cannot read back the file being written");
    }
    done += got;
  }
  // end is an offset from the file's start, hence FILE_BEGIN; the next write continues there.
  SetFilePointerEx(handle, end, nullptr, FILE_BEGIN);
  return bytes;
}

}  // namespace quibtrak::test
