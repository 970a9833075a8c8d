// The in-memory host (memory_host.h): the functions of host/host.h and
// host/record_store.h over a table of names in this process's memory. It
// answers as the POSIX host does, with the same kinds of failure and the C
// library's words for them.
#include "host/memory_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "host/record_store.h"

namespace quibtrak {

// What the core compiled over this host may do is a POSIX host's, on every
// system: its programs are compiled with QUIBTRAK_HOST_MEMORY.
static_assert(kHostFamily == HostFamily::kPosix);

namespace {

using memhost::Call;
using memhost::Node;

// A file open in the host.
struct OpenFile {
  // Shared with the table of names, so a file that is removed, or whose name is exchanged, while
  // open keeps its bytes until the handle is closed.
  std::shared_ptr<Node> node;
  std::string path;       // the name it was opened by
  uint64_t position = 0;  // where the next read or write goes
  bool in_place = false;  // an existing file written over: cut when closed
  bool writable = false;  // opened for writing (created, or read-write)
  bool readable = true;   // opened for reading (all but OpenMode::kCreate)
  bool locked = false;    // OpenMode::kCreateNew, kReadWriteLocked
};

// A failure a test asked for.
struct Fault {
  Call kind;
  // Counted from 1, over the calls that match kind and path since the failure was asked for. seen
  // goes up before it is compared, so each fault strikes once and an nth of 0 does not strike.
  int nth = 0;
  HostErrorKind error = HostErrorKind::kNone;
  std::string what;
  // In the form Normal gives; empty stands for a call on any name.
  std::string path;
  int seen = 0;
  int code = 0;  // the device's or DOS's code, for kDevice and kDosError
};

// A directory being listed.
struct Listing {
  // Taken whole when the directory is opened, so names added or removed during the listing do not
  // change it.
  std::vector<std::string> names;
  size_t next = 0;
};

// Everything the host holds.
struct Machine {
  // Keyed by the form Normal gives, with "" for the current directory and "/" for the root. Two
  // names may share one Node, which is how a second link to a file is kept.
  std::map<std::string, std::shared_ptr<Node>> names;
  std::map<intptr_t, OpenFile> files;
  std::map<intptr_t, Listing> listings;
  // Numbers both files and listings. Reset leaves it and next_store as they are, so a handle kept
  // from before a Reset is not found, instead of reaching something opened later.
  intptr_t next_handle = 3;
  std::map<std::string, std::string> environment;
  CalendarDate today{2026, 12, 25};
  std::string out, err;
  uint32_t uid = 1000;
  std::map<uint32_t, std::string> users;
  std::vector<Fault> faults;
  std::map<uintptr_t, std::unique_ptr<std::vector<uint8_t>>> stores;
  uintptr_t next_store = 1;
  uint8_t random = 0;
};

// The host's one machine, for the whole test program.
Machine& M() {
  // Built at the first call and kept between tests, so state carries over unless Reset is called.
  // Before the first Reset the table has neither "/" nor "", and MayMake refuses a new name
  // directly under either.
  static Machine machine;
  return machine;
}

// path as the table keeps it: "./" and a final "/" dropped, "." the current
// directory "".
std::string Normal(std::string_view path) {
  // Doubled slashes go first, then leading "./", then a final slash: ".//a//b/" becomes "./a/b/",
  // then "a/b/", then "a/b". Were "./" dropped first, ".//a" would turn into "/a", a name under
  // the root. ".." and a "." in the middle are kept as written.
  std::string p;
  for (const char c : path) {
    if (c == '/' && !p.empty() && p.back() == '/') continue;
    p.push_back(c);
  }
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  if (p == ".") p.clear();
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The directory that holds the name p.
std::string Parent(const std::string& p) {
  // "a/b" gives "a", "/a" gives "/" and "a" gives "". "/" is its own parent, so a loop that climbs
  // with this must stop there itself.
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// What path names, a final link not followed; nullptr for nothing.
std::shared_ptr<Node> Lookup(std::string_view path) {
  const auto found = M().names.find(Normal(path));
  return found == M().names.end() ? nullptr : found->second;
}

// What path names, a link of the user running's or root's followed.
std::shared_ptr<Node> Resolve(std::string_view path) {
  std::shared_ptr<Node> node = Lookup(path);
  // Goes one step only, so a link to a link gives the second link. Another user's link is returned
  // as the link itself, and a caller that asks for a directory then refuses it by its kind.
  if (node && node->kind == FileKind::kLink &&
      (node->owner == M().uid || node->owner == 0)) {
    return Lookup(node->target);
  }
  return node;
}

// True when the user running may use node as bit (4 read, 2 write, 1 search)
// says: the owner's bits for the owner, the others' for the rest, root
// always.
bool Allowed(const Node& node, uint32_t bit) {
  if (M().uid == 0) return true;
  // With permissions 0640 and bit 2, the owner is tested against 0200, which is set, and another
  // user against 02, which is not. The group's bits are not looked at.
  return (node.permissions & (node.owner == M().uid ? bit << 6 : bit)) != 0;
}

// Fills *failure; returns false.
bool FailAs(HostErrorKind kind, HostOperation operation, std::string_view what,
            HostFailure* failure) {
  *failure = HostFailure();
  failure->kind = kind;
  failure->operation = operation;
  failure->what = HostFailureText(what);
  return false;
}

// HostOpen with OpenMode::kCreateNew, and with OpenMode::kReadWriteLocked.
bool CreateNew(std::string_view path, HostFile* file, HostFailure* failure);
bool OpenLocked(std::string_view path, HostFile* file, HostFailure* failure);

// True (with *failure filled, as a failure of operation) when this call of
// kind on path is one a test asked to fail.
bool Faulted(Call kind, HostOperation operation, std::string_view path,
             HostFailure* failure) {
  const std::string p = Normal(path);
  const Fault* hit = nullptr;
  for (Fault& fault : M().faults) {
    if (fault.kind != kind || (!fault.path.empty() && fault.path != p)) continue;
    // The loop goes on after a hit so that the other faults count this call too. With faults asked
    // for the first and the second write, the first call strikes one and brings the other to 1,
    // and the second call strikes it. Stopping at the hit would make it strike a call late.
    if (++fault.seen == fault.nth && hit == nullptr) hit = &fault;
  }
  if (hit == nullptr) return false;
  FailAs(hit->error, operation, hit->what, failure);
  // Set after FailAs, which begins by clearing the whole failure.
  failure->code = hit->code;
  return true;
}

// The open file of file; nullptr when it is not open.
OpenFile* Opened(const HostFile& file) {
  // The pointer leads into the map's own entry and holds while other files are opened or closed,
  // but not once this handle is erased.
  const auto found = M().files.find(file.handle);
  return found == M().files.end() ? nullptr : &found->second;
}

// Opens node (named path) in *file.
void Open(const std::shared_ptr<Node>& node, std::string_view path, bool written,
          bool locked, HostFile* file) {
  // Checks nothing: the caller has already settled kind and permissions. in_place stays false and
  // readable true, which suits a file from CreateNew or OpenLocked; HostOpen changes the flags
  // afterwards for an existing file.
  const intptr_t handle = M().next_handle++;
  OpenFile& open = M().files[handle];
  open.node = node;
  open.path = Normal(path);
  open.locked = locked;
  open.writable = written;
  *file = HostFile();
  file->handle = handle;
  file->regular = node->kind == FileKind::kRegular;
  file->written = written;
  file->length = node->bytes.size();
  file->owner_known = true;
  file->owner = node->owner;
}

// Checks that a new file may be made at path: false with *failure when its
// directory is missing or refuses it.
bool MayMake(std::string_view path, HostFailure* failure) {
  const std::shared_ptr<Node> dir = Resolve(Parent(Normal(path)));
  if (!dir || dir->kind != FileKind::kDirectory) {
    return FailAs(HostErrorKind::kPathNotFound, HostOperation::kCreate,
                  "No such file or directory", failure);
  }
  // Adding a name takes both the write and the search bit of the directory, as in POSIX: one with
  // 0600 refuses its own owner here.
  if (!Allowed(*dir, 2) || !Allowed(*dir, 1)) {
    return FailAs(HostErrorKind::kAccessDenied, HostOperation::kCreate,
                  "Permission denied", failure);
  }
  return true;
}

// A new regular file of the user running with permissions at path.
std::shared_ptr<Node> Make(std::string_view path, uint32_t permissions) {
  auto node = std::make_shared<Node>();
  node->owner = M().uid;
  node->permissions = permissions;
  M().names[Normal(path)] = node;
  return node;
}

// Names node has.
uint32_t LinksOf(const std::shared_ptr<Node>& node) {
  // Counted from the table at each call, so there is no number to keep up to date. A file removed
  // while open has 0.
  uint32_t links = 0;
  for (const auto& [name, named] : M().names) links += named == node ? 1 : 0;
  return links;
}

// The description of node.
HostFileInfo InfoOf(const std::shared_ptr<Node>& node) {
  HostFileInfo info;
  info.kind = node->kind;
  info.identity.known = true;
  // The node's address serves as its identity. It cannot be given to another node while a name or
  // an open file still holds this one.
  info.identity.index = reinterpret_cast<uintptr_t>(node.get());
  info.links = LinksOf(node);
  info.has_owner = true;
  info.mine = node->owner == M().uid;
  info.owner = node->owner;
  info.group = node->owner;
  info.mode = node->permissions & 07777;
  return info;
}

}  // namespace

namespace memhost {

void Reset() {
  Machine& m = M();
  m.names.clear();
  m.files.clear();
  m.listings.clear();
  m.environment.clear();
  m.today = CalendarDate{2026, 12, 25};
  m.out.clear();
  m.err.clear();
  m.uid = 1000;
  m.users = {{0, "root"}, {1000, "bbs"}};
  m.faults.clear();
  m.stores.clear();
  m.random = 0;
  // The two directories at which every climb through Parent ends. They go in last because the
  // table was emptied above, and without them no file could be made by a plain name.
  AddDirectory("/");
  AddDirectory("");
}

void Add(const std::string& path, const Node& node) {
  const std::string p = Normal(path);
  // Makes the directories that are missing above p. For "a/b/c" it asks for "a/b", whose
  // AddDirectory comes back through Add and makes "a" first; the loop then finds "a" in place.
  // Directories already there keep their permissions.
  for (std::string dir = Parent(p); !dir.empty() && dir != "/"; dir = Parent(dir)) {
    if (!Lookup(dir)) AddDirectory(dir);
  }
  // Always a new node, copied from the caller's. A file open under an earlier node of this name
  // keeps the earlier one.
  M().names[p] = std::make_shared<Node>(node);
}

void AddFile(const std::string& path, const std::string& bytes) {
  Node node;
  node.bytes = bytes;
  node.owner = M().uid;
  Add(path, node);
}

void AddName(const std::string& existing, const std::string& path) {
  // Shares the node instead of copying it, so a write through either name shows in both and
  // LinksOf counts both. existing must already be in the table.
  M().names[Normal(path)] = Lookup(existing);
}

void AddDirectory(const std::string& path, uint32_t permissions, uint32_t owner) {
  Node node;
  node.kind = FileKind::kDirectory;
  node.permissions = permissions;
  node.owner = owner;
  if (Normal(path).empty() || Normal(path) == "/") {
    M().names[Normal(path)] = std::make_shared<Node>(node);
    return;
  }
  Add(path, node);
}

bool Exists(const std::string& path) { return Lookup(path) != nullptr; }

std::string FileBytes(const std::string& path) {
  // A missing name, a directory and a link all give an empty string, as an empty file does; Exists
  // tells a missing name from the rest.
  const std::shared_ptr<Node> node = Lookup(path);
  return node && node->kind == FileKind::kRegular ? node->bytes : std::string();
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& [name, node] : M().names) {
    if (!name.empty() && name != "/") names.push_back(name);
  }
  return names;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  M().environment[name] = value;
}

void UnsetEnvironment(const std::string& name) { M().environment.erase(name); }

void SetToday(CalendarDate date) { M().today = date; }

void SetUser(uint32_t uid, const std::string& name) {
  M().uid = uid;
  NameUser(uid, name);
}

void NameUser(uint32_t uid, const std::string& name) {
  // An empty name leaves the uid without one, so HostNameOfUser returns false for it.
  if (name.empty()) {
    M().users.erase(uid);
  } else {
    M().users[uid] = name;
  }
}

const std::string& StandardOutput() { return M().out; }

const std::string& StandardError() { return M().err; }

void InjectFailure(Call kind, int nth, HostErrorKind error, const std::string& what,
                   const std::string& path, int code) {
  // path is put in the table's form because Faulted compares it with a name in that form. The
  // count starts at 0, so calls made earlier do not matter.
  M().faults.push_back(Fault{kind, nth, error, what, Normal(path), 0, code});
}

int OpenFiles() { return static_cast<int>(M().files.size()); }

int HeldStores() { return static_cast<int>(M().stores.size()); }

}  // namespace memhost

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  if (mode == OpenMode::kCreateNew) return CreateNew(path, file, failure);
  if (mode == OpenMode::kReadWriteLocked) return OpenLocked(path, file, failure);
  const bool create = mode == OpenMode::kCreate;
  const HostOperation op = create ? HostOperation::kCreate : HostOperation::kOpen;
  // Asked before anything is looked up, so a call counts towards nth even when it would have
  // failed by itself.
  if (Faulted(create ? Call::kCreate : Call::kOpen, op, path, failure)) return false;
  std::shared_ptr<Node> node = Lookup(path);
  // A create refuses any link, whoever owns it, so that a report is not written through one. Other
  // modes follow a link of the user running or of root; if its target is missing, node becomes
  // null and the call fails as not found.
  if (node && node->kind == FileKind::kLink) {
    if (create) {
      return FailAs(HostErrorKind::kLinkInTheWay, op,
                    "a symbolic link stands where the file would be written", failure);
    }
    if (node->owner != M().uid && node->owner != 0) {
      return FailAs(HostErrorKind::kAccessDenied, op,
                    "a symbolic link of another user's stands at the name", failure);
    }
    node = Lookup(node->target);
  }
  if (!node) {
    if (!create) {
      // Only the directory's state tells the two kinds apart: with "data" present, "data/x" is
      // kNotFound, and without it kPathNotFound. The words are the same for both.
      const std::shared_ptr<Node> dir = Resolve(Parent(Normal(path)));
      return FailAs(dir && dir->kind == FileKind::kDirectory
                        ? HostErrorKind::kNotFound
                        : HostErrorKind::kPathNotFound,
                    op, "No such file or directory", failure);
    }
    if (!MayMake(path, failure)) return false;
    Open(Make(path, 0644), path, true, false, file);
    return true;
  }
  if (node->kind == FileKind::kDirectory) {
    return FailAs(HostErrorKind::kAccessDenied, op, "Is a directory", failure);
  }
  const bool writing = mode != OpenMode::kReadOnly;
  // kReadWrite needs both bits, kReadOnly the read bit and kCreate the write bit, so a report may
  // be written over by a user who cannot read it.
  if ((writing && !Allowed(*node, 2)) || (!create && !Allowed(*node, 4))) {
    return FailAs(HostErrorKind::kAccessDenied, op, "Permission denied", failure);
  }
  if (create && node->kind == FileKind::kOther) {
    // Never opened for writing, as on the POSIX host.
    return FailAs(HostErrorKind::kAccessDenied, op, "not a regular file; left as it is",
                  failure);
  }
  // Written as the POSIX host marks it: a created file, not a BBS file
  // opened read-write.
  Open(node, path, create, false, file);
  // The old bytes are not dropped at the open. With 100 bytes there and 12 written, the file stays
  // 100 long until HostClose cuts it to 12.
  Opened(*file)->in_place = create && node->kind == FileKind::kRegular;
  // file->written is false for a file opened read-write, so writable is kept apart from it:
  // HostWrite asks this flag, while HostClose picks its operation by the other.
  Opened(*file)->writable = writing;
  Opened(*file)->readable = !create;
  return true;
}

bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure) {
  *got = 0;
  OpenFile* open = Opened(file);
  if (open == nullptr) {
    return FailAs(HostErrorKind::kBadHandle, HostOperation::kRead, "Bad file descriptor",
                  failure);
  }
  if (Faulted(Call::kRead, HostOperation::kRead, open->path, failure)) return false;
  if (!open->readable) {
    return FailAs(HostErrorKind::kBadHandle, HostOperation::kRead, "Bad file descriptor",
                  failure);
  }
  const std::string& bytes = open->node->bytes;
  // At or past the end, and for anything but a regular file, the call succeeds with *got left at
  // 0.
  if (open->node->kind != FileKind::kRegular || open->position >= bytes.size()) {
    return true;
  }
  *got = std::min<uint64_t>(count, bytes.size() - open->position);
  std::memcpy(buffer, bytes.data() + open->position, *got);
  open->position += *got;
  return true;
}

bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure) {
  OpenFile* open = Opened(file);
  if (open == nullptr || !open->writable) {
    return FailAs(HostErrorKind::kBadHandle, HostOperation::kWrite, "Bad file descriptor",
                  failure);
  }
  if (Faulted(Call::kWrite, HostOperation::kWrite, open->path, failure)) return false;
  std::string& contents = open->node->bytes;
  // Grows the file only when the write passes its end; a write in the middle leaves the tail. With
  // 5 bytes, position 8 and 2 bytes to write, the size becomes 10 and bytes 5 to 7 are zero.
  if (contents.size() < open->position + bytes.size()) {
    contents.resize(open->position + bytes.size());
  }
  contents.replace(open->position, bytes.size(), bytes);
  open->position += bytes.size();
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  OpenFile* open = Opened(file);
  if (open == nullptr) {
    return FailAs(HostErrorKind::kBadHandle, HostOperation::kSeek, "Bad file descriptor",
                  failure);
  }
  if (Faulted(Call::kSeek, HostOperation::kSeek, open->path, failure)) return false;
  if (open->node->kind != FileKind::kRegular) {
    return FailAs(HostErrorKind::kBadSeek, HostOperation::kSeek, "Illegal seek", failure);
  }
  // A position past the end is accepted and changes no bytes by itself; a later write, or a cut at
  // this position, fills the gap with zeros.
  open->position = position;
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  OpenFile* open = Opened(file);
  const HostOperation op =
      file.written ? HostOperation::kCloseWritten : HostOperation::kClose;
  if (open == nullptr) {
    return FailAs(HostErrorKind::kBadHandle, op, "Bad file descriptor", failure);
  }
  // The cut comes while the node can still be reached through open. The name is copied next
  // because erasing the entry destroys open->path, which Faulted needs. The fault is asked last: a
  // close that fails has still closed the file, and the handle is -1.
  if (open->in_place) open->node->bytes.resize(open->position);
  const std::string path = open->path;
  M().files.erase(file.handle);
  file.handle = -1;
  return !Faulted(Call::kClose, op, path, failure);
}

bool HostStat(std::string_view path, StatOf of, HostFileInfo* info) {
  *info = HostFileInfo();
  const std::shared_ptr<Node> node =
      of == StatOf::kLinkTarget ? Resolve(path) : Lookup(path);
  if (!node) return false;
  *info = InfoOf(node);
  if (of == StatOf::kNameForWriting &&
      (node->kind == FileKind::kRegular || node->kind == FileKind::kDirectory)) {
    // A directory counts as writable only with both the write and the search bit, the same rule by
    // which MayMake lets a file be made in it.
    info->read_only =
        !Allowed(*node, 2) || (node->kind == FileKind::kDirectory && !Allowed(*node, 1));
  }
  return true;
}

bool HostStatOpen(const HostFile& file, HostFileInfo* info) {
  *info = HostFileInfo();
  const OpenFile* open = Opened(file);
  if (open == nullptr) return false;
  *info = InfoOf(open->node);
  return true;
}

bool HostMayWrite(std::string_view path, HostFailure* failure) {
  const std::shared_ptr<Node> node = Resolve(path);
  // A name that does not exist passes: whether it can be made is for the later open to say.
  if (node && !Allowed(*node, 2)) {
    return FailAs(HostErrorKind::kAccessDenied, HostOperation::kOpen, "Permission denied",
                  failure);
  }
  return true;
}

namespace {

bool CreateNew(std::string_view path, HostFile* file, HostFailure* failure) {
  if (Faulted(Call::kCreate, HostOperation::kCreate, path, failure)) return false;
  // Lookup does not follow links, so even a link whose target is missing takes the name, as an
  // exclusive create in POSIX has it.
  if (Lookup(path)) {
    return FailAs(HostErrorKind::kNameTaken, HostOperation::kCreate, "File exists",
                  failure);
  }
  if (!MayMake(path, failure)) return false;
  // Made with 0600, so other users cannot open the file until HostSetAttributes gives it its final
  // permissions.
  Open(Make(path, 0600), path, true, true, file);
  return true;
}

bool OpenLocked(std::string_view path, HostFile* file, HostFailure* failure) {
  constexpr HostOperation kCall = HostOperation::kOpen;
  constexpr std::string_view kHeld = "the file is locked or open in another process";
  if (Faulted(Call::kLock, kCall, path, failure)) {
    // A test that asks for a kLock failure with kNone gets the answer for a file held elsewhere,
    // without having to repeat its kind and words.
    if (failure->kind == HostErrorKind::kNone) {
      FailAs(HostErrorKind::kAccessDenied, kCall, kHeld, failure);
    }
    return false;
  }
  // As the POSIX host answers: a link is not followed (ELOOP), a directory
  // not written (EISDIR).
  const std::shared_ptr<Node> node = Lookup(path);
  if (!node) {
    return FailAs(HostErrorKind::kNotFound, kCall, "No such file or directory", failure);
  }
  if (node->kind == FileKind::kLink) {
    return FailAs(HostErrorKind::kLinkInTheWay, kCall,
                  "Too many levels of symbolic links", failure);
  }
  if (node->kind == FileKind::kDirectory) {
    return FailAs(HostErrorKind::kAccessDenied, kCall, "Is a directory", failure);
  }
  if (!Allowed(*node, 2)) {
    return FailAs(HostErrorKind::kAccessDenied, kCall, "Permission denied", failure);
  }
  if (node->kind != FileKind::kRegular) {
    return FailAs(HostErrorKind::kAccessDenied, kCall,
                  "not a regular file; left as it is", failure);
  }
  // Stands in for a lock held by another process: any open handle on the node refuses, whether or
  // not it was opened locked. Nodes are compared, so a file open under a second name counts too.
  for (const auto& [handle, open] : M().files) {
    if (open.node == node) {
      return FailAs(HostErrorKind::kAccessDenied, kCall, kHeld, failure);
    }
  }
  Open(node, path, true, true, file);
  return true;
}

}  // namespace

bool HostFlushToDisk(HostFile& file, HostFailure* failure) {
  if (Opened(file) == nullptr) {
    return FailAs(HostErrorKind::kBadHandle, HostOperation::kCloseWritten,
                  "Bad file descriptor", failure);
  }
  return true;
}

bool HostTruncateAtWritePosition(HostFile& file, uint64_t* length, HostFailure* failure) {
  OpenFile* open = Opened(file);
  if (open == nullptr) {
    return FailAs(HostErrorKind::kBadHandle, HostOperation::kCloseWritten,
                  "Bad file descriptor", failure);
  }
  if (Faulted(Call::kCut, HostOperation::kCloseWritten, open->path, failure))
    return false;
  // Cuts or grows the file to the position; growth is filled with zeros. The position itself
  // stays, so a next write goes on at the new end.
  open->node->bytes.resize(open->position);
  *length = open->position;
  return true;
}

void HostSetAttributes(HostFile& file, const HostAttributes& attributes) {
  OpenFile* open = Opened(file);
  if (open == nullptr) return;
  // The process's umask is 0 here.
  open->node->permissions = attributes.permissions & 0777;
  // Only root may give a file away, as with chown; for another user the request is passed over
  // without a failure.
  if (attributes.give_owner && M().uid == 0) open->node->owner = attributes.owner;
}

PutOutcome HostPutInPlace(HostFile& file, std::string_view staged,
                          std::string_view target, HostFailure* failure) {
  // Matched against target, so a fault asked for on the staged name does not strike here.
  if (Faulted(Call::kPutInPlace, HostOperation::kCloseWritten, target, failure)) {
    return PutOutcome::kFailed;
  }
  auto& names = M().names;
  const auto from = names.find(Normal(staged));
  const OpenFile* open = Opened(file);
  // The staged name must still lead to the very node that is open. If something else has taken
  // that name, nothing is moved and the kind is kOther.
  if (from == names.end() || open == nullptr || from->second != open->node) {
    // A staged name that names nothing is not found, as a rename finds it.
    FailAs(from == names.end() ? HostErrorKind::kNotFound : HostErrorKind::kOther,
           HostOperation::kCloseWritten, "No such file or directory", failure);
    return PutOutcome::kFailed;
  }
  const auto to = names.find(Normal(target));
  // A sticky directory lets only the owner of a name, of the directory, or
  // root rename over it.
  const std::shared_ptr<Node> dir = Resolve(Parent(Normal(target)));
  if (to != names.end() && dir && (dir->permissions & 01000) != 0 && M().uid != 0 &&
      to->second->owner != M().uid && dir->owner != M().uid) {
    return PutOutcome::kRefused;
  }
  if (to != names.end()) {
    // Afterwards the staged name holds the earlier report, which stays in the table until it is
    // removed. Open files refer to nodes, so they are not disturbed.
    std::swap(from->second, to->second);
    return PutOutcome::kExchanged;
  }
  // Adding to a map leaves from valid, so it can still be read here. The open file keeps the
  // staged name as its path, and a fault on its close is matched by that name.
  names[Normal(target)] = from->second;
  names.erase(Normal(staged));
  return PutOutcome::kRenamed;
}

bool HostCopyInPlace(HostFile& file, uint64_t length, std::string_view target,
                     HostFailure* failure) {
  const OpenFile* open = Opened(file);
  const std::shared_ptr<Node> node = Lookup(target);
  if (open == nullptr || !node || node->kind != FileKind::kRegular) {
    // Refused as opening the report for writing would be.
    return FailAs(HostErrorKind::kAccessDenied, HostOperation::kCreate,
                  "not a regular file; left as it is", failure);
  }
  if (!Allowed(*node, 2)) {
    return FailAs(HostErrorKind::kAccessDenied, HostOperation::kCloseWritten,
                  "Permission denied", failure);
  }
  // Replaces the bytes inside the target's own node, so its owner, permissions and other names
  // remain and a longer earlier report is cut. The bytes are taken from the start, whatever the
  // open file's position.
  node->bytes = open->node->bytes.substr(0, length);
  return true;
}

bool HostRemove(std::string_view path) {
  HostFailure ignored;
  if (Faulted(Call::kRemove, HostOperation::kOpen, path, &ignored)) return false;
  // Takes away only the name; the node lives on while another name or an open file holds it. False
  // when there was no such name.
  return M().names.erase(Normal(path)) == 1;
}

void HostRandomBytes(uint8_t* bytes, size_t count) {
  // Counts 0, 1, 2 and so on, with 0 again after 255. Reset starts it over, so names drawn from
  // these bytes are the same in every run.
  for (size_t i = 0; i < count; ++i) bytes[i] = M().random++;
}

bool HostOpenDirectory(std::string_view dir, HostDirectory* directory) {
  const std::shared_ptr<Node> node = Resolve(dir);
  if (!node || node->kind != FileKind::kDirectory || !Allowed(*node, 4)) return false;
  std::string real = Normal(dir);
  const std::shared_ptr<Node> named = Lookup(dir);
  // Entries are kept under the directory's real name, so a listing asked for through a link must
  // compare parents with the target.
  if (named->kind == FileKind::kLink) real = Normal(named->target);
  Listing listing;
  for (const auto& [name, entry] : M().names) {
    // Keeps direct children only: listing "a" takes "a/b" but not "a/b/c", whose parent is "a/b".
    if (name.empty() || name == "/" || Parent(name) != real) continue;
    listing.names.push_back(name.substr(real.empty() ? 0 : name.rfind('/') + 1));
  }
  directory->handle = M().next_handle++;
  M().listings[directory->handle] = std::move(listing);
  return true;
}

bool HostNextEntry(HostDirectory& directory, size_t length, std::string_view* name) {
  const auto found = M().listings.find(directory.handle);
  if (found == M().listings.end()) return false;
  Listing& listing = found->second;
  while (listing.next < listing.names.size()) {
    const std::string& next = listing.names[listing.next++];
    if (next.size() != length) continue;
    // Copied into directory so that the view handed out has storage there; the next matching entry
    // overwrites it.
    directory.entry = HostPath(next);
    *name = directory.entry.View();
    return true;
  }
  return false;
}

void HostCloseDirectory(HostDirectory& directory) {
  M().listings.erase(directory.handle);
  directory.handle = -1;
}

std::string_view HostNativeDriveRoot(char /*letter*/) { return std::string_view(); }

bool HostCurrentDirectory(HostPath* dir) {
  *dir = HostPath(memhost::kCurrentDirectory);
  return true;
}

bool HostEnvironment(std::string_view name, std::string_view* value) {
  // Names are compared exactly, case included. The view given back leads into the table and does
  // not outlast a change to that variable.
  const auto found = M().environment.find(std::string(name));
  if (found == M().environment.end()) return false;
  *value = found->second;
  return true;
}

CalendarDate HostLocalDate() { return M().today; }

void HostWriteStandardOutput(std::string_view bytes) { M().out.append(bytes); }

void HostWriteStandardError(std::string_view bytes) { M().err.append(bytes); }

void HostStartProcess() {}

bool HostReserveRecords(HostRecordStore& store, size_t record_size, uint64_t capacity,
                        uint64_t keep) {
  HostFailure ignored;
  if (Faulted(Call::kReserve, HostOperation::kOpen, "", &ignored)) return false;
  // More than 256 MiB is more memory than this host has.
  if (record_size == 0 || capacity > (uint64_t{256} << 20) / record_size) return false;
  // The limit above divides instead of multiplying, so a huge capacity cannot overflow: for
  // records of 100 bytes it is 2684354. The product here is therefore at most 256 MiB, and the new
  // block starts as zeros.
  auto block = std::make_unique<std::vector<uint8_t>>(capacity * record_size);
  const auto old = M().stores.find(store.handle);
  if (old != M().stores.end()) {
    // keep counts records of the old size, as store.record_size is not changed until below. The
    // caller must see that this many bytes fit in both the old and the new block.
    std::memcpy(block->data(), old->second->data(), keep * store.record_size);
    M().stores.erase(old);
  }
  const uintptr_t handle = M().next_store++;
  M().stores[handle] = std::move(block);
  store.handle = handle;
  store.record_size = record_size;
  store.capacity = capacity;
  return true;
}

bool HostStoreBytes(HostRecordStore& store, uint64_t offset, const uint8_t* bytes,
                    size_t count) {
  HostFailure ignored;
  if (Faulted(Call::kMove, HostOperation::kWrite, "", &ignored)) return false;
  // offset is in bytes and is not checked against the block, so the caller keeps the range inside
  // it. With a count of 0 the store is not looked up, which matters because at() throws for a
  // handle that holds no block.
  if (count > 0) std::memcpy(M().stores.at(store.handle)->data() + offset, bytes, count);
  return true;
}

bool HostLoadBytes(const HostRecordStore& store, uint64_t offset, uint8_t* bytes,
                   size_t count) {
  HostFailure ignored;
  if (Faulted(Call::kMove, HostOperation::kRead, "", &ignored)) return false;
  if (count > 0) std::memcpy(bytes, M().stores.at(store.handle)->data() + offset, count);
  return true;
}

bool HostWriteFromStore(HostFile& file, const HostRecordStore& store, uint64_t offset,
                        uint64_t count, HostFailure* failure) {
  if (count == 0) return true;
  const uint8_t* bytes = M().stores.at(store.handle)->data() + offset;
  // Goes through HostWrite, so the file's position moves and a kWrite fault strikes as for any
  // other write.
  return HostWrite(
      file,
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)),
      failure);
}

uint8_t* HostStoreAddress(HostRecordStore& store, uint64_t offset) {
  // The address holds until the store is reserved again or released, since HostReserveRecords
  // moves the records to a new block.
  return M().stores.at(store.handle)->data() + offset;
}

bool HostReadIntoStore(HostFile& file, HostRecordStore& store, uint64_t offset,
                       size_t count, size_t* got, HostFailure* failure) {
  return HostRead(file, M().stores.at(store.handle)->data() + offset, count, got,
                  failure);
}

void HostReleaseRecords(HostRecordStore& store) {
  M().stores.erase(store.handle);
  store = HostRecordStore();
}

// Throws where a real host would end the process, so that a test can catch the status and go on.
// It must therefore pass through no function marked noexcept.
void HostExit(int status) { throw memhost::Exited{status}; }

bool HostNameOfUser(uint32_t uid, HostUserName* name) {
  *name = HostUserName();
  const auto named = M().users.find(uid);
  if (named == M().users.end()) return false;
  *name = HostUserName(named->second);
  return true;
}

bool HostDescribeUser(HostUserFacts* user) {
  *user = HostUserFacts();
  user->uid = static_cast<uint32_t>(M().uid);
  const auto named = M().users.find(M().uid);
  // A user without a name is still described: the call returns true with the uid filled and the
  // name empty, where HostNameOfUser would return false.
  if (named != M().users.end()) user->name = HostUserName(named->second);
  return true;
}

}  // namespace quibtrak
