// The host contract test's fixture over the Windows host: real files in a
// scratch directory, made through the C++ library and the ANSI Win32 calls.
// Links are not made: an unprivileged Windows account may make none.
#include <ctime>
#include <memory>
#include <string>

#include "host/host_contract_fixture.h"
#include "tests/support/platform.h"
#include "tests/support/test_support.h"

// Last, so that its min and max macros meet no header that uses them.
#include <windows.h>

namespace quibtrak::contract {

namespace {

// The scratch directory of the case running.
std::unique_ptr<test::ScratchDir> scratch;

}  // namespace

void Begin() { scratch = std::make_unique<test::ScratchDir>(); }

void End() { scratch.reset(); }

std::string Place(std::string_view name) {
  std::string path = scratch->path();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  if (!name.empty()) path.append("\\").append(name);
  return path;
}

void MakeFile(std::string_view name, std::string_view bytes) {
  test::WriteFile(Place(name), bytes);
}

void MakeDirectory(std::string_view name) { scratch->MakeDir(name); }

bool MakeLink(std::string_view, std::string_view, bool) { return false; }

bool MakeFifo(std::string_view) { return false; }

bool HoldLockElsewhere(std::string_view) { return false; }

void ReleaseLock() {}

bool Exists(std::string_view name) { return test::PathExists(Place(name)); }

std::string Bytes(std::string_view name) { return test::ReadFile(Place(name)); }

void SetEnvironment(std::string_view name, const char* value) {
  SetEnvironmentVariableA(std::string(name).c_str(), value);
}

CalendarDate Today() {
  std::tm local{};
  test::LocalTime(std::time(nullptr), &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quibtrak::contract
