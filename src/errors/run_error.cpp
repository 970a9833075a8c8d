/*
 * Fills in a RunFailure and builds the text that reports it. FormatRunErrorMessage joins what the
 * number and site formatters return, and nothing is kept between calls.
 */
#include "errors/run_error.h"

namespace quibtrak {

namespace {

// Appends value as digits hexadecimal digits, upper case, zeros in front.
template <size_t N>
void AppendHex(FixedText<N>& text, unsigned value, int digits) {
  // Takes the highest digit first: four digits give shifts 12, 8, 4 and 0, so 0x1200 comes out as
  // "1200".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    text.Push("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
}

}  // namespace

bool FailRun(RunFailure* failure, int number, ErrorSite site, std::string_view reason) {
  failure->number = number;
  failure->site = site;
  // Append adds to what is there, so an earlier reason must go first.
  failure->reason.Clear();
  failure->reason.Append(reason);
  return false;
}

FixedText<9> FormatErrorSite(ErrorSite site) {
  FixedText<9> text;
  AppendHex(text, static_cast<unsigned>(site.file), 4);
  text.Push(':');
  AppendHex(text, static_cast<unsigned>(site.op), 4);
  return text;
}

FixedText<10> FormatErrorNumber(int number) {
  FixedText<10> text;
  const unsigned n = static_cast<unsigned>(number);
  // 5 passes both tests and gets two zeros, 36 gets one.
  if (n < 100) text.Push('0');
  if (n < 10) text.Push('0');
  text.AppendNumber(n);
  return text;
}

// The longest text, with a ten-digit number, is 14 + 10 + 4 + 9 + 3 = 40 characters, exactly the
// capacity.
RunErrorMessage FormatRunErrorMessage(int number, ErrorSite site) {
  RunErrorMessage text("Runtime error ");
  text.Append(FormatErrorNumber(number).View());
  text.Append(" at ");
  text.Append(FormatErrorSite(site).View());
  text.Append(".\r\n");
  return text;
}

}  // namespace quibtrak
