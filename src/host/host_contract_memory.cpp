// The host contract test's fixture over the in-memory host
// (host/memory_host.h): the scratch directory and its names laid
// out through the host's control functions.
#include <string>

#include "host/host_contract_fixture.h"
#include "host/memory_host.h"

namespace quibtrak::contract {

namespace {

// The scratch directory, and the user id another user's link is given.
const std::string kScratch = "/scratch";
constexpr uint32_t kAnotherUser = 64010;

// The date the host is given.
constexpr CalendarDate kToday{2031, 2, 28};

// The table key of name in the scratch directory.
std::string Key(std::string_view name) {
  return name.empty() ? kScratch : kScratch + "/" + std::string(name);
}

}  // namespace

void Begin() {
  memhost::Reset();
  memhost::AddDirectory(kScratch);
  memhost::SetToday(kToday);
}

void End() { memhost::Reset(); }

std::string Place(std::string_view name) { return Key(name); }

void MakeFile(std::string_view name, std::string_view bytes) {
  memhost::AddFile(Key(name), std::string(bytes));
}

void MakeDirectory(std::string_view name) { memhost::AddDirectory(Key(name)); }

bool MakeLink(std::string_view name, std::string_view target, bool foreign) {
  memhost::Node link;
  link.kind = FileKind::kLink;
  link.permissions = 0777;
  link.owner = foreign ? kAnotherUser : 1000;
  link.target = Key(target);
  memhost::Add(Key(name), link);
  return true;
}

bool MakeFifo(std::string_view name) {
  memhost::Node fifo;
  fifo.kind = FileKind::kOther;
  memhost::Add(Key(name), fifo);
  return true;
}

bool HoldLockElsewhere(std::string_view) { return false; }

void ReleaseLock() {}

bool Exists(std::string_view name) { return memhost::Exists(Key(name)); }

std::string Bytes(std::string_view name) { return memhost::FileBytes(Key(name)); }

void SetEnvironment(std::string_view name, const char* value) {
  if (value == nullptr) {
    memhost::UnsetEnvironment(std::string(name));
  } else {
    memhost::SetEnvironment(std::string(name), value);
  }
}

CalendarDate Today() { return kToday; }

}  // namespace quibtrak::contract
