// Google Benchmark of the report's column formatters (src/report) and the
// text-to-number rule (src/common): the per-row work of quibtrak, measured
// apart from start-up and file access. Inputs are the sample installation's
// callers, so the rows are the ones the benchmark logs hold.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "bbsfiles/caller_log.h"
#include "common/counted_string.h"
#include "report/formatters.h"
#include "report/report.h"
#include "sample/sample_installation.h"

namespace {

// Distinct sample callers cycled through (one sample day).
constexpr size_t kCallerCount = 300;

// The stored records of the first kCallerCount sample callers.
const std::vector<quibtrak::CallerRecord>& SampleRecords() {
  static const std::vector<quibtrak::CallerRecord> records = [] {
    std::vector<quibtrak::CallerRecord> built(kCallerCount);
    for (size_t i = 0; i < kCallerCount; ++i) {
      built[i] = quibtrak::CallerRecord{};
      quibtrak::EncodeCallerRecord(quibtrak::SampleCaller(i, 1), built[i]);
    }
    return built;
  }();
  return records;
}

// Decoding one stored record into its fields (what the tests and the
// sample writer use; the report formats rows from the record itself).
void BM_DecodeCallerRecord(benchmark::State& state) {
  const auto& records = SampleRecords();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quibtrak::DecodeCallerRecord(records[i]));
    i = i + 1 == records.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeCallerRecord);

// One report row from a stored record into a reused buffer: the report's
// work per caller.
void BM_FormatCallerRowInto(benchmark::State& state) {
  const auto& records = SampleRecords();
  char row[quibtrak::kCallerRowRoom];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quibtrak::FormatCallerRowInto(records[i].data(), row));
    benchmark::ClobberMemory();
    i = i + 1 == records.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatCallerRowInto);

// Sizes of every column form: "  -  ", kb, the one-decimal mb, mb, raw.
constexpr std::array<int32_t, 8> kSizes = {0,        512,       65432,      1234567,
                                           98765432, 999999999, 2000000000, -4096};

// A size column, cycling through kSizes.
void BM_FormatSize(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    char text[quibtrak::kMaxSizeText];
    benchmark::DoNotOptimize(quibtrak::AppendSizeText(text, kSizes[i]));
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kSizes.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatSize);

// Totals of the daily box: small, large and negative.
constexpr std::array<int64_t, 4> kTotals = {87, 1234567, 98765432109LL, -4200000};

// A totals figure at the box's widest column (17), cycling through kTotals.
void BM_FormatThousands(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quibtrak::FormatThousands(kTotals[i], 17));
    i = (i + 1) % kTotals.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatThousands);

// Masking display codes in text, a padded 21-character location column.
void BM_MaskDisplayCodes(benchmark::State& state, std::string_view text) {
  char column[64];
  for (auto _ : state) {
    std::memcpy(column, text.data(), text.size());
    quibtrak::MaskDisplayCodesIn(column, text.size());
    benchmark::DoNotOptimize(column);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_MaskDisplayCodes, plain, std::string_view("Somewhere, KS        "));
BENCHMARK_CAPTURE(BM_MaskDisplayCodes, at_sign,
                  std::string_view("me@home.example      "));
BENCHMARK_CAPTURE(BM_MaskDisplayCodes, codes, std::string_view("@X1Fhi@CLS@ @X07@BEEP@"));

// The COUNT argument read as a number.
void BM_TextToNumber(benchmark::State& state, std::string_view text) {
  const quibtrak::CountedString s(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quibtrak::TextToNumber(s));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TextToNumber, short, std::string_view("10"));
BENCHMARK_CAPTURE(BM_TextToNumber, decimal, std::string_view("32767"));
BENCHMARK_CAPTURE(BM_TextToNumber, hex, std::string_view("$7FFF"));
BENCHMARK_CAPTURE(BM_TextToNumber, signed_spaces, std::string_view("   -2147483648"));
BENCHMARK_CAPTURE(BM_TextToNumber, junk, std::string_view("10x"));

}  // namespace

BENCHMARK_MAIN();
