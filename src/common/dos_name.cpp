#include "common/dos_name.h"

#include <vector>

#include "common/host.h"

namespace quibtrak {

std::string CutDosName(std::string_view name) {
  const size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  return std::string(name.substr(0, kMaxDosNameLength));
}

std::string CutToEightDotThree(std::string_view component) {
  const size_t dot = component.find('.');
  if (dot == std::string_view::npos) return std::string(component.substr(0, 8));
  std::string cut(component.substr(0, dot).substr(0, 8));
  cut.push_back('.');
  cut.append(component.substr(dot + 1).substr(0, 3));
  return cut;
}

namespace {

// The environment variable that names drive letter's host directory.
std::string DriveVariable(char letter) {
  std::string name = "QUIBTRAK_DRIVE_";
  name.push_back(letter >= 'a' && letter <= 'z'
                     ? static_cast<char>(letter - 'a' + 'A')
                     : letter);
  return name;
}

}  // namespace

DriveMap ReadDriveMap() {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root;
    if (!HostEnvironment(DriveVariable(letter), &root) || root.empty()) {
      root = HostNativeDriveRoot(letter);
    }
    drives.roots[static_cast<size_t>(letter - 'A')] = root;
  }
  return drives;
}

namespace {

// True for a letter of the ASCII alphabet.
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// c in lower case when it is an ASCII capital, else c.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// dir joined with component ("" stands for the current directory).
std::string Join(const std::string& dir, std::string_view component) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != HostSeparator()) {
    path.push_back(HostSeparator());
  }
  path.append(component);
  return path;
}

// True when path names an existing entry (a dangling link included).
bool Exists(const std::string& path) {
  return HostEntryKind(path) != EntryKind::kNone;
}

// The entry of dir equal to component ignoring case, the first in byte order
// when several are; empty when there is none.
std::string FindIgnoringCase(const std::string& dir, std::string_view component) {
  std::string best;
  for (const std::string& entry : HostListDirectory(dir)) {
    if (!EqualIgnoringCase(entry, component)) continue;
    if (best.empty() || entry < best) best = entry;
  }
  return best;
}

// The host name of component inside dir: exact, else ignoring case, else its
// 8.3 cut found the same two ways, else component as given.
std::string ResolveComponent(const std::string& dir, std::string_view component) {
  if (component == "." || component == "..") return std::string(component);
  if (Exists(Join(dir, component))) return std::string(component);
  std::string found = FindIgnoringCase(dir, component);
  if (!found.empty()) return found;
  const std::string cut = CutToEightDotThree(component);
  if (cut != component) {
    if (Exists(Join(dir, cut))) return cut;
    found = FindIgnoringCase(dir, cut);
    if (!found.empty()) return found;
  }
  return std::string(component);
}

// True for a directory separator of a DOS name as the host takes it.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// component as DOS reads it: "NAME." (a dot that is its only one, at the
// end) is NAME with an empty extension.
std::string_view DosComponent(std::string_view component) {
  if (component.size() > 1 && component.back() == '.' &&
      component.find('.') == component.size() - 1) {
    component.remove_suffix(1);
  }
  return component;
}

}  // namespace

MappedPath MapDosName(std::string_view name, const DriveMap& drives) {
  MappedPath result;
  result.dos_name = CutDosName(name);
  std::string_view rest = result.dos_name;
  std::string base;
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == ':') {
    const char letter = DriveVariable(rest[0]).back();
    const std::string& root = drives.roots[static_cast<size_t>(letter - 'A')];
    if (root.empty()) {
      result.unmapped_drive = letter;
      return result;
    }
    base = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    base.assign(1, HostSeparator());
  }
  std::vector<std::string_view> components;
  while (!rest.empty()) {
    while (!rest.empty() && IsSeparator(rest[0])) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end == 0) break;
    components.push_back(DosComponent(rest.substr(0, end)));
    rest.remove_prefix(end);
  }
  // Most names exist as given; one look-up then settles every component.
  std::string path = base;
  for (std::string_view component : components) path = Join(path, component);
  if (!Exists(path)) {
    path = base;
    for (std::string_view component : components) {
      path = Join(path, ResolveComponent(path, component));
    }
  }
  if (path.empty()) path.assign(1, '.');
  result.host_path = path;
  return result;
}

std::string DescribeMappedPath(const MappedPath& name) {
  if (name.unmapped_drive != 0) {
    std::string text = name.dos_name + ": drive ";
    text.push_back(name.unmapped_drive);
    text += ": is not mapped to a host directory (set " +
            DriveVariable(name.unmapped_drive) + ")";
    return text;
  }
  return name.dos_name + " (" + name.host_path + ")";
}

}  // namespace quibtrak
