#include "common/dos_name.h"

#include "common/counted_string.h"

namespace quibtrak {

DosName CutDosName(std::string_view name) {
  const size_t nul = FindByte(name, '\0');
  if (nul != std::string_view::npos) name = Prefix(name, nul);
  return DosName(Prefix(name, kMaxDosNameLength));
}

FixedText<12> CutToEightDotThree(std::string_view component) {
  const size_t dot = FindByte(component, '.');
  if (dot == std::string_view::npos) return FixedText<12>(Prefix(component, 8));
  FixedText<12> cut(Prefix(Prefix(component, dot), 8));
  cut.Push('.');
  cut.Append(Prefix(Tail(component, dot + 1), 3));
  return cut;
}

namespace {

// The upper-case letter of drive letter c (an ASCII letter).
char DriveLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

DriveMap ReadDriveMap() {
  DriveMap drives;
  if (kHostNamesAreDos) return drives;
  FixedText<16> variable("QUIBTRAK_DRIVE_");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    variable.Truncate(15);
    variable.Push(letter);
    std::string_view root;
    if (!HostEnvironment(variable.View(), &root) || root.empty()) {
      root = HostNativeDriveRoot(letter);
    }
    drives.roots[static_cast<size_t>(letter - 'A')] = root;
  }
  return drives;
}

namespace {

// True for a letter of the ASCII alphabet.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// c in lower case when it is an ASCII capital, else c.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b, of the same length, are equal ignoring ASCII letter
// case.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Appends component to *path ("" stands for the current directory), with a
// separator between them.
void Join(HostPath* path, std::string_view component) {
  if (!path->Empty() && path->Back() != '/' && path->Back() != kHostSeparator) {
    path->Push(kHostSeparator);
  }
  path->Append(component);
}

// True when path names an existing entry (a dangling link included); its
// kind in *kind when asked.
bool Exists(const HostPath& path, FileKind* kind = nullptr) {
  HostFileInfo info;
  const bool there = HostStat(path.View(), StatOf::kKind, &info);
  if (kind != nullptr) *kind = info.kind;
  return there;
}

// The entry of `dir` equal to `name` ignoring case that comes first in byte
// order among those after `after` ("" comes before every name), `name`
// itself passed over when `skip_exact`, into *found; false when there is
// none or the directory cannot be read.
bool FirstNameIgnoringCase(std::string_view dir, std::string_view name, bool skip_exact,
                           std::string_view after, HostPath* found) {
  HostDirectory listing;
  if (!HostOpenDirectory(dir, &listing)) return false;
  bool any = false;
  std::string_view entry;
  // The host passes over every name of another length itself.
  while (HostNextEntry(listing, name.size(), &entry)) {
    if (!EqualIgnoringCase(entry, name)) continue;
    if ((skip_exact && entry == name) || !(after < entry)) continue;
    if (!any || entry < found->View()) {
      found->Clear();
      found->Append(entry);
      any = true;
    }
  }
  HostCloseDirectory(listing);
  return any;
}

// The entry of dir equal to component ignoring case, the first in byte order
// when several are, into *found; false when there is none.
bool FindIgnoringCase(const HostPath& dir, std::string_view component, HostPath* found) {
  return FirstNameIgnoringCase(dir.View(), component, false, std::string_view(), found);
}

}  // namespace

bool NextNameIgnoringCase(std::string_view dir, std::string_view name,
                          std::string_view after, HostPath* found) {
  return FirstNameIgnoringCase(dir, name, true, after, found);
}

namespace {

// Appends the host name of component inside *path to it: exact, else
// ignoring case, else its 8.3 cut found the same two ways, else component as
// given.
void JoinResolved(HostPath* path, std::string_view component) {
  const HostPath dir = *path;
  HostPath candidate = dir;
  Join(&candidate, component);
  if (component == "." || component == ".." || Exists(candidate)) {
    *path = candidate;
    return;
  }
  HostPath found;
  if (FindIgnoringCase(dir, component, &found)) {
    Join(path, found.View());
    return;
  }
  const FixedText<12> cut = CutToEightDotThree(component);
  if (cut.View() != component) {
    candidate = dir;
    Join(&candidate, cut.View());
    if (Exists(candidate)) {
      *path = candidate;
      return;
    }
    if (FindIgnoringCase(dir, cut.View(), &found)) {
      Join(path, found.View());
      return;
    }
  }
  Join(path, component);
}

// True for a directory separator of a DOS name as the host takes it.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// component as DOS reads it: "NAME." (a dot that is its only one, at the
// end) is NAME with an empty extension.
std::string_view DosComponent(std::string_view component) {
  if (component.size() > 1 && component.back() == '.' &&
      FindByte(component, '.') == component.size() - 1) {
    component.remove_suffix(1);
  }
  return component;
}

// True when component, as DOS reads it, is a name DOS cannot make: one
// with more than one ".", "." and ".." aside.
bool IsUnmakeable(std::string_view component) {
  if (component == "." || component == "..") return false;
  const size_t dot = FindByte(component, '.');
  return dot != std::string_view::npos &&
         FindByte(component, '.', dot + 1) != std::string_view::npos;
}

// True when rest holds a component still.
bool HasComponent(std::string_view rest) {
  for (const char c : rest) {
    if (!IsSeparator(c)) return true;
  }
  return false;
}

// The next component of *rest, taken off it: separators before it skipped;
// empty when none is left.
std::string_view NextComponent(std::string_view* rest) {
  while (!rest->empty() && IsSeparator(rest->front())) rest->remove_prefix(1);
  size_t end = 0;
  while (end < rest->size() && !IsSeparator((*rest)[end])) ++end;
  const std::string_view component = Prefix(*rest, end);
  rest->remove_prefix(end);
  return component;
}

}  // namespace

HostPath FullHostPath(std::string_view path) {
  const bool posix = kHostSeparator == '/';
  const bool from_root = !path.empty() && IsSeparator(path[0]);
  HostPath full;
  HostPath here;
  if ((posix && from_root) || HasDriveLetter(path) ||
      (from_root && path.size() > 1 && IsSeparator(path[1])) ||
      !HostCurrentDirectory(&here)) {
    full.Append(path);
    return full;
  }
  if (from_root) {
    // A path from the root of the current drive.
    if (HasDriveLetter(here.View())) full.Append(Prefix(here.View(), 2));
    full.Append(path);
    return full;
  }
  full = here;
  if (path != ".") Join(&full, path);
  return full;
}

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
}

void MapDosName(std::string_view name, const DriveMap& drives, MappedPath* mapped) {
  mapped->dos_name = CutDosName(name);
  mapped->host_path.Clear();
  mapped->unmapped_drive = 0;
  mapped->unmakeable_file = false;
  mapped->unmakeable_directory = false;
  mapped->looked_up = false;
  mapped->found = FileKind::kNone;
  std::string_view rest = mapped->dos_name.View();
  if (kHostNamesAreDos) {
    mapped->host_path.Append(rest);
    return;
  }
  HostPath base;
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == ':') {
    const char letter = DriveLetter(rest[0]);
    const std::string_view root = drives.roots[static_cast<size_t>(letter - 'A')];
    if (root.empty()) {
      mapped->unmapped_drive = letter;
      return;
    }
    base.Append(root);
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    base.Push(kHostSeparator);
  }
  // Most names exist as given; one look-up then settles every component.
  HostPath path = base;
  std::string_view components = rest;
  for (std::string_view c = NextComponent(&components); !c.empty();
       c = NextComponent(&components)) {
    if (IsUnmakeable(DosComponent(c))) {
      (HasComponent(components) ? mapped->unmakeable_directory
                                : mapped->unmakeable_file) = true;
    }
    Join(&path, DosComponent(c));
  }
  mapped->looked_up = true;
  if (!Exists(path, &mapped->found)) {
    mapped->looked_up = false;
    path = base;
    components = rest;
    for (std::string_view c = NextComponent(&components); !c.empty();
         c = NextComponent(&components)) {
      JoinResolved(&path, DosComponent(c));
    }
  }
  if (path.Empty()) path.Push('.');
  mapped->host_path = path;
}

}  // namespace quibtrak
