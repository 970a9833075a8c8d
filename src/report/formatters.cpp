#include "report/formatters.h"

#include <cstring>

#include "common/coding.h"
#include "common/display_code.h"

namespace quibtrak {

namespace {

// Writes the eight characters of the actions column at out.
constexpr void WriteActions(char* out, bool d, bool u, bool p, bool r, bool s, bool w,
                            bool c) {
  out[0] = '(';
  out[1] = d ? 'd' : '-';
  out[2] = u ? 'u' : '-';
  out[3] = p ? 'p' : '-';
  out[4] = r ? 'r' : '-';
  out[5] = s ? 's' : '-';
  out[6] = c ? 'c' : w ? 'w' : '-';
  out[7] = ')';
}

// Writes the decimal digits of value (below 10^10) at out and returns the
// end of them.
char* AppendDigits(char* out, uint32_t value) {
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return out + count;
}

// Writes five characters at out: count spaces, then text.
inline char* AppendRightAligned(char* out, std::string_view text) {
  size_t i = 0;
  for (; i + text.size() < 5; ++i) out[i] = ' ';
  std::memcpy(out + i, text.data(), text.size());
  return out + i + text.size();
}

// AppendSizeText for a negative v, by the rule on its decimal text with the
// "-" counted as one of its characters.
char* AppendNegativeSizeText(char* out, int32_t v) {
  char t[kMaxSizeText];
  t[0] = '-';
  const size_t length =
      static_cast<size_t>(AppendDigits(t + 1, 0u - static_cast<uint32_t>(v)) - t);
  char text[kMaxSizeText];
  size_t n = 0;
  if (length <= 3) {
    std::memcpy(text, "  0kb", 5);
    n = 5;
  } else if (length <= 6) {
    std::memcpy(text, t, length - 3);
    std::memcpy(text + length - 3, "kb", 2);
    n = length - 1;
  } else if (length == 7) {
    text[0] = t[0];
    text[1] = '.';
    text[2] = t[1];
    std::memcpy(text + 3, "mb", 2);
    n = 5;
  } else if (length <= 9) {
    std::memcpy(text, t, length - 6);
    std::memcpy(text + length - 6, "mb", 2);
    n = length - 4;
  } else {
    std::memcpy(text, t, length);
    n = length;
  }
  if (n >= 5) {
    std::memcpy(out, text, n);
    return out + n;
  }
  return AppendRightAligned(out, std::string_view(text, n));
}

// Every number below 1000 right-aligned in three characters, each followed
// by one spare character: "  0 ", "  1 ", ..., "999 ".
struct LeadDigits {
  char text[4000];
};
// Writes every entry of table.
constexpr void FillLeadDigits(LeadDigits& table) {
  for (unsigned n = 0; n < 1000; ++n) {
    char* entry = table.text + 4 * n;
    entry[0] = n >= 100 ? static_cast<char>('0' + n / 100) : ' ';
    entry[1] = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    entry[2] = static_cast<char>('0' + n % 10);
    entry[3] = ' ';
  }
}

// The actions column for every combination of flags: index bit 0 FlagD,
// 1 FlagU, 2 FlagP, 3 FlagR, 4 FlagW, 5 FlagC1, 6 FlagC2 (the flag bytes
// at offsets 142 to 148 in order), 7 FlagS.
struct ActionTexts {
  char text[256 * 8];
};
// Writes every entry of table.
constexpr void FillActionTexts(ActionTexts& table) {
  for (unsigned bits = 0; bits < 256; ++bits) {
    WriteActions(table.text + 8 * bits, (bits & 0x01) != 0, (bits & 0x02) != 0,
                 (bits & 0x04) != 0, (bits & 0x08) != 0, (bits & 0x80) != 0,
                 (bits & 0x10) != 0, (bits & 0x60) != 0);
  }
}

#ifdef QUIBTRAK_HOST_DOS
// On DOS the two tables are written when the program starts (a static
// constructor, before main) into .bss, which the .EXE does not hold: the
// program file is 6,048 bytes smaller, the memory it takes the same.
LeadDigits lead_digits;
ActionTexts action_texts;
struct TablesAtStart {
  // Fills both tables.
  TablesAtStart() {
    FillLeadDigits(lead_digits);
    FillActionTexts(action_texts);
  }
} tables_at_start;
const LeadDigits& kLeadDigits = lead_digits;
const ActionTexts& kActionTexts = action_texts;
#else
// Elsewhere they are made while compiling, into read-only data.
constexpr LeadDigits MakeLeadDigits() {
  LeadDigits table{};
  FillLeadDigits(table);
  return table;
}
constexpr ActionTexts MakeActionTexts() {
  ActionTexts table{};
  FillActionTexts(table);
  return table;
}
constexpr LeadDigits kLeadDigits = MakeLeadDigits();
constexpr ActionTexts kActionTexts = MakeActionTexts();
#endif

// The ActionTexts index of a caller record: one bit per flag byte that is
// not 0, found for the seven bytes from FlagD on at once.
inline unsigned ActionIndex(const uint8_t* record) {
  static_assert(kFlagUOffset == kFlagDOffset + 1 && kFlagPOffset == kFlagDOffset + 2 &&
                kFlagROffset == kFlagDOffset + 3 && kFlagWOffset == kFlagDOffset + 4 &&
                kFlagC1Offset == kFlagDOffset + 5 && kFlagC2Offset == kFlagDOffset + 6);
  const uint64_t bytes =
      static_cast<uint32_t>(DecodeI32(record + kFlagDOffset)) |
      uint64_t{static_cast<uint32_t>(DecodeI32(record + kFlagDOffset + 4))} << 32;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  // The top bit of each byte that is not 0, then those bits gathered into
  // one byte, bit i for byte i.
  const uint64_t set = (((bytes & kLow7) + kLow7) | bytes) & ~kLow7;
  const auto bits = static_cast<unsigned>(((set >> 7) * 0x0102040810204080) >> 56);
  return (bits & 0x7F) | (record[kFlagSOffset] != 0 ? 0x80u : 0u);
}

// The size text of 0, and of 1 to 999, each in eight characters.
constexpr char kBelowKilobyte[] = "  -       0kb   ";

// AppendSizeText, inline for the caller rows.
inline char* SizeText(char* out, int32_t v) {
  if (v < 0) return AppendNegativeSizeText(out, v);
  const auto u = static_cast<uint32_t>(v);
  if (u < 1000) {
    // "  -  " for 0; one to three digits are no whole kilobyte. Copied as
    // eight characters, the last three written over by what follows.
    std::memcpy(out, kBelowKilobyte + 8 * (u != 0), 8);
    return out + 5;
  }
  if (u >= 1000000000) return AppendDigits(out, u);  // ten digits, no unit
  if (u >= 1000000 && u < 10000000) {
    // Seven digits: the first, ".", the second, "mb".
    out[0] = static_cast<char>('0' + u / 1000000);
    out[1] = '.';
    out[2] = static_cast<char>('0' + u / 100000 % 10);
    out[3] = 'm';
    out[4] = 'b';
    return out + 5;
  }
  // Four to six digits give kilobytes, eight or nine megabytes: the leading
  // one to three digits, right-aligned in three characters, and the unit.
  const bool kilo = u < 1000000;
  const uint32_t lead = kilo ? u / 1000 : u / 1000000;
  std::memcpy(out, kLeadDigits.text + 4 * lead, 4);
  out[3] = kilo ? 'k' : 'm';
  out[4] = 'b';
  return out + 5;
}

}  // namespace

char* AppendSizeText(char* out, int32_t v) { return SizeText(out, v); }

CountedString FormatThousands(int64_t v, int16_t width) {
  const CountedString t = NumberToText(v);
  std::string_view digits = t.View();
  // At most 20 digits, a sign and 6 commas.
  char grouped[32];
  size_t length = 0;
  if (!digits.empty() && digits[0] == '-') {
    grouped[length++] = '-';
    digits.remove_prefix(1);
  }
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped[length++] = ',';
    grouped[length++] = digits[i];
  }
  CountedString result;
  if (static_cast<int32_t>(length) <= width) {
    result.AppendRepeated(' ', static_cast<size_t>(width) - length + 1);
  }
  result.Append(std::string_view(grouped, length));
  return result;
}

void MaskDisplayCodesIn(char* text, size_t length) {
  const std::string_view view(text, length);
  for (size_t at = FindByte(view, '@'); at != std::string_view::npos;
       at = FindByte(view, '@', at + 1)) {
    if (DisplayCodeAt(view, at).kind != DisplayCodeKind::kNone) text[at] = '?';
  }
}

namespace {

// One figures line of the box: label is "  today  " or "yesterday".
CountedString FiguresLine(std::string_view label, int64_t up, int64_t down,
                          int64_t calls) {
  CountedString line("@X01|@X06");
  line.Append(label);
  line.Append("@X01|@X06 UL: ");
  line.Append(FormatThousands(up, 15).View());
  line.Append(" @X01|@X06 DL: ");
  line.Append(FormatThousands(down, 17).View());
  line.Append(" @X01|@X06 calls: ");
  line.Append(FormatThousands(calls, 9).View());
  line.Append(" @X01|");
  return line;
}

}  // namespace

std::array<CountedString, 4> FormatTotalsBox(const DailyTotals& totals) {
  return {
      CountedString("@X01.---------v----------------------v-------------------"
                    "-----v-------------------."),
      FiguresLine("  today  ", totals.UpToday, totals.DownToday, totals.CallsToday),
      FiguresLine("yesterday", totals.UpYesterday, totals.DownYesterday,
                  totals.CallsYesterday),
      CountedString("@X01`---------^----------------------^-------------------"
                    "-----^-------------------'@X07"),
  };
}

namespace {

// Spaces to pad a column with, copied in one piece.
constexpr char kSpaces[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The two digits of every number below 100.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// The stored length byte of the text field at offset, taken at most as
// width.
inline size_t FieldLength(const uint8_t* record, size_t offset, size_t width) {
  const size_t stored = record[offset];
  return stored < width ? stored : width;
}

#ifdef QUIBTRAK_HOST_DOS
// True when one of the 64 characters at text is an "@".
inline bool HasAtSign(const char* text) {
  unsigned char found = 0;
  for (size_t i = 0; i < 64; ++i) {
    found |= static_cast<unsigned char>(text[i] == '@');
  }
  return found != 0;
}
#else
// Sixteen bytes compared at once (the compiler's vectors: SSE2 on x86-64,
// NEON on arm).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// True when one of the 64 characters at text is an "@".
inline bool HasAtSign(const char* text) {
  Bytes16 a, b, c, d;
  std::memcpy(&a, text, 16);
  std::memcpy(&b, text + 16, 16);
  std::memcpy(&c, text + 32, 16);
  std::memcpy(&d, text + 48, 16);
  const Bytes16 at = Bytes16{} + static_cast<unsigned char>('@');
  const auto found = (a == at) | (b == at) | (c == at) | (d == at);
  uint64_t halves[2];
  std::memcpy(halves, &found, 16);
  return (halves[0] | halves[1]) != 0;
}
#endif

// Masks the display codes of each typed column of a row on its own: the
// baud text of baud characters at the start, the node number of node_digits
// after it, the handle (15) and the location (21), and the two times of
// time_on and of time_off characters.
void MaskTypedColumns(char* row, size_t baud, size_t node_digits, size_t time_on,
                      size_t time_off) {
  char* const handle = row + baud + 1 + node_digits + 1;
  char* const location = handle + 15 + 1;
  char* const on = location + 21 + 1;
  char* const off = on + time_on + 1;
  MaskDisplayCodesIn(row, baud);
  MaskDisplayCodesIn(handle, 15);
  MaskDisplayCodesIn(location, 21);
  MaskDisplayCodesIn(on, time_on);
  MaskDisplayCodesIn(off, time_off);
}

// FormatCallerRowInto, inline in the loop of FormatCallerRows.
[[gnu::always_inline]] inline size_t RowInto(const uint8_t* record, char* out) {
  // Every text column's characters lie inside its field's room, so the
  // fixed-size copies below read only bytes of the record; what they write
  // past a column is overwritten by the next one, and the room holds them.
  static_assert(kHandleOffset + 1 + 16 <= kCallerRecordSize &&
                kLocationOffset + 1 + 24 <= kCallerRecordSize &&
                kTimeOnOffset + 1 + 8 <= kCallerRecordSize &&
                kTimeOffOffset + 1 + 8 <= kCallerRecordSize &&
                kBaudOffset + 1 + 8 <= kCallerRecordSize);
  char* p = out;

  const size_t baud = FieldLength(record, kBaudOffset, 5);
  std::memcpy(p, record + kBaudOffset + 1, 8);
  p += baud;
  *p++ = ' ';

  const unsigned node = record[kNodeNumberOffset];
  const size_t node_digits = node >= 100 ? 3 : 2;
  if (node < 100) [[likely]] {
    std::memcpy(p, kTwoDigits + 2 * node, 2);
  } else {
    *p++ = static_cast<char>('0' + node / 100);
    std::memcpy(p, kTwoDigits + 2 * (node % 100), 2);
  }
  p += 2;
  *p++ = ' ';

  const size_t handle = FieldLength(record, kHandleOffset, 15);
  std::memcpy(p, record + kHandleOffset + 1, 16);
  std::memcpy(p + handle, kSpaces, 16);
  p += 15;
  *p++ = ' ';

  const size_t location = FieldLength(record, kLocationOffset, 21);
  std::memcpy(p, record + kLocationOffset + 1, 24);
  std::memcpy(p + location, kSpaces, 24);
  p += 21;
  *p++ = ' ';

  const size_t time_on = FieldLength(record, kTimeOnOffset, 5);
  std::memcpy(p, record + kTimeOnOffset + 1, 8);
  p += time_on;
  *p++ = '-';
  const size_t time_off = FieldLength(record, kTimeOffOffset, 5);
  std::memcpy(p, record + kTimeOffOffset + 1, 8);
  p += time_off;
  *p++ = ' ';

  std::memcpy(p, kActionTexts.text + 8 * ActionIndex(record), 8);
  p += 8;
  *p++ = ' ';
  p = SizeText(p, DecodeI32(record + kUpOffset));
  *p++ = ' ';
  p = SizeText(p, DecodeI32(record + kDownOffset));

  // Only the typed columns can hold an "@", and most rows have none. A row
  // is at least 64 characters long, the typed columns lie in its first 64.
  static_assert(5 + 1 + 3 + 1 + 15 + 1 + 21 + 1 + 5 + 1 + 5 <= 64);
  if (HasAtSign(out)) [[unlikely]] {
    MaskTypedColumns(out, baud, node_digits, time_on, time_off);
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t FormatCallerRowInto(const uint8_t* record, char* out) {
  return RowInto(record, out);
}

size_t FormatCallerRows(const uint8_t* records, size_t count, char* out,
                        size_t* last_row) {
  char* p = out;
  size_t length = 0;
  for (const uint8_t* record = records + count * kCallerRecordSize; record != records;) {
    record -= kCallerRecordSize;
    length = RowInto(record, p);
    std::memcpy(p + length, "\r\n", 2);
    p += length + 2;
  }
  *last_row = length + 2;
  return static_cast<size_t>(p - out);
}

}  // namespace quibtrak
