// The header reader over any bytes written to a scratch file: it ends, every
// line fits a CountedString and holds no CR, and the lines are those a
// plain split of the bytes gives.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "report/header_reader.h"

namespace {

// Ends the run with a message libFuzzer keeps next to the input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "header_line: %s\n", what);
  std::abort();
}

// The scratch file's host path, made once per process.
std::string scratch_path;

// Removes the scratch file when the fuzzer exits.
void RemoveScratch() { unlink(scratch_path.c_str()); }

// Replaces the scratch file's content with bytes.
void WriteScratch(const uint8_t* data, size_t size) {
  const int fd = open(scratch_path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) Fail("cannot rewrite the scratch file");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Fail("cannot write the scratch file");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// The lines of text as the header rule reads them: the text ends at its
// first 0x1A, a line at a CR (an LF right after it is part of the line
// end), and only the first 255 characters of a line are kept.
std::vector<std::string> ReferenceLines(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t cr = text.find('\r', at);
    const size_t end = cr == std::string_view::npos ? text.size() : cr;
    lines.emplace_back(text.substr(at, end - at).substr(0, 255));
    at = end + 1;
    if (cr != std::string_view::npos && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

}  // namespace

// Makes the scratch file before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/quibtrak-fuzz-header-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) Fail("mkstemp failed");
  close(fd);
  scratch_path = pattern;
  std::atexit(RemoveScratch);
  return 0;
}

// One input: the header file's whole content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteScratch(data, size);
  quibtrak::HeaderReader reader;
  if (!reader.Open(quibtrak::FileContext{}, scratch_path)) {
    Fail("cannot open");
  }
  std::vector<std::string> lines;
  quibtrak::RunFailure failure;
  for (;;) {
    bool at_end = false;
    if (!reader.AtEnd(&at_end, &failure)) Fail("a read failed");
    if (at_end) break;
    // Each line takes at least one byte, so more lines than bytes is a loop.
    if (lines.size() > size) Fail("the reader does not end");
    quibtrak::CountedString line;
    if (!reader.ReadLine(&line, &failure)) Fail("a read failed");
    if (line.Length() > 255) Fail("line over 255 characters");
    if (line.View().find('\r') != std::string_view::npos) Fail("CR in a line");
    lines.emplace_back(line.View());
  }
  if (!reader.Close(&failure)) Fail("the close failed");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lines != ReferenceLines(text)) Fail("lines differ from a plain split");
  return 0;
}
