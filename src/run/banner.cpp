#include "run/banner.h"

#include <array>
#include <string_view>

namespace quibtrak {

// Not defined and not constexpr: a call while compiling stops the compile.
void BannerTextTooLong();

namespace {

// The shift the stored banner lines carry.
constexpr uint8_t kBannerShift = 0xA7;

// Width of every banner line.
constexpr size_t kBannerWidth = 79;

// A framed line "|  text ... |" of the banner's width, scrambled by the
// shift. Runs only while compiling, so the plain text never reaches the
// program's data.
consteval CountedString Framed(std::string_view text) {
  if (text.size() + 5 > kBannerWidth) BannerTextTooLong();
  std::array<char, kBannerWidth> line{};
  size_t n = 0;
  line[n++] = '|';
  line[n++] = ' ';
  line[n++] = ' ';
  for (char c : text) line[n++] = c;
  while (n < kBannerWidth - 1) line[n++] = ' ';
  line[n++] = '|';
  for (char& c : line) {
    c = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(c) + kBannerShift));
  }
  return CountedString(std::string_view(line.data(), line.size()));
}

// The top and bottom border, scrambled by the shift.
consteval CountedString Border() {
  std::array<char, kBannerWidth> line{};
  for (char& c : line) c = '-';
  line.front() = '+';
  line.back() = '+';
  for (char& c : line) {
    c = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(c) + kBannerShift));
  }
  return CountedString(std::string_view(line.data(), line.size()));
}

// The banner as stored; plain text after ShowBanner.
std::array<CountedString, 8> BannerLines = {
    Border(),
    Framed("Quibtrakery v1.0beta  -  last callers and daily totals, System/X v1.2+"),
    Framed("by marlhook/tarn42"),
    Framed("Reads the node configuration, the caller log and each node's stats,"),
    Framed("then writes QUIBTRAK.PCB: the latest callers, the last one first,"),
    Framed("and a box of today's and yesterday's uploads, downloads and calls."),
    Framed("Run it as QUIBTRAK node count, with SYSTEM naming the BBS home."),
    Border(),
};

}  // namespace

void Unscramble(CountedString& line, uint8_t shift) {
  for (size_t i = 0; i < line.Length(); ++i) {
    line.SetCodeAt(i, static_cast<uint8_t>(line.CodeAt(i) - shift));
  }
}

void ShowBanner(ConsoleChannel& console) {
  // The whole banner, each line with its CR LF, in one hand-over.
  char text[BannerLines.size() * (kBannerWidth + 2)];
  size_t length = 0;
  for (CountedString& line : BannerLines) {
    Unscramble(line, kBannerShift);
    const std::string_view plain = line.View();
    for (const char c : plain) text[length++] = c;
    text[length++] = '\r';
    text[length++] = '\n';
  }
  console.WriteText(std::string_view(text, length));
}

}  // namespace quibtrak
