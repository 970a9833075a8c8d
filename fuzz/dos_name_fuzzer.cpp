// DOS names from any bytes: MapDosName, CutDosName and CutToEightDotThree.
// Drive C: is mapped to a small scratch tree in upper case, so that letter
// case and 8.3 lookups have something to find; every other drive is not.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/dos_name.h"

namespace {

// Ends the run with a message libFuzzer keeps next to the input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dos_name: %s\n", what);
  std::abort();
}

// The scratch tree drive C: is mapped to.
std::string drive_c;
// The drive map of every input: C: is drive_c, no other letter is mapped.
quibtrak::DriveMap drives;

// Removes the scratch tree when the fuzzer exits.
void RemoveDriveC() {
  for (const char* path : {"/BBS/DATA/LASTCALL.DAT", "/BBS/CONFIG.1", "/BBS/DATA",
                           "/BBS/LONGNAME.TXT", "/BBS"}) {
    const std::string full = drive_c + path;
    if (unlink(full.c_str()) != 0) rmdir(full.c_str());
  }
  rmdir(drive_c.c_str());
}

// Creates the empty file path.
void Touch(const std::string& path) {
  if (FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

// True for an ASCII letter.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Lays out drive C: before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/quibtrak-fuzz-drive-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp failed");
  drive_c = pattern;
  mkdir((drive_c + "/BBS").c_str(), 0777);
  mkdir((drive_c + "/BBS/DATA").c_str(), 0777);
  Touch(drive_c + "/BBS/CONFIG.1");
  Touch(drive_c + "/BBS/LONGNAME.TXT");
  Touch(drive_c + "/BBS/DATA/LASTCALL.DAT");
  drives.roots['C' - 'A'] = drive_c;
  std::atexit(RemoveDriveC);
  return 0;
}

// One input: a name as the BBS might store it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  const quibtrak::DosName cut_name = quibtrak::CutDosName(name);
  const std::string_view cut = cut_name.View();
  if (cut.size() > quibtrak::kMaxDosNameLength) Fail("cut name over 79");
  if (cut.find('\0') != std::string_view::npos) Fail("NUL in a cut name");
  if (name.substr(0, cut.size()) != cut) Fail("cut name is not a prefix");

  const quibtrak::FixedText<12> short_text = quibtrak::CutToEightDotThree(name);
  const std::string_view short_name = short_text.View();
  const size_t dot = short_name.find('.');
  if (dot == std::string_view::npos ? short_name.size() > 8
                                    : dot > 8 || short_name.size() - dot - 1 > 3) {
    Fail("8.3 cut too long");
  }

  quibtrak::MappedPath mapped;
  quibtrak::MapDosName(name, drives, &mapped);
  if (mapped.dos_name.View() != cut) Fail("dos_name is not the cut name");
  const std::string_view host_path = mapped.host_path.View();
  const bool drive = cut.size() >= 2 && IsLetter(cut[0]) && cut[1] == ':';
  const bool unmapped = drive && cut[0] != 'c' && cut[0] != 'C';
  if (unmapped) {
    if (mapped.unmapped_drive == 0 || !host_path.empty()) Fail("unmapped drive");
    if (mapped.unmapped_drive != (cut[0] & ~0x20)) Fail("wrong drive letter");
  } else {
    if (mapped.unmapped_drive != 0) Fail("mapped drive reported unmapped");
    if (host_path.empty()) Fail("empty host path");
    if (drive && host_path.substr(0, drive_c.size()) != drive_c) {
      Fail("drive C: outside its directory");
    }
  }
  if (host_path.find('\0') != std::string_view::npos) Fail("NUL in a host path");
  quibtrak::FixedText<400> described;
  quibtrak::DescribeMappedPath(mapped, &described);
  return 0;
}
