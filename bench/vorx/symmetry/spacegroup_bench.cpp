// Building space groups: every tabulated setting by its Hermann-Mauguin
// symbol (the job-file and cell-dialog road), by number, by its symbol
// written compact in lower case (found only after the exact look-ups
// fail), and the two heaviest single groups. One record is reused, as a loop over settings
// does, so the figures are those of a build without allocation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"

namespace {

using namespace vorx;

enum class text_kind { symbol, number, compact };

std::vector<std::string> texts_of(text_kind kind) {
  set_spgr_info();
  std::vector<std::string> v;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    std::string t = kind == text_kind::number ? std::to_string(r.it_number) : r.hm_symbol;
    if (kind == text_kind::compact) {
      std::string c;
      for (char ch : t)
        if (ch != ' ') c += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      t = c;
    }
    v.push_back(t);
  }
  return v;
}

void build_all(benchmark::State& state, text_kind kind) {
  const std::vector<std::string> texts = texts_of(kind);
  space_group_type g;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      set_spacegroup(t, g);
      benchmark::DoNotOptimize(g.multiplicity);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_AllSettingsBySymbol(benchmark::State& state) { build_all(state, text_kind::symbol); }
void BM_AllSettingsByNumber(benchmark::State& state) { build_all(state, text_kind::number); }
void BM_AllSettingsCompact(benchmark::State& state) { build_all(state, text_kind::compact); }

void BM_OneGroup(benchmark::State& state, const char* text) {
  set_spgr_info();
  space_group_type g;
  for (auto _ : state) {
    set_spacegroup(text, g);
    benchmark::DoNotOptimize(g.multiplicity);
  }
}

BENCHMARK(BM_AllSettingsBySymbol)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllSettingsByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllSettingsCompact)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneGroup, Fm3m, "F m -3 m")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneGroup, P21c, "P 21/c")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneGroup, Pmmm, "P m m m")->Unit(benchmark::kMicrosecond);
// A text that is no group: every look-up and the strict Hall reading fail.
BENCHMARK_CAPTURE(BM_OneGroup, Refused, "P 21/q")->Unit(benchmark::kMicrosecond);

}  // namespace

// Last figures (RelWithDebInfo, 8-core x86-64 build host shared with other
// builds, so the spread is wide): all 612 settings by symbol 6.6-10 ms, that
// is 11-17 us a build; by number 8.3-12 ms; F m -3 m (192 operators, eleven
// special positions) 58-86 us; P 21/c 3.5-5.5 us; P m m m (26 positions)
// 16-24 us. The operator texts and the Wyckoff orbits take most of the time.
// With the written spellings and the strict Hall reading (same host, loaded,
// CPU time, three runs against the build before them in the same session):
// by symbol 7.2-10.7 ms against 7.1-10.6, by number 8.3-12.6 against
// 8.4-12.3, P 21/c 3.7-6.1 us against 3.5-5.8; compact lower-case texts
// 9.2-14.5 ms (the exact look-ups fail first); a refused text 9-10 us.
